// Fuzz entry for the record decoders of the terminal controls and the record buffer's walk:
// every record layout decoded from the input, then the input loaded as a read's records with a
// count and record size the input chooses and walked to its end.
#include "tessaly/components/dot_matrix.h"
#include "tessaly/components/record_buffer.h"
#include "tessaly/components/records.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tessaly;
using namespace tessaly::components;

namespace {

template <size_t N>
std::span<const uint8_t, N> block(const std::vector<uint8_t>& bytes) {
  return std::span<const uint8_t, N>(bytes.data(), N);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t choice = in.u8();
  const int32_t count = static_cast<int32_t>(in.u32());
  std::vector<uint8_t> bytes = in.rest();
  std::vector<uint8_t> padded = bytes;
  padded.resize(std::max<size_t>(padded.size(), 256), 0);

  (void)GLogRecord8::decode(block<GLogRecord8::kSize>(padded));
  (void)SLogRecord16::decode(block<SLogRecord16::kSize>(padded));
  (void)LogRecord16::decode(block<LogRecord16::kSize>(padded));
  (void)LogRecord20::decode(block<LogRecord20::kSize>(padded));
  (void)UserIdRecord::decode(padded, EnrollForm::Wide);
  (void)UserIdRecord::decode(padded, EnrollForm::Narrow);
  (void)ProductBlock::decode(block<ProductBlock::kSize>(padded));
  (void)ProductBlock160::productText(block<ProductBlock160::kSize>(padded));
  (void)ProductBlock160::serialText(block<ProductBlock160::kSize>(padded));
  (void)device_time_block::decode(block<device_time_block::kSize>(padded));
  (void)device_time_block::decodeShort(block<device_time_block::kShortSize>(padded));
  (void)decodeLogDateWord(readU32(padded.data()));
  for (auto layout : {UserNameLayout::Tq710bWrite, UserNameLayout::Tq710bRead, UserNameLayout::Kind1,
                      UserNameLayout::Type2Write, UserNameLayout::Type2Read}) {
    (void)user_name_block::nameRecord(layout, bytes);
    (void)user_name_block::build(layout, count, bytes, choice);
  }
  std::string text;
  for (int type = 0; type <= 5; ++type) {
    (void)DotMatrixText::reverse(type, bytes, text);
    (void)DotMatrixText::reverseUtf8(type, bytes, text);
  }

  // The walk: a count from the terminal that may disagree with the bytes that came.
  static constexpr size_t kSizes[] = {6, 8, 16, 20, 170, 1836};
  const size_t recordSize = kSizes[choice % 6];
  const auto kind = static_cast<RecordKind>((choice >> 3) % 4);
  RecordBuffer buffer;
  buffer.startRead(kind);
  const auto want = RecordBuffer::sizeFor(std::min<int64_t>(count, 100000), recordSize, 0);
  if (!want || buffer.allocate(kind, static_cast<int64_t>(*want)) != 0) return 0;
  const size_t received = std::min(bytes.size(), buffer.data().size());
  std::copy_n(bytes.begin(), received, buffer.data().begin());
  buffer.loaded(kind, count, recordSize, received);
  int32_t code = 0;
  const bool skipSome = choice & 0x80;
  while (auto record = buffer.next(kind, code, skipSome ? [](std::span<const uint8_t> r) { return r[0] & 1; }
                                                     : std::function<bool(std::span<const uint8_t>)>())) {
    if (record->size() != recordSize) __builtin_trap();
  }
  return 0;
}
