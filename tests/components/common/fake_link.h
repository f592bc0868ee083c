/*
 * Stands in for the serial and TCP links of a terminal, so that tests need no device. The serial
 * fake notes the calls made on it and answers them with a reply set by the test. The TCP fake
 * holds a serial fake and forwards to it, so both are scripted and inspected through the same
 * members.
 */
#pragma once
#include <string>
#include <vector>

#include "tessaly/components/link.h"

// A link that answers from a script and records every call.
class FakeLink : public tessaly::components::SerialTerminalLink {
 public:
  // length is the buffer or data size of a block call and stays 0 for the others.
  struct Call {
    std::string op;
    uint8_t command = 0;
    uint32_t param = 0, value = 0;
    size_t length = 0;
  };
  // Tests may set this directly instead of calling open. The calls below do not check it, so
  // refusing a closed link is up to the caller.
  bool open_ = false;
  // Used for every call until the test assigns another.
  tessaly::components::LinkReply reply{true, true, 0};
  std::vector<uint8_t> readData;  // copied into read buffers
  std::vector<Call> calls;
  // Affects command alone; block reads and writes still return the reply.
  bool throwOnCall = false;

  bool open(const tessaly::components::SerialTarget&) override { return open_ = true; }
  bool isOpen() const override { return open_; }
  void close() override { open_ = false; }
  tessaly::components::LinkReply command(int32_t, uint8_t cmd, uint32_t param, uint32_t value, int) override {
    // Recorded before the throw, so a call that throws is counted too. Terminal number and timeout
    // are not kept.
    calls.push_back({"command", cmd, param, value, 0});
    if (throwOnCall) throw std::runtime_error("line dropped");
    return reply;
  }
  tessaly::components::LinkReply readBlock(int32_t, uint8_t cmd, uint32_t param, uint32_t value,
                                           std::span<uint8_t> buffer, int, int) override {
    calls.push_back({"read", cmd, param, value, buffer.size()});
    // Copies up to the shorter of the two lengths and leaves the rest of the buffer as it was,
    // even when reply reports a failure.
    for (size_t i = 0; i < buffer.size() && i < readData.size(); ++i) buffer[i] = readData[i];
    return reply;
  }
  tessaly::components::LinkReply writeBlock(int32_t, uint8_t cmd, uint32_t param, uint32_t value,
                                            std::span<const uint8_t> data, int, int) override {
    // Keeps the length but not the bytes.
    calls.push_back({"write", cmd, param, value, data.size()});
    return reply;
  }
  void wakeUp() override { calls.push_back({"wake"}); }
  // Reports failure without touching the buffer or recording a call.
  bool readOnline(int32_t, std::span<uint8_t>, int) override { return false; }
};

// Forwards to inner, because the TCP interface is a separate base class. Tests set inner.open_ and
// inner.reply, and read inner.calls.
class FakeTcpLink : public tessaly::components::TcpTerminalLink {
 public:
  FakeLink inner;
  bool open(const tessaly::components::TcpTarget&) override { return inner.open_ = true; }
  bool isOpen() const override { return inner.isOpen(); }
  void close() override { inner.close(); }
  tessaly::components::LinkReply command(int32_t m, uint8_t c, uint32_t p, uint32_t v, int t) override {
    return inner.command(m, c, p, v, t);
  }
  tessaly::components::LinkReply readBlock(int32_t m, uint8_t c, uint32_t p, uint32_t v, std::span<uint8_t> b,
                                           int t, int s) override {
    return inner.readBlock(m, c, p, v, b, t, s);
  }
  tessaly::components::LinkReply writeBlock(int32_t m, uint8_t c, uint32_t p, uint32_t v,
                                            std::span<const uint8_t> d, int t, int s) override {
    return inner.writeBlock(m, c, p, v, d, t, s);
  }
  void wakeUp() override { inner.wakeUp(); }
  bool readOnline(int32_t m, std::span<uint8_t> r, int t) override { return inner.readOnline(m, r, t); }
};
