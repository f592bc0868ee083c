/*
 * Builds the handler table for one terminal kind and keeps the models its handlers work on. The
 * constructor registers a single table for the kind, and add() stores a model under a machine
 * number. Table and Terminals share one map, so a handler reaches its model through the machine
 * number in TerminalState. Punches bypass the table: pushPunch() encodes the record and hands it
 * straight to the simulator.
 */
#include "tests/support/sim_tq710b/sim_tq710b.h"

#include "tests/support/simulator/reply_helpers.h"

namespace tessaly::sim::tq710b {

CommandTable table(std::shared_ptr<std::map<std::uint8_t, Model>> models) {
  CommandTable t;
  // The lambda holds its own shared_ptr, so the map lives as long as the handlers do. at() throws
  // for a machine that has no model instead of creating one.
  legacy::addFamilyCommands(t, legacy::Form{}, [models](TerminalState& s) -> legacy::Model& {
    return models->at(s.machine);
  });
  auto on = legacy::commandsOn(models);
  using D = Direction;

  // Only a query whose parameter equals kCommCodeGuard learns the code.
  t[0x80] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    return r.param == kCommCodeGuard ? done(m.commCode) : refuse(0);
  });
  t[0xA7] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.superLogs.clear();
    m.superRead = 0;
    return done();
  });
  t[0xA8] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.generalLogs.clear();
    m.generalRead = 0;
    return done();
  });
  t[0xA9] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.online = true;
    return done();
  });
  t[0xAA] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.online = false;
    return done();
  });
  t[0xAB] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.cardReading = true;
    return done();
  });
  // Each successful call uses up the oldest waiting card: two queued cards give two answers, then
  // a refusal. The card is copied out first because erase() ends the life of the front element.
  t[0xAC] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    if (!m.cardReading || m.cards.empty()) return refuse(0);
    const auto card = m.cards.front();
    m.cards.erase(m.cards.begin());
    return done(card);
  });
  t[0xAD] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.cardReading = false;
    return done();
  });
  // Erasing: parameter 1 the enrollments, 0 everything the terminal holds.
  t[0xC1] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    // Enrollments go whatever the parameter is; logs, read positions and names go only with 0.
    m.enrollments.clear();
    if (r.param == 0) {
      m.generalLogs.clear();
      m.superLogs.clear();
      m.generalRead = m.superRead = 0;
      m.names.clear();
    }
    return done();
  });
  t[0xC3] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.product); });
  legacy::addBlock(t, 0xC5, 0xC6, [models](TerminalState& s) -> Bytes& { return models->at(s.machine).bells; });
  t[0xC7] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    // A user without a name is refused here, while an unwritten news number in 0xD0 reads as 816
    // zero bytes.
    auto n = m.names.find(std::int32_t(r.param));
    if (n == m.names.end()) return refuse();
    return slice(s, r, n->second);
  });
  // Name write: 4 zero bytes, the enroll number, the 170-byte record, 2 zero bytes.
  t[0xC8] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    Bytes block(r.data.size());
    place(s, r, block);
    // The record ends at 8 + 170 = 178, so a shorter block is refused before the copy below could
    // run past its end.
    if (block.size() < 178) return refuse();
    m.names[std::int32_t(r.param)] = Bytes(block.begin() + 8, block.begin() + 178);
    return done();
  });
  t[0xD0] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    auto n = m.news.find(r.param);
    return slice(s, r, n == m.news.end() ? Bytes(816, 0) : n->second);
  });
  t[0xD1] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.news[r.param]);
    return done();
  });
  t[0xD2] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    // A user with no entry gets a successful answer with value 0, not a refusal.
    auto n = m.userNews.find(r.param);
    return done(n == m.userNews.end() ? 0 : n->second);
  });
  t[0xD3] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.userNews[r.param] = r.valueLow;
    return done();
  });
  legacy::addBlock(t, 0xE2, 0xE3, [models](TerminalState& s) -> Bytes& { return models->at(s.machine).passTime; });
  return t;
}

Terminals::Terminals(Simulator& simulator) : TerminalModels(simulator) {
  // The table shares models_, so a machine added after this registration is still found by the
  // handlers.
  simulator_.registerKind(kKind, table(models_));
}

void Terminals::add(std::uint8_t machine) { addModel(machine, kKind, Model{}); }

void Terminals::pushPunch(std::uint8_t machine, const components::GLogRecord8& record) {
  // The span below has a fixed extent of 8, so the buffer must hold at least that many bytes.
  Bytes bytes(components::GLogRecord8::kSize);
  record.encode(std::span<std::uint8_t, 8>(bytes.data(), 8));
  simulator_.pushRecord(machine, bytes);
}

}  // namespace tessaly::sim::tq710b
