#pragma once
// The link a control calls for every terminal operation. The link libraries (serial and modem
// line, TCP) implement it; tests use a fake. Outcomes map onto the last-error codes the same way
// for every control.

#include <cstdint>
#include <span>
#include <string>

#include "tessaly/components/errors.h"

namespace tessaly::components {

struct SerialTarget {
  int32_t port = 1;
  bool useModem = false;
  std::string telNumber;  // handed over unchanged, never interpreted as a format
  int32_t waitDialSeconds = 0;
};

struct TcpTarget {
  std::string address;
  int32_t port = 0;
};

// One exchange: `exchanged` false when no valid answer came back (after the link's retries);
// `done` is the terminal's result word (false = refused); `value` its returned value.
struct LinkReply {
  bool exchanged = false;
  bool done = false;
  uint32_t value = 0;
};

class TerminalLink {
 public:
  virtual ~TerminalLink() = default;
  virtual bool isOpen() const = 0;
  virtual void close() = 0;
  virtual void setDeviceKind(int32_t kind) { (void)kind; }
  virtual LinkReply command(int32_t machine, uint8_t command, uint32_t param, uint32_t value, int timeoutMs) = 0;
  // Reads buffer.size() bytes in blocks of blockSize.
  virtual LinkReply readBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                              std::span<uint8_t> buffer, int timeoutMs, int blockSize) = 0;
  virtual LinkReply writeBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                               std::span<const uint8_t> data, int timeoutMs, int blockSize) = 0;
  virtual void wakeUp() = 0;
  // One pushed online record; false when none arrived in time.
  virtual bool readOnline(int32_t machine, std::span<uint8_t> record, int timeoutMs) = 0;
};

class SerialTerminalLink : public TerminalLink {
 public:
  virtual bool open(const SerialTarget& target) = 0;
};

class TcpTerminalLink : public TerminalLink {
 public:
  virtual bool open(const TcpTarget& target) = 0;
};

enum class CallKind { Command, Write, Read };

// Failed exchange: 2 for commands and writes, 3 for reads; refusal: 5; otherwise 0.
inline int32_t outcomeCode(CallKind kind, const LinkReply& r) {
  if (!r.exchanged) return kind == CallKind::Read ? ERR_READ_FAIL : ERR_WRITE_FAIL;
  if (!r.done) return ERR_NON_CARRYOUT;
  return ERR_SUCCESS;
}

}  // namespace tessaly::components
