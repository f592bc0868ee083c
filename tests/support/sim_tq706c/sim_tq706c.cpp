/*
 * Builds the command tables of three terminal kinds on top of the shared family commands and
 * registers them with the simulator. The handlers and the Terminals object share one map of
 * models, keyed by machine number and searched at each request, so a machine must have been added
 * before its commands can be answered. The kind name ties an added machine to its table.
 */
#include "tests/support/sim_tq706c/sim_tq706c.h"

#include <algorithm>

#include "tests/support/simulator/reply_helpers.h"

namespace tessaly::sim::tq706c {

// Registration and add both take the name from here, so the two match. The last return covers
// values outside the enumeration.
const char* kindName(Family family) {
  switch (family) {
    case Family::Narrow: return "tq706c-narrow";
    case Family::Wide: return "tq706c";
    case Family::Trw830c: return "trw830c";
  }
  return "tq706c";
}

CommandTable table(Family family, std::shared_ptr<std::map<std::uint8_t, Model>> models) {
  CommandTable t;
  // Only Narrow packs its enroll numbers, and only Trw830c takes template backups up to 9; the
  // clock goes without seconds in all three.
  const legacy::Form form{family == Family::Narrow, family == Family::Trw830c ? 9 : 2,
                          components::device_time_block::kShortSize, 23};
  legacy::addFamilyCommands(t, form, [models](TerminalState& s) -> legacy::Model& { return models->at(s.machine); });
  auto on = legacy::commandsOn(models);
  auto block = [&](std::uint8_t read, std::uint8_t write, Bytes Model::*field) {
    // Captures copies, because the handler outlives this call; the shared pointer keeps the map
    // alive.
    legacy::addBlock(t, read, write, [models, field](TerminalState& s) -> Bytes& { return models->at(s.machine).*field; });
  };
  using D = Direction;

  t[0xC0] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    ++m.initQuill;
    return done();
  });
  block(0xC1, 0xC2, &Model::product);
  t[0xC3] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    ++m.benumb;
    return done();
  });
  block(0xC6, 0xC7, &Model::adjust);

  if (family != Family::Trw830c) {
    block(0xC4, 0xC5, &Model::bells);
    block(0xC8, 0xC9, &Model::lockTimes);
    // Names: the 220-byte block is given back whole; the 174-byte one without its 4-byte head.
    t[0xCA] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
      auto n = m.names.find({std::int32_t(r.param), std::int32_t(r.valueLow)});
      if (n == m.names.end()) return refuse();
      // A stored 174-byte name is thus answered with 170 bytes.
      if (n->second.size() == 174) return slice(s, r, Bytes(n->second.begin() + 4, n->second.end()));
      return slice(s, r, n->second);
    });
    t[0xCB] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
      // Creates the entry if the key is new; block 0 then empties an older name, so that a shorter
      // one keeps none of its tail.
      Bytes& block = m.names[{std::int32_t(r.param), std::int32_t(r.valueLow)}];
      if (r.blockIndex == 0) block.clear();
      place(s, r, block);
      return done();
    });
    // Everything below is therefore for Trw830c alone.
    return t;
  }

  t[0xD0] = on(D::None, [](Model& m, TerminalState&, const Request&) { return done(m.door); });
  t[0xD1] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.door = r.param;
    return done();
  });
  auto keyed = [&](std::uint8_t read, std::uint8_t write, std::size_t size,
                   std::map<std::uint32_t, Bytes> Model::*field, bool refuseUnknown) {
    // With refuseUnknown off, an unknown key reads as size zero bytes and nothing is stored: an
    // unset key under 0xD2 gives 28 zeros, while 0xD8 refuses.
    t[read] = on(D::Read, [=](Model& m, TerminalState& s, const Request& r) {
      auto it = (m.*field).find(r.param);
      if (it == (m.*field).end()) return refuseUnknown ? refuse() : slice(s, r, Bytes(size, 0));
      return slice(s, r, it->second);
    });
    t[write] = on(D::Write, [=](Model& m, TerminalState& s, const Request& r) {
      Bytes& b = (m.*field)[r.param];
      if (r.blockIndex == 0) b.clear();
      place(s, r, b);
      return done();
    });
  };
  keyed(0xD2, 0xD3, 28, &Model::passTimes, false);
  keyed(0xD4, 0xD5, 5, &Model::groupPassTimes, false);
  keyed(0xD8, 0xD9, 6, &Model::userPassTimes, true);
  block(0xD6, 0xD7, &Model::groupMatch);
  return t;
}

// The base creates the map first, so each table can hold a share of it before any machine exists.
Terminals::Terminals(Simulator& simulator) : TerminalModels(simulator) {
  for (Family f : {Family::Narrow, Family::Wide, Family::Trw830c}) simulator_.registerKind(kindName(f), table(f, models_));
}

void Terminals::add(std::uint8_t machine, Family family) {
  Model m;
  m.family = family;
  addModel(machine, kindName(family), std::move(m));
}

}  // namespace tessaly::sim::tq706c
