#pragma once
// What the simulated terminals of the older link libraries (TQ710B, TQ706C, TRW830C) keep and
// answer alike: logs with their read marks, enrollments keyed by enroll and backup number, the
// user list, device information and status, the clock and whole blocks read and written by a
// pair of commands. Each command set adds its own commands and says how its records differ.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "tessaly/components/records.h"
#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::legacy {

struct Enrollment {
  Bytes data;  // 1836-byte template or 16-byte password/card block, as written
  bool enabled = true;
  std::int32_t privilege = 0;
};

struct Model {
  virtual ~Model() = default;

  std::vector<Bytes> generalLogs;  // oldest first
  std::size_t generalRead = 0;     // logs before this one were marked read
  std::vector<Bytes> superLogs;
  std::size_t superRead = 0;
  std::map<std::pair<std::int32_t, std::int32_t>, Enrollment> enrollments;  // (enroll, backup)
  std::array<std::uint32_t, 23> info{};  // device information by index
  components::DeviceTime clock;
  Bytes product;
  Bytes bells = Bytes(704, 0);
  bool enabled = true, poweredOff = false;
  int markRequests = 0;
  // Enrollment reads still to be refused with value 0, as a terminal busy with its sensor does.
  int busyReads = 0;
  // Block writes of an enrollment wait here for the commit command.
  Bytes staged;
  // Overrides of the counts the status query reports (index -> value), to test bounds.
  std::map<std::uint32_t, std::uint32_t> statusOverride;
  // The highest backup number the fingerprint count (status 3) includes.
  std::int32_t countedFingerprints = 2;

  std::uint32_t status(std::uint32_t index) const;
  virtual std::size_t nameCount() const { return 0; }
};

// How a command set's records and packing differ.
struct Form {
  bool narrow = false;          // 16-bit enroll numbers, packed with the backup into the parameter
  std::int32_t maxFingerprint = 2;  // the highest template backup a commit takes
  std::size_t clockSize = 8;    // the clock block, with or without seconds
  std::size_t infoCount = 16;   // device information indexes 0..infoCount-1 are answered
};

using ModelOf = std::function<Model&(TerminalState&)>;

// Binds command bodies taking (model, terminal, request) to the model of the terminal asked.
template <class M>
auto commandsOn(std::shared_ptr<std::map<std::uint8_t, M>> models) {
  return [models](Direction d, auto body) {
    return CommandEntry{d, [models, body](TerminalState& s, const Request& r) {
                          return body(models->at(s.machine), s, r);
                        }};
  };
}

// Keyboard and power, enrollments (0x91-0x98), logs and marks (0xA0-0xA4), device information,
// clock and status (0xB0-0xB4).
void addFamilyCommands(CommandTable& t, const Form& form, const ModelOf& model);

// A block the terminal keeps whole: `read` hands it out, `write` replaces its bytes.
void addBlock(CommandTable& t, std::uint8_t read, std::uint8_t write, const std::function<Bytes&(TerminalState&)>& block);

// Keeps one model per machine of one command set and registers its kinds with the simulator.
template <class M>
class TerminalModels {
 public:
  explicit TerminalModels(Simulator& simulator)
      : simulator_(simulator), models_(std::make_shared<std::map<std::uint8_t, M>>()) {}
  // Runs f on a machine's model under the simulator's lock.
  void with(std::uint8_t machine, const std::function<void(M&)>& f) {
    simulator_.withTerminal(machine, [&](TerminalState&) { f(models_->at(machine)); });
  }

 protected:
  void addModel(std::uint8_t machine, const char* kind, M model) {
    simulator_.addTerminal(machine, kind);
    simulator_.withTerminal(machine, [&](TerminalState&) { (*models_)[machine] = std::move(model); });
  }

  Simulator& simulator_;
  std::shared_ptr<std::map<std::uint8_t, M>> models_;
};

}  // namespace tessaly::sim::legacy
