#pragma once
// The terminals' USB-disk log files: a header line, then one log a line as decimal numbers,
// stored plain or scrambled as a whole. Each line becomes a 20-byte log record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::usbdisk {

// Scrambled files hold each byte complemented and combined with this byte by exclusive or.
constexpr uint8_t kLogScrambleByte = 0x37;

enum class LogFileKind { Management, Attendance };

constexpr size_t kLogRecordBytes = 20;
constexpr size_t kNumbersPerLine = 16;

// A plain file has "n" or "o" (either case) at byte 4.
bool isPlainLogText(std::span<const uint8_t> text);
// Scrambling is its own inverse.
void scrambleLogText(std::span<uint8_t> text);
// The header's keyword: "senno" (management) or "mchn" (attendance) within bytes 4..18 lower-cased.
bool headerFits(std::span<const uint8_t> plainText, LogFileKind kind);
// Number of CR LF pairs.
size_t countLines(std::span<const uint8_t> plainText);
// The numbers of one line: up to 16, missing ones 0, each wrapping in 32 bits.
std::array<uint32_t, kNumbersPerLine> lineNumbers(std::span<const uint8_t> line);
// The record of one line.
std::array<uint8_t, kLogRecordBytes> lineRecord(std::span<const uint8_t> line, LogFileKind kind);

// The log lines of a plain text, from its first CR LF on, each up to the next CR LF or the end
// of the text, into `records` (at most records.size() / 20 of them). Returns the records made.
size_t parseLogLines(std::span<const uint8_t> plainText, LogFileKind kind, std::span<uint8_t> records);

}  // namespace tessaly::usbdisk
