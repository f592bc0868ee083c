// Fuzz entry for the protocol engine over both carriers: the input is the script of the far
// terminal. Byte 0 picks the carrier and the transaction, the next bytes its arguments; each
// command the engine sends is answered by the next chunk of the input (a length byte, then
// that many bytes), so replies may be short, long, split over tries or plain noise.
#include <deque>

#include "links/wire/protocol.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tessaly;
using namespace tessaly::wire;

namespace {

class ScriptedTerminal : public Channel {
 public:
  ScriptedTerminal(fuzz::Input& input, ManualClock& clock) : input_(input), clock_(clock) {}
  bool send(const std::uint8_t*, std::size_t, std::uint32_t) override {
    const auto chunk = input_.bytes(input_.u8() * 4u + input_.u8() % 4u);
    inbound_.insert(inbound_.end(), chunk.begin(), chunk.end());
    return true;
  }
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t timeoutMs) override {
    std::size_t got = 0;
    while (got < n && !inbound_.empty()) {
      into[got++] = inbound_.front();
      inbound_.pop_front();
    }
    if (got < n) clock_.advance(timeoutMs);
    return got;
  }
  void discardInput() override { inbound_.clear(); }
  void pushUnasked() {
    const auto chunk = input_.rest();
    inbound_.insert(inbound_.end(), chunk.begin(), chunk.end());
  }

 private:
  fuzz::Input& input_;
  ManualClock& clock_;
  std::deque<std::uint8_t> inbound_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t selector = in.u8();
  ManualClock clock;
  ScriptedTerminal terminal(in, clock);
  Protocol protocol(terminal, clock, {(selector & 1) ? Carrier::Tcp : Carrier::Serial});
  protocol.setBaud(in.u8() % 2 ? 9600 : 38400);
  const uint8_t machine = in.u8();
  std::uint16_t result = 0;
  std::uint32_t value = in.u32();
  // Lengths stay small enough to run fast and large enough for several blocks.
  const std::uint32_t length = in.u16() % 12000;
  const int blockSize = static_cast<int>(in.u16() % 10002);
  std::vector<std::uint8_t> buffer(length + 1, 0xEE);
  switch ((selector >> 1) % 6) {
    case 0: protocol.command(machine, in.u8(), in.u32(), &result, &value, 1000); break;
    case 1: protocol.handshake(machine, in.u8(), in.u32(), &result, &value); break;
    case 2: protocol.readData(buffer.data(), length, machine, 0x40, in.u32(), &result, &value, 500, blockSize); break;
    case 3: protocol.writeData(buffer.data(), length, machine, 0x41, in.u32(), &result, &value, 500, blockSize); break;
    case 4:
      terminal.pushUnasked();
      for (int i = 0; i < 4; ++i) protocol.readOnline(machine, buffer.data(), std::max<std::uint32_t>(length, 1), 500, &result, &value);
      break;
    default: protocol.wakeUp(3); break;
  }
  return 0;
}
