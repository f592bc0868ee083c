#pragma once
// The TQ706C and TRW830C command sets for the terminal simulator, one kind per record family:
// "tq706c-narrow" (device kinds 0 and 1: 16-bit enroll numbers packed into the parameter),
// "tq706c" (kind 2 and above) and "trw830c" (kind 3, with doors, pass times and groups and
// without bells, locks and names). Everything is kept in memory per machine.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tessaly/components/records.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::tq706c {

enum class Family { Narrow, Wide, Trw830c };
const char* kindName(Family family);

struct Enrollment {
  Bytes data;  // 1836-byte template or 16-byte password/card block, as written
  bool enabled = true;
  std::int32_t privilege = 0;
};

struct Model {
  Family family = Family::Wide;
  std::vector<Bytes> generalLogs;  // 16-byte (narrow) or 20-byte records, oldest first
  std::size_t generalRead = 0;
  std::vector<Bytes> superLogs;
  std::size_t superRead = 0;
  std::map<std::pair<std::int32_t, std::int32_t>, Enrollment> enrollments;  // (enroll, backup)
  std::map<std::pair<std::int32_t, std::int32_t>, Bytes> names;  // (enroll, backup) -> block as written
  std::array<std::uint32_t, 23> info{};                         // device information 1..22
  components::DeviceTime clock{2024, 5, 17, 8, 30, 0, 5};
  Bytes product = Bytes(196, 0);
  Bytes bells = Bytes(704, 0);
  Bytes adjust = Bytes(16, 0);
  Bytes lockTimes = Bytes(76, 0);
  // TRW830C access control.
  std::map<std::uint32_t, Bytes> passTimes;       // 28 bytes each
  std::map<std::uint32_t, Bytes> groupPassTimes;  // group 0..4 -> 5 bytes
  Bytes groupMatch = Bytes(10, 0);
  std::map<std::uint32_t, Bytes> userPassTimes;   // enroll -> 6 bytes; an unknown user is refused
  std::uint32_t door = 0;

  bool enabled = true, poweredOff = false;
  int initQuill = 0, benumb = 0, markRequests = 0;
  int busyReads = 0;  // enrollment reads still to be refused with value 0
  Bytes staged;       // an enrollment written, waiting for its commit
  std::map<std::uint32_t, std::uint32_t> statusOverride;

  bool narrow() const { return family == Family::Narrow; }
  std::uint32_t status(std::uint32_t index) const;
};

// Registers the three kinds with the simulator and keeps one model per machine.
class Terminals {
 public:
  explicit Terminals(Simulator& simulator);
  void add(std::uint8_t machine, Family family);
  void with(std::uint8_t machine, const std::function<void(Model&)>& f);

 private:
  Simulator& simulator_;
  std::shared_ptr<std::map<std::uint8_t, Model>> models_;
};

CommandTable table(Family family, std::shared_ptr<std::map<std::uint8_t, Model>> models);

}  // namespace tessaly::sim::tq706c
