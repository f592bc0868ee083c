// Fuzz entry for the reading of a modem's AT answers on the serial link: the input is what the
// modem sends, cut into the chunks the link reads (byte 0 bounds their size, as a slow or a
// fast line delivers them). Whatever comes, the kept text stays within its bound and a verdict,
// once reached, ends the reading.
#include <cstdlib>
#include <string_view>

#include "links/wire/modem_reply.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // The link reads at most 256 bytes at a time.
  const std::size_t most = std::size_t(in.u8()) + 1;
  wire::ModemReply reply;
  while (!in.empty()) {
    const auto chunk = in.bytes(std::size_t(in.u8()) % most + 1);
    const auto verdict =
        reply.add(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
    if (reply.text().size() > wire::ModemReply::kKept) std::abort();
    if (verdict != wire::ModemReply::Verdict::Waiting) break;
  }
  return 0;
}
