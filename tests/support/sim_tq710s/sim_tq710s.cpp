/*
 * Answers the terminal's commands out of the byte strings in TerminalState::blobs; install() fills
 * the handler table and registers it. Reads cut one block at a time from a whole value with
 * slice(), and writes collect their blocks with gather() in the "pending" blob. Both depend on
 * lastBlockSize, which block 0 sets, so block 0 must come first and two transfers on one terminal
 * must not interleave. An enrollment write takes two commands: 0x99 gathers the data, then 0x93
 * stores it. Logs are runs of 20-byte records, and a mark counts how many of them have been read.
 */
#include "tests/support/sim_tq710s/sim_tq710s.h"

#include <algorithm>
#include <cstring>

namespace tessaly::sim::tq710s {

namespace {

// Low byte first: 2C 01 00 00 gives 300. Fewer than four bytes from `at` give 0, so an empty mark
// counts as nothing read.
std::uint32_t u32(const Bytes& b, std::size_t at = 0) {
  if (b.size() < at + 4) return 0;
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}
Bytes fromU32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// Creates the entry on first use and only ever grows it, so a longer stored value is never cut.
Bytes& blob(TerminalState& t, const std::string& key, std::size_t size = 0) {
  Bytes& b = t.blobs[key];
  if (b.size() < size) b.resize(size, 0);
  return b;
}

// The slice of `whole` that one block of a read asks for; zero beyond its end.
Reply slice(TerminalState& t, const Request& r, const Bytes& whole, std::uint32_t value = 0) {
  // Offsets use the size of block 0 because the last block may be shorter. For 2500 bytes in
  // blocks of 1024, block 2 asks for 452 bytes but must start at 2048.
  if (r.blockIndex == 0) t.lastBlockSize = r.dataLength;
  const std::size_t at = std::size_t(r.blockIndex) * t.lastBlockSize;
  Reply reply{1, value, Bytes(r.dataLength, 0)};
  for (std::size_t i = 0; i < r.dataLength && at + i < whole.size(); ++i) reply.data[i] = whole[at + i];
  return reply;
}

// Gathers the blocks of a write; true when `length` bytes are in.
bool gather(TerminalState& t, const Request& r, std::size_t length) {
  // All writes share this one buffer; block 0 empties it, so leftovers of an earlier write cannot
  // mix in.
  Bytes& pending = t.blobs["pending"];
  if (r.blockIndex == 0) {
    t.lastBlockSize = r.dataLength;
    pending.clear();
  }
  const std::size_t at = std::size_t(r.blockIndex) * t.lastBlockSize;
  if (pending.size() < at + r.data.size()) pending.resize(at + r.data.size());
  std::copy(r.data.begin(), r.data.end(), pending.begin() + std::ptrdiff_t(at));
  // With a length of 174, a first block of 100 bytes returns false and a second of 74 returns
  // true. Any further block returns true again.
  return pending.size() >= length;
}

// An enrollment counts once as fingerprint, password or card, and once more under managers when
// its privilege is not 0.
struct Counts {
  std::uint32_t fingerprints = 0, passwords = 0, cards = 0, managers = 0;
};
Counts countEnrollments(const TerminalState& t) {
  Counts c;
  for (const auto& [key, value] : t.blobs) {
    // rfind() with position 0 only tests whether the key starts with the prefix.
    if (key.rfind("enroll:", 0) != 0) continue;
    // The backup number follows the last colon: "enroll:12:10" gives 10.
    const int backup = std::stoi(key.substr(key.rfind(':') + 1));
    if (backup <= 2) ++c.fingerprints;
    else if (backup == 10) ++c.passwords;
    else ++c.cards;
    if (value.size() > 1 && value[1] != 0) ++c.managers;
  }
  return c;
}

// Looks the key up without creating it; a missing log counts as 0 records.
std::uint32_t logCount(const TerminalState& t, const char* key) {
  auto it = t.blobs.find(key);
  return it == t.blobs.end() ? 0 : std::uint32_t(it->second.size() / 20);
}

std::uint32_t markOf(const TerminalState& t, const char* key) {
  auto it = t.blobs.find(key);
  return it == t.blobs.end() ? 0 : u32(it->second);
}

Bytes newLogs(TerminalState& t, const char* logs, const char* mark) {
  const Bytes& all = t.blobs[logs];
  // The mark counts records, so a mark of 3 starts at byte 60. The clamp turns a mark beyond the
  // end into an empty result instead of an iterator outside the log.
  const std::size_t from = std::min<std::size_t>(std::size_t(markOf(t, mark)) * 20, all.size());
  return Bytes(all.begin() + std::ptrdiff_t(from), all.end());
}

// A block of a read of the new logs, cut from their copy made at the read's first block: copying
// the log's tail again for every block made a long log's read cost grow with its square.
Reply newLogsSlice(TerminalState& t, const Request& r, const char* logs, const char* mark) {
  // Block 0 always makes a fresh copy. Later blocks reuse it while command and parameter match, so
  // a log added during the read does not shift them.
  if (r.blockIndex == 0 || !t.readJoinedValid || t.readCommand != r.command || t.readParam != r.param) {
    t.readJoined = newLogs(t, logs, mark);
    t.readCommand = r.command;
    t.readParam = r.param;
    t.readJoinedValid = true;
  }
  return slice(t, r, t.readJoined);
}

// Minutes since year 0 of a DeviceTimeBlock and of a LogDateWord, for the range read.
std::int64_t blockMinutes(const std::uint8_t* b) {
  // The year is stored high byte first: 7 and 232 give 7 * 256 + 232 = 2024.
  const std::int64_t year = b[0] * 256 + b[1];
  // Counting 13 months to a year and 32 days to a month keeps dates in order, but the result is
  // good only for comparing. 30 April to 1 May differs by three days' worth of minutes.
  return ((((year * 13 + b[2]) * 32 + b[3]) * 24 + b[4]) * 60) + b[5];
}
// Unpacks year, month, day, hour and minute from the lowest bit up: 0x791157E8 is 2024-05-17
// 08:30. The formula must stay the same as in blockMinutes(), since the range write compares the
// two results.
std::int64_t wordMinutes(std::uint32_t w) {
  const std::int64_t year = w & 0xFFF, month = (w >> 12) & 0xF, day = (w >> 16) & 0x1F, hour = (w >> 21) & 0x1F,
                     minute = (w >> 26) & 0x3F;
  return ((((year * 13 + month) * 32 + day) * 24 + hour) * 60) + minute;
}

// The index is the setting number, so setting 6 starts as 100.
constexpr std::uint32_t kSettingDefaults[13] = {0, 1, 1, 0, 10, 10, 100, 0, 0, 3, 0, 0, 0};

Reply done(std::uint32_t value = 0) { return Reply{1, value, {}}; }
Reply refused(std::uint32_t value = 0) { return Reply{0, value, {}}; }

}  // namespace

std::string enrollKey(std::uint32_t enrollNumber, int backupNumber) {
  return "enroll:" + std::to_string(enrollNumber) + ":" + std::to_string(backupNumber);
}
std::string nameKey(std::uint32_t enrollNumber) { return "name:" + std::to_string(enrollNumber); }

void addLog(TerminalState& t, bool management, const Bytes& record20) {
  Bytes& logs = t.blobs[management ? kSuperLogs : kGeneralLogs];
  Bytes r = record20;
  // Padding or cutting to exactly 20 bytes keeps the later records on multiples of 20, which the
  // counts, marks and range search rely on.
  r.resize(20, 0);
  logs.insert(logs.end(), r.begin(), r.end());
}

void putEnrollment(TerminalState& t, std::uint32_t enrollNumber, int backupNumber, const Bytes& data,
                   std::uint8_t enable, std::uint8_t privilege) {
  // These two bytes are written even when data is empty; the handlers that read or change enable
  // and privilege index them directly.
  Bytes stored{enable, privilege};
  stored.insert(stored.end(), data.begin(), data.end());
  t.blobs[enrollKey(enrollNumber, backupNumber)] = stored;
}

void install(Simulator& simulator) {
  CommandTable c;
  // The three helpers differ only in the direction they register. They refer to c, so it may be
  // moved into the simulator only after their last use.
  auto cmd = [&c](std::uint8_t code, Handler h) { c[code] = {Direction::None, std::move(h)}; };
  auto rd = [&c](std::uint8_t code, Handler h) { c[code] = {Direction::Read, std::move(h)}; };
  auto wr = [&c](std::uint8_t code, Handler h) { c[code] = {Direction::Write, std::move(h)}; };
  // Makes a handler that stores one fixed byte. It keeps the key as a pointer, so the key must
  // outlive the table, as the constants in the header do.
  auto flag = [](const char* key, std::uint8_t v) {
    return [key, v](TerminalState& t, const Request&) {
      t.blobs[key] = Bytes{v};
      return done();
    };
  };

  cmd(0x82, [](TerminalState& t, const Request& r) {
    // Only parameter 1 enables; any other value stores 0.
    t.blobs[kEnabled] = Bytes{std::uint8_t(r.param == 1)};
    return done();
  });
  cmd(0x83, flag(kPoweredOff, 1));

  // Enrollments.
  rd(0x92, [](TerminalState& t, const Request& r) {
    // The backup number travels in block 0's value; later blocks carry the running value back.
    if (r.blockIndex == 0) t.blobs["xfer.backup"] = fromU32(r.valueLow & 0xFF);
    const int backup = int(u32(t.blobs["xfer.backup"]));
    auto it = t.blobs.find(enrollKey(r.param, backup));
    if (it == t.blobs.end()) return refused(1);
    // The enable and privilege bytes stay behind; only the data after them is sent.
    const Bytes data(it->second.begin() + 2, it->second.end());
    return slice(t, r, data, r.valueLow);
  });
  wr(0x99, [](TerminalState& t, const Request& r) {
    // Length 0 because templates and password or card blocks differ in size. The result is not
    // needed: 0x93 checks what has arrived.
    gather(t, r, 0);
    return done();
  });
  cmd(0x93, [](TerminalState& t, const Request& r) {
    const Bytes data = t.blobs["pending"];
    // Sixteen bytes also cover the fields read below: privilege at 1, backup at 3 and the enroll
    // number at 4 to 7.
    if (data.size() < 16) return refused(2);
    const std::uint32_t enroll = u32(data, 4);
    int backup = int(r.param);
    // Parameter 20 means that the backup number is to be taken from the data itself.
    if (backup == 20) backup = data.size() >= 4 ? data[3] : 0;
    if (!(backup <= 2 || backup == 10 || backup == 11)) return refused(3);
    putEnrollment(t, enroll, backup, data, 1, data[1]);
    return done();
  });
  cmd(0x94, [](TerminalState& t, const Request& r) {
    return t.blobs.erase(enrollKey(r.param, r.valueLow & 0xFF)) ? done() : refused(1);
  });
  // Changes one enrollment, not all those of the user: the key needs the backup number from the
  // value's low byte.
  auto enableUser = [](std::uint8_t on) {
    return [on](TerminalState& t, const Request& r) {
      auto it = t.blobs.find(enrollKey(r.param, r.valueLow & 0xFF));
      if (it == t.blobs.end()) return refused(1);
      it->second[0] = on;
      return done();
    };
  };
  cmd(0x95, enableUser(1));
  cmd(0x96, enableUser(0));
  cmd(0x97, [](TerminalState& t, const Request& r) {
    // The value packs two fields: 0x1A selects backup 10 in the low four bits and sets privilege 1
    // from the next four.
    auto it = t.blobs.find(enrollKey(r.param, r.valueLow & 0x0F));
    if (it == t.blobs.end()) return refused(1);
    it->second[1] = std::uint8_t((r.valueLow >> 4) & 0x0F);
    return done();
  });
  rd(0x98, [](TerminalState& t, const Request& r) {
    Bytes list;
    for (const auto& [key, value] : t.blobs) {
      if (key.rfind("enroll:", 0) != 0) continue;
      const auto colon = key.rfind(':');
      // The number starts after the seven characters of "enroll:". In "enroll:12:10" the last
      // colon is at 9, so two characters are taken.
      const std::uint32_t enroll = std::uint32_t(std::stoul(key.substr(7, colon - 7)));
      const int backup = std::stoi(key.substr(colon + 1));
      const Bytes n = fromU32(enroll);
      // Each entry is eight bytes: enable, privilege, 0, backup, then the enroll number low byte
      // first.
      list.insert(list.end(), {value[0], value[1], 0, std::uint8_t(backup), n[0], n[1], n[2], n[3]});
    }
    return slice(t, r, list);
  });

  // Logs.
  rd(0xA1, [](TerminalState& t, const Request& r) {
    return newLogsSlice(t, r, kSuperLogs, kSuperMark);
  });
  rd(0xA2, [](TerminalState& t, const Request& r) {
    // Parameter 1 reads the logs chosen by the last 0xAC; other values read those behind the mark.
    if (r.param == 1) return slice(t, r, t.blobs[kRange]);
    return newLogsSlice(t, r, kGeneralLogs, kGeneralMark);
  });
  // Reading leaves the marks alone; this command moves one up to the present count. With 5 logs
  // stored, the next read of new logs starts at byte 100.
  cmd(0xA3, [](TerminalState& t, const Request& r) {
    if (r.param == 1) t.blobs[kSuperMark] = fromU32(logCount(t, kSuperLogs));
    else if (r.param == 2) t.blobs[kGeneralMark] = fromU32(logCount(t, kGeneralLogs));
    else return refused(1);
    return done();
  });
  rd(0xA4, [](TerminalState& t, const Request& r) { return slice(t, r, t.blobs[kSuperLogs]); });
  rd(0xA5, [](TerminalState& t, const Request& r) { return slice(t, r, t.blobs[kGeneralLogs]); });
  cmd(0xAA, flag(kOnline, 1));
  cmd(0xAB, flag(kOnline, 0));
  wr(0xAC, [](TerminalState& t, const Request& r) {
    // The range is two 8-byte times, the start at 0 and the end at 8; until both are in, the block
    // is just acknowledged.
    if (!gather(t, r, 16)) return done();
    const Bytes range = t.blobs["pending"];
    const auto from = blockMinutes(&range[0]), to = blockMinutes(&range[8]);
    Bytes chosen;
    const Bytes& all = t.blobs[kGeneralLogs];
    for (std::size_t at = 0; at + 20 <= all.size(); at += 20) {
      // The time word is the last four bytes of a record. Both ends of the range are included, to
      // the minute.
      const auto m = wordMinutes(u32(all, at + 16));
      if (m >= from && m <= to) chosen.insert(chosen.end(), all.begin() + std::ptrdiff_t(at),
                                              all.begin() + std::ptrdiff_t(at + 20));
    }
    t.blobs[kRange] = chosen;
    return done(std::uint32_t(chosen.size() / 20));
  });

  // Settings, clock and status.
  auto settings = [](TerminalState& t) -> Bytes& {
    Bytes& s = t.blobs[kSettings];
    // Anything shorter than 52 bytes is replaced whole by the defaults, so the handlers below can
    // index all 13 settings.
    if (s.size() < 13 * 4) {
      s.clear();
      for (std::uint32_t v : kSettingDefaults) {
        const Bytes b = fromU32(v);
        s.insert(s.end(), b.begin(), b.end());
      }
    }
    return s;
  };
  cmd(0xB1, [settings](TerminalState& t, const Request& r) {
    if (r.param < 1 || r.param > 12) return refused(0);
    return done(u32(settings(t), r.param * 4));
  });
  cmd(0xB2, [settings](TerminalState& t, const Request& r) {
    // The parameter carries the setting in bits 16 to 23 and the value in the low 16: 0x0005001E
    // sets setting 5 to 30.
    const std::uint32_t setting = (r.param >> 16) & 0xFF;
    if (setting < 1 || setting > 12) return refused(0);
    const Bytes v = fromU32(r.param & 0xFFFF);
    std::copy(v.begin(), v.end(), settings(t).begin() + std::ptrdiff_t(setting * 4));
    return done();
  });
  // The clock does not advance by itself; a read returns the stored bytes, or eight zeros before
  // any are set.
  rd(0xB3, [](TerminalState& t, const Request& r) { return slice(t, r, blob(t, kClock, 8)); });
  wr(0xB4, [](TerminalState& t, const Request& r) {
    if (gather(t, r, 8)) t.blobs[kClock] = t.blobs["pending"];
    return done();
  });
  cmd(0xB5, [](TerminalState& t, const Request& r) {
    const Counts c = countEnrollments(t);
    switch (r.param) {
      case 1: return done(c.managers);
      // The enrollments that are not managers: 3 fingerprints, 1 password and 1 card with 2
      // managers among them give 3.
      case 2: return done(c.fingerprints + c.passwords + c.cards - c.managers);
      case 3: return done(c.fingerprints);
      case 4: return done(c.passwords);
      // min() keeps the unsigned subtraction from wrapping when the mark is larger than the count.
      case 5: return done(logCount(t, kSuperLogs) - std::min(logCount(t, kSuperLogs), markOf(t, kSuperMark)));
      case 6: return done(logCount(t, kGeneralLogs) - std::min(logCount(t, kGeneralLogs), markOf(t, kGeneralMark)));
      case 7: return done(logCount(t, kSuperLogs));
      case 8: return done(logCount(t, kGeneralLogs));
      case 9: return done(c.cards);
      default: return refused(0);
    }
  });

  // Tables passed through.
  auto table = [&](std::uint8_t readCode, std::uint8_t writeCode, const char* key, std::size_t size) {
    rd(readCode, [key, size](TerminalState& t, const Request& r) { return slice(t, r, blob(t, key, size)); });
    wr(writeCode, [key, size](TerminalState& t, const Request& r) {
      if (gather(t, r, size)) t.blobs[key] = t.blobs["pending"];
      return done();
    });
  };
  table(0xB8, 0xB9, kProduct, 196);
  table(0xC5, 0xC6, kBells, 704);
  table(0xC7, 0xC8, kAdjust, 16);
  table(0xC9, 0xCA, kLocks, 76);

  cmd(0xC1, [](TerminalState& t, const Request& r) {
    Bytes& steps = t.blobs[kInitSteps];
    // Every step is recorded, but only step 3 wipes; the clock, settings, tables and this record
    // survive it.
    steps.push_back(std::uint8_t(r.param));
    if (r.param == 3) {
      for (auto it = t.blobs.begin(); it != t.blobs.end();) {
        const bool wipe = it->first.rfind("enroll:", 0) == 0 || it->first.rfind("name:", 0) == 0 ||
                          it->first == kGeneralLogs || it->first == kSuperLogs || it->first == kGeneralMark ||
                          it->first == kSuperMark;
        // erase() returns the entry after the removed one, so the loop never steps from a dead
        // iterator.
        it = wipe ? t.blobs.erase(it) : std::next(it);
      }
    }
    return done();
  });
  // Turns every manager into an ordinary user by clearing the privilege byte; the enrollments
  // themselves stay.
  cmd(0xC4, [](TerminalState& t, const Request&) {
    for (auto& [key, value] : t.blobs)
      if (key.rfind("enroll:", 0) == 0 && value.size() > 1) value[1] = 0;
    return done();
  });

  // Names.
  rd(0xCB, [](TerminalState& t, const Request& r) {
    // A user without a name reads as an empty record.
    auto it = t.blobs.find(nameKey(r.param));
    return slice(t, r, it == t.blobs.end() ? Bytes(170, 0) : it->second);
  });
  wr(0xCC, [](TerminalState& t, const Request& r) {
    if (!gather(t, r, 174)) return done();
    const Bytes block = t.blobs["pending"];
    // The record follows four leading bytes, hence 4 + 170 = 174. A first byte of 1 stores the
    // name and any other value deletes it.
    if (block[0] == 1) t.blobs[nameKey(r.param)] = Bytes(block.begin() + 4, block.begin() + 174);
    else t.blobs.erase(nameKey(r.param));
    return done();
  });

  simulator.registerKind(kKind, std::move(c));
}

}  // namespace tessaly::sim::tq710s
