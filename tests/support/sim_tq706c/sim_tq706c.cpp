#include "tests/support/sim_tq706c/sim_tq706c.h"

#include <algorithm>

#include "tests/support/simulator/reply_helpers.h"

namespace tessaly::sim::tq706c {

namespace {

using components::readU16;
using components::readU32;

// (enroll, backup) of an enrollment command: kinds 0-1 pack both into the parameter
// (backup x 2^24 + 0x10000 + enroll), the others send the backup as the value.
std::pair<std::int32_t, std::int32_t> enrollKey(const Model& m, const Request& r) {
  if (m.narrow()) return {std::int32_t(r.param & 0xFFFF), std::int32_t(r.param >> 24)};
  return {std::int32_t(r.param), std::int32_t(r.valueLow & 0xFF)};
}

}  // namespace

const char* kindName(Family family) {
  switch (family) {
    case Family::Narrow: return "tq706c-narrow";
    case Family::Wide: return "tq706c";
    case Family::Trw830c: return "trw830c";
  }
  return "tq706c";
}

std::uint32_t Model::status(std::uint32_t index) const {
  if (auto o = statusOverride.find(index); o != statusOverride.end()) return o->second;
  auto countBackups = [&](auto pred) {
    return std::uint32_t(std::count_if(enrollments.begin(), enrollments.end(),
                                       [&](const auto& e) { return pred(e.first.second); }));
  };
  switch (index) {
    case 3: return countBackups([](std::int32_t b) { return b >= 0 && b <= 9; });
    case 4: return countBackups([](std::int32_t b) { return b == 10; });
    case 9: return countBackups([](std::int32_t b) { return b == 11; });
    case 5: return std::uint32_t(superLogs.size() - superRead);
    case 6: return std::uint32_t(generalLogs.size() - generalRead);
    case 7: return std::uint32_t(superLogs.size());
    case 8: return std::uint32_t(generalLogs.size());
    case 1: return std::uint32_t(enrollments.size());
    case 2: return std::uint32_t(names.size());
    default: return 0;
  }
}

CommandTable table(Family family, std::shared_ptr<std::map<std::uint8_t, Model>> models) {
  CommandTable t;
  auto on = [models](Direction d, auto body) {
    return CommandEntry{d, [models, body](TerminalState& s, const Request& r) {
                          return body(models->at(s.machine), s, r);
                        }};
  };
  using D = Direction;
  const int maxFingerprint = family == Family::Trw830c ? 9 : 2;

  t[0x81] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.enabled = r.param != 0;
    return done();
  });
  t[0x82] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.poweredOff = true;
    return done();
  });
  t[0x91] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    if (m.busyReads > 0) {
      --m.busyReads;
      return refuse(0);
    }
    auto e = m.enrollments.find(enrollKey(m, r));
    if (e == m.enrollments.end()) return refuse(1);
    return slice(s, r, e->second.data);
  });
  t[0x98] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    if (r.blockIndex == 0) m.staged.clear();
    place(s, r, m.staged);
    return done();
  });
  // Commit of the staged record: templates carry their backup in byte 3, password and card
  // blocks take it from the parameter.
  t[0x92] = on(D::None, [maxFingerprint](Model& m, TerminalState&, const Request& r) {
    Enrollment e;
    e.data = m.staged;
    auto enrollAt4 = [&] { return m.narrow() ? std::int32_t(readU16(&m.staged[4])) : std::int32_t(readU32(&m.staged[4])); };
    if (m.staged.size() == components::enroll_template::kSize && (r.param <= 9 || r.param == 20)) {
      const std::int32_t backup = m.staged[3];
      if (backup > maxFingerprint) return refuse(1);
      e.privilege = components::signedByte(m.staged[1]);
      m.enrollments[{enrollAt4(), backup}] = e;
    } else if (m.staged.size() == components::PasswordCardBlock::kSize && (r.param == 10 || r.param == 11)) {
      e.privilege = components::signedByte(m.staged[1]);
      m.enrollments[{enrollAt4(), std::int32_t(r.param)}] = e;
    } else {
      return refuse(1);
    }
    m.staged.clear();
    return done();
  });
  t[0x93] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    return m.enrollments.erase(enrollKey(m, r)) ? done() : refuse();
  });
  for (std::uint8_t code : {std::uint8_t(0x94), std::uint8_t(0x95)}) {
    t[code] = on(D::None, [code](Model& m, TerminalState&, const Request& r) {
      auto e = m.enrollments.find(enrollKey(m, r));
      if (e == m.enrollments.end()) return refuse();
      e->second.enabled = code == 0x94;
      return done();
    });
  }
  // Privilege change: privilege x 16 + backup, in the value or (kinds 0-1) the parameter's top byte.
  t[0x96] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    const std::uint32_t packed = m.narrow() ? (r.param >> 24) : r.valueLow;
    const std::int32_t enroll = m.narrow() ? std::int32_t(r.param & 0xFFFF) : std::int32_t(r.param);
    auto e = m.enrollments.find({enroll, std::int32_t(packed & 15)});
    if (e == m.enrollments.end()) return refuse();
    e->second.privilege = std::int32_t((packed >> 4) & 15);
    if (e->second.data.size() > 1) e->second.data[1] = std::uint8_t(e->second.privilege);
    return done();
  });
  t[0x97] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    const auto form = m.narrow() ? components::EnrollForm::Narrow : components::EnrollForm::Wide;
    Bytes list;
    for (const auto& [key, e] : m.enrollments) {
      components::UserIdRecord u{e.enabled ? 1 : 0, e.privilege, key.second, key.first};
      Bytes record(components::UserIdRecord::sizeOf(form));
      u.encode(record, form);
      list.insert(list.end(), record.begin(), record.end());
    }
    return slice(s, r, list);
  });
  t[0xA0] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, join(m.superLogs, m.superRead)); });
  t[0xA1] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    return slice(s, r, join(m.generalLogs, m.generalRead));
  });
  t[0xA2] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    ++m.markRequests;
    if (r.param == 1) m.superRead = m.superLogs.size();
    else if (r.param == 2) m.generalRead = m.generalLogs.size();
    else return refuse();
    return done();
  });
  t[0xA3] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, join(m.superLogs, 0)); });
  t[0xA4] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, join(m.generalLogs, 0)); });
  t[0xB0] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    return r.param < m.info.size() ? done(m.info[r.param]) : refuse();
  });
  t[0xB1] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    const auto index = r.param >> 16;
    if (index >= m.info.size()) return refuse();
    m.info[index] = r.param & 0xFFFF;
    return done();
  });
  t[0xB2] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    Bytes block(7);
    components::device_time_block::encodeShort(m.clock, std::span<std::uint8_t, 7>(block.data(), 7));
    return slice(s, r, block);
  });
  t[0xB3] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    Bytes block(7);
    place(s, r, block);
    m.clock = components::device_time_block::decodeShort(std::span<const std::uint8_t, 7>(block.data(), 7));
    return done();
  });
  t[0xB4] = on(D::None, [](Model& m, TerminalState&, const Request& r) { return done(m.status(r.param)); });
  t[0xC0] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    ++m.initQuill;
    return done();
  });
  t[0xC1] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.product); });
  t[0xC2] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.product);
    return done();
  });
  t[0xC3] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    ++m.benumb;
    return done();
  });
  t[0xC6] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.adjust); });
  t[0xC7] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.adjust);
    return done();
  });

  if (family != Family::Trw830c) {
    t[0xC4] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.bells); });
    t[0xC5] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
      place(s, r, m.bells);
      return done();
    });
    t[0xC8] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.lockTimes); });
    t[0xC9] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
      place(s, r, m.lockTimes);
      return done();
    });
    // Names: the 220-byte block is given back whole; the 174-byte one without its 4-byte head.
    t[0xCA] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
      auto n = m.names.find({std::int32_t(r.param), std::int32_t(r.valueLow)});
      if (n == m.names.end()) return refuse();
      if (n->second.size() == 174) return slice(s, r, Bytes(n->second.begin() + 4, n->second.end()));
      return slice(s, r, n->second);
    });
    t[0xCB] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
      Bytes& block = m.names[{std::int32_t(r.param), std::int32_t(r.valueLow)}];
      if (r.blockIndex == 0) block.clear();
      place(s, r, block);
      return done();
    });
    return t;
  }

  t[0xD0] = on(D::None, [](Model& m, TerminalState&, const Request&) { return done(m.door); });
  t[0xD1] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.door = r.param;
    return done();
  });
  auto keyed = [&](std::uint8_t read, std::uint8_t write, std::size_t size,
                   std::map<std::uint32_t, Bytes> Model::*field, bool refuseUnknown) {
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
  t[0xD6] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.groupMatch); });
  t[0xD7] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.groupMatch);
    return done();
  });
  return t;
}

Terminals::Terminals(Simulator& simulator)
    : simulator_(simulator), models_(std::make_shared<std::map<std::uint8_t, Model>>()) {
  for (Family f : {Family::Narrow, Family::Wide, Family::Trw830c}) simulator_.registerKind(kindName(f), table(f, models_));
}

void Terminals::add(std::uint8_t machine, Family family) {
  simulator_.addTerminal(machine, kindName(family));
  simulator_.withTerminal(machine, [&](TerminalState&) {
    Model m;
    m.family = family;
    (*models_)[machine] = m;
  });
}

void Terminals::with(std::uint8_t machine, const std::function<void(Model&)>& f) {
  simulator_.withTerminal(machine, [&](TerminalState&) { f(models_->at(machine)); });
}

}  // namespace tessaly::sim::tq706c
