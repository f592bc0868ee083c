#include "tests/support/sim_tq710b/sim_tq710b.h"

#include <algorithm>

#include "tests/support/simulator/reply_helpers.h"

namespace tessaly::sim::tq710b {

namespace {

using components::readU32;

}  // namespace

std::uint32_t Model::status(std::uint32_t index) const {
  if (auto o = statusOverride.find(index); o != statusOverride.end()) return o->second;
  auto countBackups = [&](auto pred) {
    return std::uint32_t(std::count_if(enrollments.begin(), enrollments.end(),
                                       [&](const auto& e) { return pred(e.first.second); }));
  };
  switch (index) {
    case 3: return countBackups([](std::int32_t b) { return b >= 0 && b <= 2; });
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

CommandTable table(std::shared_ptr<std::map<std::uint8_t, Model>> models) {
  CommandTable t;
  auto on = [models](Direction d, auto body) {
    return CommandEntry{d, [models, body](TerminalState& s, const Request& r) {
                          return body(models->at(s.machine), s, r);
                        }};
  };
  using D = Direction;

  t[0x80] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    return r.param == kCommCodeGuard ? done(m.commCode) : refuse(0);
  });
  t[0x81] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.enabled = r.param != 0;
    return done();
  });
  t[0x82] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.poweredOff = true;
    return done();
  });
  // Enrollment read: parameter the enroll number, value the backup number.
  t[0x91] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    if (m.busyReads > 0) {
      --m.busyReads;
      return refuse(0);
    }
    auto e = m.enrollments.find({std::int32_t(r.param), std::int32_t(r.valueLow & 0xFF)});
    if (e == m.enrollments.end()) return refuse(1);
    return slice(s, r, e->second.data);
  });
  t[0x98] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    if (r.blockIndex == 0) m.staged.clear();
    place(s, r, m.staged);
    return done();
  });
  // Commit of the staged record under the backup parameter of the write.
  t[0x92] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    Enrollment e;
    e.data = m.staged;
    if (m.staged.size() == components::enroll_template::kSize && (r.param <= 2 || r.param == 20)) {
      const std::int32_t enroll = std::int32_t(readU32(&m.staged[4]));
      const std::int32_t backup = m.staged[3];
      if (backup > 2) return refuse(1);
      e.privilege = components::signedByte(m.staged[1]);
      m.enrollments[{enroll, backup}] = e;
    } else if (m.staged.size() == components::PasswordCardBlock::kSize && (r.param == 10 || r.param == 11)) {
      e.privilege = components::signedByte(m.staged[1]);
      m.enrollments[{std::int32_t(readU32(&m.staged[4])), std::int32_t(r.param)}] = e;
    } else {
      return refuse(1);
    }
    m.staged.clear();
    return done();
  });
  t[0x93] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    return m.enrollments.erase({std::int32_t(r.param), std::int32_t(r.valueLow & 0xFF)}) ? done() : refuse();
  });
  for (std::uint8_t code : {std::uint8_t(0x94), std::uint8_t(0x95)}) {
    t[code] = on(D::None, [code](Model& m, TerminalState&, const Request& r) {
      auto e = m.enrollments.find({std::int32_t(r.param), std::int32_t(r.valueLow & 0xFF)});
      if (e == m.enrollments.end()) return refuse();
      e->second.enabled = code == 0x94;
      return done();
    });
  }
  // Privilege change: value = privilege * 16 + backup.
  t[0x96] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    auto e = m.enrollments.find({std::int32_t(r.param), std::int32_t(r.valueLow & 15)});
    if (e == m.enrollments.end()) return refuse();
    e->second.privilege = (r.valueLow >> 4) & 15;
    if (e->second.data.size() > 1) e->second.data[1] = std::uint8_t(e->second.privilege);
    return done();
  });
  t[0x97] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    Bytes list;
    for (const auto& [key, e] : m.enrollments) {
      components::UserIdRecord u{e.enabled ? 1 : 0, e.privilege, key.second, key.first};
      Bytes record(8);
      u.encode(record, components::EnrollForm::Wide);
      list.insert(list.end(), record.begin(), record.end());
    }
    return slice(s, r, list);
  });
  t[0xA0] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    return slice(s, r, join(m.superLogs, m.superRead));
  });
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
    Bytes block(8);
    components::device_time_block::encode(m.clock, std::span<std::uint8_t, 8>(block.data(), 8));
    return slice(s, r, block);
  });
  t[0xB3] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    Bytes block(8);
    place(s, r, block);
    m.clock = components::device_time_block::decode(std::span<const std::uint8_t, 8>(block.data(), 8));
    return done();
  });
  t[0xB4] = on(D::None, [](Model& m, TerminalState&, const Request& r) { return done(m.status(r.param)); });
  // Erasing: parameter 1 the enrollments, 0 everything the terminal holds.
  t[0xC1] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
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
  t[0xC5] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.bells); });
  t[0xC6] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.bells);
    return done();
  });
  t[0xC7] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    auto n = m.names.find(std::int32_t(r.param));
    if (n == m.names.end()) return refuse();
    return slice(s, r, n->second);
  });
  // Name write: 4 zero bytes, the enroll number, the 170-byte record, 2 zero bytes.
  t[0xC8] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    Bytes block;
    place(s, r, block);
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
    auto n = m.userNews.find(r.param);
    return done(n == m.userNews.end() ? 0 : n->second);
  });
  t[0xD3] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.userNews[r.param] = r.valueLow;
    return done();
  });
  t[0xE2] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return slice(s, r, m.passTime); });
  t[0xE3] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    place(s, r, m.passTime);
    return done();
  });
  return t;
}

Terminals::Terminals(Simulator& simulator)
    : simulator_(simulator), models_(std::make_shared<std::map<std::uint8_t, Model>>()) {
  simulator_.registerKind(kKind, table(models_));
}

void Terminals::add(std::uint8_t machine) {
  simulator_.addTerminal(machine, kKind);
  simulator_.withTerminal(machine, [&](TerminalState&) { (*models_)[machine] = Model{}; });
}

void Terminals::with(std::uint8_t machine, const std::function<void(Model&)>& f) {
  simulator_.withTerminal(machine, [&](TerminalState&) { f(models_->at(machine)); });
}

void Terminals::pushPunch(std::uint8_t machine, const components::GLogRecord8& record) {
  Bytes bytes(components::GLogRecord8::kSize);
  record.encode(std::span<std::uint8_t, 8>(bytes.data(), 8));
  simulator_.pushRecord(machine, bytes);
}

}  // namespace tessaly::sim::tq710b
