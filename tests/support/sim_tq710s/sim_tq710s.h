#pragma once
// The TQ710S command set for the terminal simulator. A terminal added with the kind "TQ710S"
// keeps its logs, enrollments, names, clock, settings and tables in TerminalState::blobs under
// the keys below, so tests read and seed them through Simulator::withTerminal.

#include <cstdint>
#include <string>

#include "tests/support/simulator/simulator.h"

namespace tessaly::sim::tq710s {

inline constexpr char kKind[] = "TQ710S";

// Registers the command set under kKind.
void install(Simulator& simulator);

// Blob keys.
inline constexpr char kGeneralLogs[] = "glog";      // 20-byte attendance logs, oldest first
inline constexpr char kSuperLogs[] = "slog";        // 20-byte management logs
inline constexpr char kGeneralMark[] = "glog.mark"; // u32: logs already marked read
inline constexpr char kSuperMark[] = "slog.mark";
inline constexpr char kRange[] = "glog.range";      // logs chosen by the last range write
inline constexpr char kClock[] = "clock";           // 8-byte DeviceTimeBlock
inline constexpr char kSettings[] = "info";         // 13 u32 settings (index 0 unused)
inline constexpr char kProduct[] = "product";       // 196 bytes
inline constexpr char kBells[] = "bell";            // 704 bytes
inline constexpr char kLocks[] = "lock";            // 76 bytes
inline constexpr char kAdjust[] = "adjust";         // 16 bytes
inline constexpr char kEnabled[] = "enabled";       // 1 byte: the terminal takes punches
inline constexpr char kOnline[] = "online";         // 1 byte: the online stream runs
inline constexpr char kPoweredOff[] = "off";        // 1 byte
inline constexpr char kInitSteps[] = "init";        // the InitQuill parameters received in order

// Enrollments: "enroll:<number>:<backup>" = enable byte, privilege byte, then the plain
// template (1836 bytes) or the 16-byte password/card block.
std::string enrollKey(std::uint32_t enrollNumber, int backupNumber);
// Names: "name:<number>" = the 170-byte type-2 name record.
std::string nameKey(std::uint32_t enrollNumber);

void addLog(TerminalState& t, bool management, const Bytes& record20);
void putEnrollment(TerminalState& t, std::uint32_t enrollNumber, int backupNumber, const Bytes& data,
                   std::uint8_t enable = 1, std::uint8_t privilege = 0);

}  // namespace tessaly::sim::tq710s
