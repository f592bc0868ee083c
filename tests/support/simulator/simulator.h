#pragma once
// A terminal simulator that answers the wire protocol as the terminals do: over TCP on 127.0.0.1
// and over pseudo-terminals (several machine numbers may share one line, as on RS-485).
//
// Commands are looked up per terminal kind in a table: a later kind adds its commands with
// registerKind() or addCommand() and keeps its data in TerminalState.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::sim {

using Bytes = std::vector<std::uint8_t>;

struct Request {
  std::uint8_t machine = 0;
  std::uint8_t command = 0;
  std::uint32_t param = 0;
  std::uint16_t valueLow = 0;
  std::uint16_t blockIndex = 0xFFFF;
  std::uint16_t dataLength = 0;
  Bytes data;  // the block of a block write
  // The line or connection the command came on, numbered from 1 in the order they opened.
  int client = 0;
  bool isBlock() const { return blockIndex != 0xFFFF && dataLength > 0; }
};

struct Reply {
  std::uint8_t result = 1;  // 1 done, anything else refused
  std::uint32_t value = 0;
  Bytes data;               // a block read's data; sized to the request when shorter
};

// In-memory state of one simulated terminal. Later terminal kinds add what they keep.
struct TerminalState {
  std::uint8_t machine = 1;
  std::string kind;
  Bytes memory;
  std::map<std::string, Bytes> blobs;
  std::uint32_t lastBlockSize = 0;  // block size of the transfer in progress
  // What a read in progress hands out, made at its first block (see sliceMadeOnce).
  Bytes readJoined;
  std::uint8_t readCommand = 0;
  std::uint32_t readParam = 0;
  bool readJoinedValid = false;
};

// How a block exchange of a command carries its data.
enum class Direction { None, Read, Write };

using Handler = std::function<Reply(TerminalState&, const Request&)>;
struct CommandEntry {
  Direction direction = Direction::None;
  Handler handle;
};
using CommandTable = std::map<std::uint8_t, CommandEntry>;

// Commands of the built-in kind "store": a byte memory read and written block by block.
namespace store {
inline constexpr std::uint8_t kEcho = 0x01;    // value = param + valueLow
inline constexpr std::uint8_t kRead = 0x02;    // blocks from memory[param + index * blockSize]
inline constexpr std::uint8_t kWrite = 0x03;   // blocks into memory at the same place
inline constexpr std::uint8_t kRefuse = 0x04;  // always refused
CommandTable table();
}  // namespace store

enum class FaultKind {
  LoseAck,        // the command is lost: no acknowledgement, no result (serial); no reply (TCP)
  LateResult,     // the result comes after delayMs
  BadSum,         // the ExecResult's sum is off by one
  BadDataSum,     // the DataPacket's sum is off by one (serial block read)
  WrongMachine,   // the ExecResult names another machine
  Refuse,         // result 0, no data (over TCP a block read's reply keeps its length, zero-filled)
  BareRefuse,     // TCP: result 0 and only the 10-byte ExecResult, even for a block read
  SplitReply,     // TCP: the reply goes out in small segments
  CloseMidReply,  // TCP: half the reply, then the connection is closed
};

struct Fault {
  FaultKind kind;
  int times = 1;
  std::uint32_t delayMs = 0;
  std::optional<std::uint8_t> command = std::nullopt;  // only commands with this code; any when empty
};

struct FrameRecord {
  bool fromPc = true;
  bool tcp = false;
  Bytes bytes;
};

class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void registerKind(const std::string& kind, CommandTable table);
  void addCommand(const std::string& kind, std::uint8_t code, CommandEntry entry);
  void addTerminal(std::uint8_t machine, const std::string& kind = "store");
  // Runs f on a terminal's state under the simulator's lock.
  void withTerminal(std::uint8_t machine, const std::function<void(TerminalState&)>& f);

  void addFault(Fault fault);
  void clearFaults();

  std::vector<FrameRecord> transcript() const;
  std::vector<Request> requests() const;  // commands addressed to a terminal here
  int wakeUps() const;
  void clearTranscript();
  // Exchanges of one terminal that overlapped: a command arriving on one line or connection
  // while another's exchange was still open (its reply not yet sent), or in the middle of
  // another's block transfer.
  int overlaps() const;
  // Operations of several exchanges that another client came between: from a client's command
  // `opens` to its next command `closes`, a command of another client to the same terminal
  // breaks the operation. Each broken operation counts once.
  int brokenOperations(std::uint8_t opens, std::uint8_t closes) const;

  // Listens on 127.0.0.1 on a free port and returns it.
  std::uint16_t startTcp();
  // Opens a pseudo-terminal and returns the device path the link opens. With paceBaud the
  // simulator sends no faster than the line would (10 bits a byte).
  std::string startPty(std::uint32_t paceBaud = 0);
  // Serves the serial form on fd until stop is set, or, with endOnHangUp, the far side closes.
  void serveSerial(int fd, const std::atomic<bool>& stop, std::uint32_t paceBaud, bool endOnHangUp);
  // A record that the terminal pushes on its own, to every line and connection.
  void pushRecord(std::uint8_t machine, const Bytes& data);
  void stop();

  struct Line;

 private:
  void serveTcp(int fd);
  std::optional<Fault> takeFault(std::uint8_t command);
  bool execute(const Request& request, Reply& reply, Direction& direction);
  void record(bool fromPc, bool tcp, const std::uint8_t* bytes, std::size_t n);
  bool knows(std::uint8_t machine) const;
  void noteRequest(const Request& request);
  void beginExchange(const void* line, const Request& request);
  void endExchange(const void* line, std::uint8_t machine);
  struct ExchangeScope;

  mutable std::mutex mutex_;
  std::map<std::string, CommandTable> kinds_;
  std::map<std::uint8_t, TerminalState> terminals_;
  std::vector<Fault> faults_;
  std::vector<FrameRecord> transcript_;
  std::vector<Request> requests_;
  int wakeUps_ = 0;
  std::map<std::uint8_t, const void*> busyLine_, lastLine_;
  int overlaps_ = 0;
  std::atomic<int> clients_{0};

  std::atomic<bool> stopping_{false};
  std::mutex linesMutex_;
  std::vector<std::shared_ptr<Line>> lines_;
  std::vector<std::thread> threads_;
  std::vector<int> fds_;
};

}  // namespace tessaly::sim
