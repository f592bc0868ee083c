#pragma once
// Conversions between automation values and byte records, the template scrambler and
// ConvertPassword, shared by the terminal controls.

#include <cstdint>
#include <span>

#include "tessaly/automation/variant.h"

namespace tessaly::components {

// The byte every component and the USB-disk enrollment file scramble templates with.
constexpr uint8_t kTemplateScrambleByte = 0x5A;

// Byte i becomes byte i XOR (i mod 256) XOR the fixed byte; applying it twice restores the bytes.
void scrambleTemplate(std::span<uint8_t> bytes);

// TQ710B and TQ710S pack 4 record bytes into each element; TQ706C and TRW830C make one element
// per record byte and fill only the first quarter of them.
enum class ArrayPacking { FourBytesPerElement, OneElementPerByte };

// The record from a variant holding a one-dimensional I4 array, directly or through a variant
// reference: the elements' bytes from the first element, as many as the record holds. Anything
// else (another type or rank, an empty array) leaves the record all zero; a short array fills
// what it has and leaves the rest zero.
void arrayToRecord(const automation::Variant& source, std::span<uint8_t> record);

// Clears `out` and gives it a new I4 array (lower bound 0) carrying the record.
void recordToArray(std::span<const uint8_t> record, ArrayPacking packing, automation::Variant& out);

// Caller-owned arrays: 4 bytes per element. 0, or 4 (ERR_INVALID_PARAM) when the array is absent
// or shorter than the block; nothing is read or written then.
int32_t callerArrayToBytes(automation::I4ArrayRef array, std::span<uint8_t> bytes);
int32_t bytesToCallerArray(std::span<const uint8_t> bytes, automation::I4ArrayRef array);

// ConvertPassword: for a length 0..15 dest = src + (length << 28) in 32 bits with wrap-around and
// the last-error code stays; any other length gives dest 0 and code 4.
void convertPassword(int32_t src, int32_t* dest, int32_t length, int32_t& lastError);

}  // namespace tessaly::components
