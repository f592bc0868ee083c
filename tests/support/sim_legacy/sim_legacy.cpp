/*
 * Fills a command table with handlers shared by several simulated command sets and answers them
 * from a Model found for the terminal asked. An enrollment is written in two steps: 0x98 gathers
 * its blocks in staged, then 0x92 checks their size and files the record under (enroll, backup),
 * the key by which the read, erase, enable and privilege commands find it. What differs between
 * the sets comes in through Form, whose values are copied into the handlers when the table is
 * built. Counts reported by the status query are worked out from the model at each request.
 */
#include "tests/support/sim_legacy/sim_legacy.h"

#include <algorithm>

#include "tests/support/simulator/reply_helpers.h"

namespace tessaly::sim::legacy {

namespace {

using components::readU16;
using components::readU32;

// (enroll, backup) of an enrollment command: narrow forms pack both into the parameter
// (backup x 2^24 + 0x10000 + enroll), the others send the backup as the value.
std::pair<std::int32_t, std::int32_t> enrollKey(bool narrow, const Request& r) {
  // A narrow parameter of 0x0B010007 gives enroll 7 and backup 11; bits 16 to 23 are ignored.
  if (narrow) return {std::int32_t(r.param & 0xFFFF), std::int32_t(r.param >> 24)};
  return {std::int32_t(r.param), std::int32_t(r.valueLow & 0xFF)};
}

}  // namespace

// An override wins over the real count, even for an index the switch does not know. Such an index
// otherwise answers 0 and is not refused.
std::uint32_t Model::status(std::uint32_t index) const {
  if (auto o = statusOverride.find(index); o != statusOverride.end()) return o->second;
  auto countBackups = [&](auto pred) {
    return std::uint32_t(std::count_if(enrollments.begin(), enrollments.end(),
                                       [&](const auto& e) { return pred(e.first.second); }));
  };
  switch (index) {
    // The bound is the model's own and is independent of Form's maxFingerprint: at its default of
    // 2, backups 0, 1 and 2 count even where a commit takes more.
    case 3: return countBackups([this](std::int32_t b) { return b >= 0 && b <= countedFingerprints; });
    case 4: return countBackups([](std::int32_t b) { return b == 10; });
    case 9: return countBackups([](std::int32_t b) { return b == 11; });
    // With 5 logs and a read mark of 3 this gives 2. The mark must not pass the number of logs, as
    // the unsigned difference would wrap to a huge count.
    case 5: return std::uint32_t(superLogs.size() - superRead);
    case 6: return std::uint32_t(generalLogs.size() - generalRead);
    case 7: return std::uint32_t(superLogs.size());
    case 8: return std::uint32_t(generalLogs.size());
    case 1: return std::uint32_t(enrollments.size());
    case 2: return std::uint32_t(nameCount());
    default: return 0;
  }
}

void addFamilyCommands(CommandTable& t, const Form& form, const ModelOf& model) {
  // The model is looked up at each request and not when the table is built, so one table can serve
  // several machines.
  auto on = [model](Direction d, auto body) {
    return CommandEntry{d, [model, body](TerminalState& s, const Request& r) { return body(model(s), s, r); }};
  };
  using D = Direction;
  const bool narrow = form.narrow;

  t[0x81] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    m.enabled = r.param != 0;
    return done();
  });
  t[0x82] = on(D::None, [](Model& m, TerminalState&, const Request&) {
    m.poweredOff = true;
    return done();
  });
  t[0x91] = on(D::Read, [narrow](Model& m, TerminalState& s, const Request& r) {
    // Tested before the lookup, so a busy refusal is used up even when the record does not exist.
    // With busyReads at 2, two reads are refused with 0 and the third is looked up; a missing
    // record is refused with 1.
    if (m.busyReads > 0) {
      --m.busyReads;
      return refuse(0);
    }
    auto e = m.enrollments.find(enrollKey(narrow, r));
    if (e == m.enrollments.end()) return refuse(1);
    return slice(s, r, e->second.data);
  });
  t[0x98] = on(D::Write, [](Model& m, TerminalState& s, const Request& r) {
    // Block 0 starts a new record. Without the clear, the tail of a longer, uncommitted record
    // would stay and upset the exact size test of the commit.
    if (r.blockIndex == 0) m.staged.clear();
    place(s, r, m.staged);
    return done();
  });
  // Commit of the staged record: templates carry their backup in byte 3, password and card
  // blocks take it from the parameter.
  t[0x92] = on(D::None, [form](Model& m, TerminalState&, const Request& r) {
    Enrollment e;
    e.data = m.staged;
    // Reads staged without a bounds check, so it is called only once the size has matched.
    auto enrollAt4 = [&] {
      return form.narrow ? std::int32_t(readU16(&m.staged[4])) : std::int32_t(readU32(&m.staged[4]));
    };
    // The parameter only admits the template here; the key's backup comes from the record.
    // Parameter 1 with byte 3 at 2 files it under backup 2.
    if (m.staged.size() == components::enroll_template::kSize &&
        (r.param <= std::uint32_t(form.maxFingerprint) || r.param == 20)) {
      const std::int32_t backup = m.staged[3];
      if (backup > form.maxFingerprint) return refuse(1);
      e.privilege = components::signedByte(m.staged[1]);
      // Replaces a record under the same key; as e is new, a disabled enrollment becomes enabled
      // again.
      m.enrollments[{enrollAt4(), backup}] = e;
    } else if (m.staged.size() == components::PasswordCardBlock::kSize && (r.param == 10 || r.param == 11)) {
      e.privilege = components::signedByte(m.staged[1]);
      m.enrollments[{enrollAt4(), std::int32_t(r.param)}] = e;
    } else {
      return refuse(1);
    }
    // Reached only on success, so a second commit without new blocks finds an empty record and is
    // refused. A refused commit leaves the staged bytes as they are.
    m.staged.clear();
    return done();
  });
  t[0x93] = on(D::None, [narrow](Model& m, TerminalState&, const Request& r) {
    return m.enrollments.erase(enrollKey(narrow, r)) ? done() : refuse();
  });
  for (std::uint8_t code : {std::uint8_t(0x94), std::uint8_t(0x95)}) {
    t[code] = on(D::None, [code, narrow](Model& m, TerminalState&, const Request& r) {
      auto e = m.enrollments.find(enrollKey(narrow, r));
      if (e == m.enrollments.end()) return refuse();
      e->second.enabled = code == 0x94;
      return done();
    });
  }
  // Privilege change: privilege x 16 + backup, in the value or (narrow) the parameter's top byte.
  t[0x96] = on(D::None, [narrow](Model& m, TerminalState&, const Request& r) {
    // A packed value of 0x1B means privilege 1 for backup 11.
    const std::uint32_t packed = narrow ? (r.param >> 24) : r.valueLow;
    const std::int32_t enroll = narrow ? std::int32_t(r.param & 0xFFFF) : std::int32_t(r.param);
    auto e = m.enrollments.find({enroll, std::int32_t(packed & 15)});
    if (e == m.enrollments.end()) return refuse();
    e->second.privilege = std::int32_t((packed >> 4) & 15);
    // Keeps the stored bytes in step with the field, so that a later 0x91 read shows the new
    // privilege. Records with fewer than two bytes have no place for it.
    if (e->second.data.size() > 1) e->second.data[1] = std::uint8_t(e->second.privilege);
    return done();
  });
  t[0x97] = on(D::Read, [narrow](Model& m, TerminalState& s, const Request& r) {
    const auto enrollForm = narrow ? components::EnrollForm::Narrow : components::EnrollForm::Wide;
    Bytes list;
    // The map's order puts the list in order of enroll number, then backup number.
    for (const auto& [key, e] : m.enrollments) {
      components::UserIdRecord u{e.enabled ? 1 : 0, e.privilege, key.second, key.first};
      Bytes record(components::UserIdRecord::sizeOf(enrollForm));
      u.encode(record, enrollForm);
      list.insert(list.end(), record.begin(), record.end());
    }
    return slice(s, r, list);
  });
  t[0xA0] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    return sliceOfRecords(s, r, m.superLogs, m.superRead);
  });
  t[0xA1] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) {
    return sliceOfRecords(s, r, m.generalLogs, m.generalRead);
  });
  t[0xA2] = on(D::None, [](Model& m, TerminalState&, const Request& r) {
    // Counted before the parameter is checked, so refused requests are included.
    ++m.markRequests;
    if (r.param == 1) m.superRead = m.superLogs.size();
    else if (r.param == 2) m.generalRead = m.generalLogs.size();
    else return refuse();
    return done();
  });
  t[0xA3] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return sliceOfRecords(s, r, m.superLogs, 0); });
  t[0xA4] = on(D::Read, [](Model& m, TerminalState& s, const Request& r) { return sliceOfRecords(s, r, m.generalLogs, 0); });
  // Capped at the size of the array, since the handlers below index info after testing against
  // this count alone.
  const std::size_t infoCount = std::min(form.infoCount, Model().info.size());
  t[0xB0] = on(D::None, [infoCount](Model& m, TerminalState&, const Request& r) {
    return r.param < infoCount ? done(m.info[r.param]) : refuse();
  });
  t[0xB1] = on(D::None, [infoCount](Model& m, TerminalState&, const Request& r) {
    // The top half is the index and the low half the value: 0x0003000A sets entry 3 to 10.
    const auto index = r.param >> 16;
    if (index >= infoCount) return refuse();
    m.info[index] = r.param & 0xFFFF;
    return done();
  });
  const bool seconds = form.clockSize == components::device_time_block::kSize;
  t[0xB2] = on(D::Read, [seconds](Model& m, TerminalState& s, const Request& r) {
    // Made at the full size for both forms; the short form is cut back after encoding, so no spare
    // byte is sent.
    Bytes block(components::device_time_block::kSize);
    if (seconds) components::device_time_block::encode(m.clock, std::span<std::uint8_t, 8>(block.data(), 8));
    else components::device_time_block::encodeShort(m.clock, std::span<std::uint8_t, 7>(block.data(), 7));
    if (!seconds) block.resize(components::device_time_block::kShortSize);
    return slice(s, r, block);
  });
  t[0xB3] = on(D::Write, [seconds](Model& m, TerminalState& s, const Request& r) {
    // Starts zeroed at each request, so nothing carries over from an earlier write, and the clock
    // is set anew each time.
    Bytes block(seconds ? components::device_time_block::kSize : components::device_time_block::kShortSize);
    place(s, r, block);
    m.clock = seconds ? components::device_time_block::decode(std::span<const std::uint8_t, 8>(block.data(), 8))
                      : components::device_time_block::decodeShort(std::span<const std::uint8_t, 7>(block.data(), 7));
    return done();
  });
  t[0xB4] = on(D::None, [](Model& m, TerminalState&, const Request& r) { return done(m.status(r.param)); });
}

// The block is fetched through the function at each request, so it must return a reference to
// storage in the model. A write does not empty the block first, unlike the staged enrollment.
void addBlock(CommandTable& t, std::uint8_t read, std::uint8_t write,
              const std::function<Bytes&(TerminalState&)>& block) {
  t[read] = CommandEntry{Direction::Read, [block](TerminalState& s, const Request& r) { return slice(s, r, block(s)); }};
  t[write] = CommandEntry{Direction::Write, [block](TerminalState& s, const Request& r) {
                            place(s, r, block(s));
                            return done();
                          }};
}

}  // namespace tessaly::sim::legacy
