#pragma once
// A terminal on an in-memory channel: every command packet it is sent is answered at once with a
// TCP ExecResult that carries the command's parameter plus one.

#include <cstdint>
#include <deque>
#include <vector>

#include "links/wire/channel.h"
#include "links/wire/frames.h"

namespace tessaly::testing {

class MemoryTerminal final : public wire::Channel {
 public:
  bool send(const std::uint8_t* bytes, std::size_t n, std::uint32_t) override {
    if (n != wire::kCommandPacketSize) return true;
    if (const auto packet = wire::CommandPacket::decode(bytes)) {
      commands.push_back(*packet);
      const auto reply = wire::ExecResult{packet->machine, 1, packet->param + 1}.encode();
      inbound_.insert(inbound_.end(), reply.begin(), reply.end());
    }
    return true;
  }
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t) override {
    std::size_t got = 0;
    for (; got < n && !inbound_.empty(); ++got) {
      into[got] = inbound_.front();
      inbound_.pop_front();
    }
    return got;
  }
  void discardInput() override { inbound_.clear(); }

  std::vector<wire::CommandPacket> commands;

 private:
  std::deque<std::uint8_t> inbound_;
};

}  // namespace tessaly::testing
