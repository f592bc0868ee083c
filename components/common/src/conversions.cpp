/*
 * Converts between the byte records of the terminals and the I4 arrays of the host, byte 0 of a
 * record being the low byte of element 0. An array held in a Variant may be missing or short and
 * is padded with zeros, while a caller's own array must be long enough or nothing is copied.
 * Scrambling a template and packing a password with its length are separate helpers.
 */
#include "tessaly/components/conversions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tessaly/components/errors.h"

namespace tessaly::components {

using automation::I4ArrayRef;
using automation::SafeArray;
using automation::Variant;

// XOR is its own inverse, so a second call over the same span restores the bytes. The mask depends
// on the position, so both calls must start at the same byte.
void scrambleTemplate(std::span<uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(bytes[i] ^ static_cast<uint8_t>(i & 0xFF) ^ kTemplateScrambleByte);
}

namespace {
void copyElements(std::span<const int32_t> elements, std::span<uint8_t> bytes) {
  // Elements carry little-endian bytes, element 0 first.
  const size_t n = std::min(bytes.size(), elements.size() * 4);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(elements[i / 4]) >> (8 * (i % 4)));
}
}  // namespace

void arrayToRecord(const Variant& source, std::span<uint8_t> record) {
  std::fill(record.begin(), record.end(), 0);
  const SafeArray* a = source.i4VectorOrNull();
  if (!a || a->elements.empty()) return;
  // The smaller of the declared bound and the stored elements keeps first() within the vector.
  const size_t count = std::min<size_t>(a->bounds[0].count, a->elements.size());
  copyElements(std::span(a->elements).first(count), record);
}

void recordToArray(std::span<const uint8_t> record, ArrayPacking packing, Variant& out) {
  out.clear();
  const size_t elements = packing == ArrayPacking::FourBytesPerElement ? (record.size() + 3) / 4 : record.size();
  std::vector<int32_t> values(elements, 0);
  for (size_t i = 0; i < record.size(); ++i)
    values[i / 4] = static_cast<int32_t>(static_cast<uint32_t>(values[i / 4]) |
                                         (static_cast<uint32_t>(record[i]) << (8 * (i % 4))));
  out = Variant::i4Array(std::move(values));
}

int32_t callerArrayToBytes(I4ArrayRef array, std::span<uint8_t> bytes) {
  if (!array.data || array.length * 4 < bytes.size()) return ERR_INVALID_PARAM;
  copyElements(array.span(), bytes);
  return ERR_SUCCESS;
}

int32_t bytesToCallerArray(std::span<const uint8_t> bytes, I4ArrayRef array) {
  if (!array.data || array.length * 4 < bytes.size()) return ERR_INVALID_PARAM;
  std::span<int32_t> out = array.span();
  const size_t whole = bytes.size() / 4;
  for (size_t e = 0; e < whole; ++e) {
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(bytes[e * 4 + b]) << (8 * b);
    out[e] = static_cast<int32_t>(v);
  }
  if (const size_t rest = bytes.size() % 4) {
    // A trailing partial element keeps its other bytes.
    uint32_t v = static_cast<uint32_t>(out[whole]);
    // With 6 bytes, element 1 takes the last two: 0x11223344 and the bytes AA BB give 0x1122BBAA.
    for (size_t b = 0; b < rest; ++b) {
      v &= ~(0xFFu << (8 * b));
      v |= static_cast<uint32_t>(bytes[whole * 4 + b]) << (8 * b);
    }
    out[whole] = static_cast<int32_t>(v);
  }
  return ERR_SUCCESS;
}

void convertPassword(int32_t src, int32_t* dest, int32_t length, int32_t& lastError) {
  // A negative length would be an undefined shift: it is refused like a length of 16 or more.
  if (length < 0 || length >= 16) {
    if (dest) *dest = 0;
    lastError = ERR_INVALID_PARAM;
    return;
  }
  // The length is added into the top four bits: 1234 with length 4 gives 0x400004D2. Unsigned
  // arithmetic lets lengths from 8 up reach the sign bit. Success leaves lastError alone.
  if (dest) *dest = static_cast<int32_t>(static_cast<uint32_t>(src) + (static_cast<uint32_t>(length) << 28));
}

}  // namespace tessaly::components
