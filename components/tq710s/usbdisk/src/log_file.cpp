/*
 * Turns the text of a log file into 20-byte records. isPlainLogText tells whether scrambleLogText
 * must run first, since the other functions expect plain text, and headerFits checks for the
 * wanted kind. parseLogLines then cuts the lines and lineRecord packs their numbers. countLines is
 * never below the number of records made, so it can size the buffer.
 */
#include "tessaly/usbdisk/log_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaly::usbdisk {

namespace {
uint8_t lower(uint8_t c) { return static_cast<uint8_t>(std::tolower(c)); }

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Position of the next CR LF at or after `from`, or text.size().
size_t findLineEnd(std::span<const uint8_t> text, size_t from) {
  for (size_t i = from; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') return i;
  return text.size();
}
}  // namespace

bool isPlainLogText(std::span<const uint8_t> text) {
  if (text.size() <= 4) return false;
  const uint8_t c = lower(text[4]);
  return c == 'n' || c == 'o';
}

void scrambleLogText(std::span<uint8_t> text) {
  // For example 0x41 becomes 0x89, and 0x89 becomes 0x41 again.
  for (auto& b : text) b = static_cast<uint8_t>(~(b ^ kLogScrambleByte));
}

bool headerFits(std::span<const uint8_t> plainText, LogFileKind kind) {
  const std::string_view keyword = kind == LogFileKind::Management ? "senno" : "mchn";
  std::string head;
  for (size_t i = 4; i < 19 && i < plainText.size(); ++i) head.push_back(static_cast<char>(lower(plainText[i])));
  return head.find(keyword) != std::string::npos;
}

size_t countLines(std::span<const uint8_t> plainText) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < plainText.size(); ++i)
    if (plainText[i] == '\r' && plainText[i + 1] == '\n') ++n;
  return n;
}

std::array<uint32_t, kNumbersPerLine> lineNumbers(std::span<const uint8_t> line) {
  std::array<uint32_t, kNumbersPerLine> n{};
  size_t count = 0;
  for (size_t i = 0; i < line.size() && count < kNumbersPerLine;) {
    // Any other character merely separates numbers: "08:30" gives 8 and 30, and "-5" gives 5.
    if (!std::isdigit(line[i])) {
      ++i;
      continue;
    }
    uint32_t v = 0;  // a number too long for its field wraps, as unsigned arithmetic does
    for (; i < line.size() && std::isdigit(line[i]); ++i) v = v * 10u + static_cast<uint32_t>(line[i] - '0');
    n[count++] = v;
  }
  return n;
}

std::array<uint8_t, kLogRecordBytes> lineRecord(std::span<const uint8_t> line, LogFileKind kind) {
  const auto n = lineNumbers(line);
  std::array<uint8_t, kLogRecordBytes> r{};
  r[0] = 1;
  r[1] = static_cast<uint8_t>(n[3]);
  r[3] = static_cast<uint8_t>(n[10]);
  if (kind == LogFileKind::Management) {
    r[7] = static_cast<uint8_t>(n[4]);
    put32(&r[8], n[1]);
    put32(&r[12], n[2]);
  } else {
    r[2] = static_cast<uint8_t>(n[4]);
    put32(&r[8], n[2]);
  }
  // Numbers 5 to 9 fill 32 bits in widths of 12, 4, 5, 5 and 6; the masks keep a large number out
  // of its neighbour's bits. 2024, 5, 17, 8 and 30 give 0x791157E8, stored low byte first.
  const uint32_t word = (n[5] & 0xFFFu) | ((n[6] & 0xFu) << 12) | ((n[7] & 0x1Fu) << 16) | ((n[8] & 0x1Fu) << 21) |
                        ((n[9] & 0x3Fu) << 26);
  put32(&r[16], word);
  return r;
}

size_t parseLogLines(std::span<const uint8_t> plainText, LogFileKind kind, std::span<uint8_t> records) {
  const size_t capacity = records.size() / kLogRecordBytes;
  size_t made = 0;
  size_t at = findLineEnd(plainText, 0);
  if (at >= plainText.size()) return 0;  // the header alone
  at += 2;
  while (made < capacity && at < plainText.size()) {
    const size_t end = findLineEnd(plainText, at);
    const auto record = lineRecord(plainText.subspan(at, end - at), kind);
    std::memcpy(records.data() + made * kLogRecordBytes, record.data(), kLogRecordBytes);
    ++made;
    // Steps over the CR LF. A text ending in CR LF leaves `at` at its size and adds no record,
    // while an empty line in between gives a record with only byte 0 set.
    at = end + 2;
  }
  return made;
}

}  // namespace tessaly::usbdisk
