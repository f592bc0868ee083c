#pragma once
// The link-call side of TQ710B, TQ706C and TRW830C: the process-wide state of one control file
// (one serial and one TCP link, their open flags, the block size and the device kind) and the
// terminal-link adapters the controls call through.

#include <cstdint>
#include <span>

#include "links/legacy/legacy_libraries.h"
#include "tessaly/components/link.h"

namespace tessaly::legacylinks {

struct LinkState {
  SerialLibrary serial;
  NetLibrary net;
  bool serialOpen = false;  // set when OpenComm succeeded, cleared before every open and by every close
  bool tcpOpen = false;
  int blockSize = 1000;     // the block size of most block transfers
  int deviceKind = 0;
};

// The state of this control file in this process: each control library links this code in
// privately, so TQ710B and TQ706C each have their own.
LinkState& processLinkState();

class SerialLink final : public components::SerialTerminalLink {
 public:
  explicit SerialLink(LinkState& state = processLinkState()) : s_(state) {}
  bool open(const components::SerialTarget& target) override;
  bool isOpen() const override { return s_.serialOpen; }
  void close() override;
  void setDeviceKind(int32_t kind) override;
  components::LinkReply command(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                int timeoutMs) override;
  components::LinkReply readBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                  std::span<uint8_t> buffer, int timeoutMs, int blockSize) override;
  components::LinkReply writeBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                   std::span<const uint8_t> data, int timeoutMs, int blockSize) override;
  void wakeUp() override;
  bool readOnline(int32_t machine, std::span<uint8_t> record, int timeoutMs) override;
  LinkState& state() { return s_; }

 private:
  LinkState& s_;
};

class TcpLink final : public components::TcpTerminalLink {
 public:
  explicit TcpLink(LinkState& state = processLinkState()) : s_(state) {}
  bool open(const components::TcpTarget& target) override;
  bool isOpen() const override { return s_.tcpOpen; }
  void close() override;
  void setDeviceKind(int32_t kind) override;
  components::LinkReply command(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                int timeoutMs) override;
  components::LinkReply readBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                  std::span<uint8_t> buffer, int timeoutMs, int blockSize) override;
  components::LinkReply writeBlock(int32_t machine, uint8_t command, uint32_t param, uint32_t value,
                                   std::span<const uint8_t> data, int timeoutMs, int blockSize) override;
  void wakeUp() override;
  bool readOnline(int32_t machine, std::span<uint8_t> record, int timeoutMs) override;
  LinkState& state() { return s_; }

 private:
  LinkState& s_;
};

}  // namespace tessaly::legacylinks
