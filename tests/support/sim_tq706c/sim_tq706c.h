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
#include "tests/support/sim_legacy/sim_legacy.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::tq706c {

enum class Family { Narrow, Wide, Trw830c };
const char* kindName(Family family);

using Enrollment = legacy::Enrollment;

// What a TQ706C or TRW830C terminal keeps beyond the family's: 16-byte (narrow) or 20-byte
// logs, names, adjust and lock blocks and the TRW830C access-control records.
struct Model : legacy::Model {
  Model() {
    clock = {2024, 5, 17, 8, 30, 0, 5};
    product = Bytes(196, 0);
    countedFingerprints = 9;
  }
  Family family = Family::Wide;
  std::map<std::pair<std::int32_t, std::int32_t>, Bytes> names;  // (enroll, backup) -> block as written
  Bytes adjust = Bytes(16, 0);
  Bytes lockTimes = Bytes(76, 0);
  // TRW830C access control.
  std::map<std::uint32_t, Bytes> passTimes;       // 28 bytes each
  std::map<std::uint32_t, Bytes> groupPassTimes;  // group 0..4 -> 5 bytes
  Bytes groupMatch = Bytes(10, 0);
  std::map<std::uint32_t, Bytes> userPassTimes;   // enroll -> 6 bytes; an unknown user is refused
  std::uint32_t door = 0;
  int initQuill = 0, benumb = 0;

  bool narrow() const { return family == Family::Narrow; }
  std::size_t nameCount() const override { return names.size(); }
};

// Registers the three kinds with the simulator and keeps one model per machine.
class Terminals : public legacy::TerminalModels<Model> {
 public:
  explicit Terminals(Simulator& simulator);
  void add(std::uint8_t machine, Family family);
};

CommandTable table(Family family, std::shared_ptr<std::map<std::uint8_t, Model>> models);

}  // namespace tessaly::sim::tq706c
