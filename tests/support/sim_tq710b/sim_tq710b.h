#pragma once
// The TQ710B command set for the terminal simulator: the family's logs, users, enrollments,
// clock, device information and status, plus erasing, product block, bell table, names, news,
// pass time, online punches and card numbers, all kept in memory.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tessaly/components/records.h"
#include "tests/support/sim_legacy/sim_legacy.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::tq710b {

inline constexpr const char* kKind = "tq710b";
// The guard value the control sends with the communication-code query.
inline constexpr std::uint32_t kCommCodeGuard = 0x5A3C;

using Enrollment = legacy::Enrollment;

// What a TQ710B terminal keeps beyond the family's: 8-byte attendance and 16-byte management
// logs, names, news, pass time, cards and the communication code.
struct Model : legacy::Model {
  Model() {
    clock = {2024, 5, 17, 8, 30, 15, 5};
    product = Bytes(160, 0);
  }
  std::map<std::int32_t, Bytes> names;   // enroll -> type-2 name record (170 bytes)
  std::map<std::uint32_t, Bytes> news;   // news number -> 816 bytes
  std::map<std::uint32_t, std::uint32_t> userNews;
  Bytes passTime = Bytes(4, 0);
  std::vector<std::uint32_t> cards;      // card numbers waiting to be read
  std::uint32_t commCode = 0x0710B;
  bool online = false, cardReading = false;

  std::size_t nameCount() const override { return names.size(); }
};

// Registers the kind with the simulator and keeps one model per machine.
class Terminals : public legacy::TerminalModels<Model> {
 public:
  explicit Terminals(Simulator& simulator);
  void add(std::uint8_t machine);
  // The terminal pushes a punch to every line and connection.
  void pushPunch(std::uint8_t machine, const components::GLogRecord8& record);
};

CommandTable table(std::shared_ptr<std::map<std::uint8_t, Model>> models);

}  // namespace tessaly::sim::tq710b
