#pragma once
// The TQ710B command set for the terminal simulator: logs (new and all, mark read), users and
// enrollments keyed by enroll and backup number, clock, device information and status, bell
// table, names, news, pass time, online punches and card numbers, all kept in memory.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tessaly/components/records.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::tq710b {

inline constexpr const char* kKind = "tq710b";
// The guard value the control sends with the communication-code query.
inline constexpr std::uint32_t kCommCodeGuard = 0x5A3C;

struct Enrollment {
  Bytes data;  // 1836-byte template (backups 0-2) or 16-byte password/card block (10, 11)
  bool enabled = true;
  std::int32_t privilege = 0;
};

struct Model {
  std::vector<Bytes> generalLogs;  // 8-byte records, oldest first
  std::size_t generalRead = 0;     // logs before this one were marked read
  std::vector<Bytes> superLogs;    // 16-byte records
  std::size_t superRead = 0;
  std::map<std::pair<std::int32_t, std::int32_t>, Enrollment> enrollments;  // (enroll, backup)
  std::map<std::int32_t, Bytes> names;   // enroll -> type-2 name record (170 bytes)
  std::map<std::uint32_t, Bytes> news;   // news number -> 816 bytes
  std::map<std::uint32_t, std::uint32_t> userNews;
  std::array<std::uint32_t, 16> info{};  // device information 1..15
  components::DeviceTime clock{2024, 5, 17, 8, 30, 15, 5};
  Bytes product = Bytes(160, 0);
  Bytes bells = Bytes(704, 0);
  Bytes passTime = Bytes(4, 0);
  std::vector<std::uint32_t> cards;      // card numbers waiting to be read
  std::uint32_t commCode = 0x0710B;
  bool enabled = true, poweredOff = false, online = false, cardReading = false;
  int markRequests = 0;
  // Enrollment reads still to be refused with value 0, as a terminal busy with its sensor does.
  int busyReads = 0;
  // Block writes of an enrollment wait here for the commit command.
  Bytes staged;
  // Overrides of the counts the status query reports (index -> value), to test bounds.
  std::map<std::uint32_t, std::uint32_t> statusOverride;

  std::uint32_t status(std::uint32_t index) const;
};

// Registers the kind with the simulator and keeps one model per machine.
class Terminals {
 public:
  explicit Terminals(Simulator& simulator);
  void add(std::uint8_t machine);
  // Runs f on a machine's model under the simulator's lock.
  void with(std::uint8_t machine, const std::function<void(Model&)>& f);
  // The terminal pushes a punch to every line and connection.
  void pushPunch(std::uint8_t machine, const components::GLogRecord8& record);

 private:
  Simulator& simulator_;
  std::shared_ptr<std::map<std::uint8_t, Model>> models_;
};

CommandTable table(std::shared_ptr<std::map<std::uint8_t, Model>> models);

}  // namespace tessaly::sim::tq710b
