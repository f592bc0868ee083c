/*
 * Carries pass times, group records, user pass times and door status between the caller's arrays
 * and the terminal. Record methods go through readAccess or writeAccess, which choose the block
 * size for the link in use, while the door methods send a plain command without a record.
 * Arguments are checked before any device call. The getters differ on failure: GetPassTime and
 * GetDoorStatus leave the caller's output alone, whereas the group and user getters overwrite it
 * with zeros.
 */
#include "components/tq706c/CTRW830CCtrl.h"

#include <array>

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

// Byte sizes on the wire; the caller's arrays need 7 elements for a pass time, 2 for a group's
// pass times and 3 for a group match. The 6 user bytes are a group byte followed by the same
// five-byte form a group uses.
constexpr size_t kPassTimeSize = 28, kGroupPassTimeSize = 5, kGroupMatchSize = 10, kUserPassTimeSize = 6;

// Groups are numbered 1 to 5 for callers.
bool validGroup(int32_t g) { return g >= 1 && g <= 5; }
bool holds(I4ArrayRef a, size_t elements) { return a.data && a.length >= elements; }

// Five bytes: the first element whole, then the low byte of the second.
void fiveBytesToArray(const uint8_t* b, I4ArrayRef a) {
  // Neither helper checks the array, so callers must have made sure of two elements with holds().
  // A first value with its top bit set comes out negative.
  a.data[0] = int32_t(readU32(b));
  a.data[1] = b[4];
}
void arrayToFiveBytes(I4ArrayRef a, uint8_t* b) {
  writeU32(b, uint32_t(a.data[0]));
  // Only the low byte is kept: 0x105 in the second element is sent as 0x05 and would read back as
  // 5.
  b[4] = uint8_t(a.data[1]);
}

}  // namespace

CTRW830CCtrl::CTRW830CCtrl() : CTRW830CCtrl(Options{}) {}

CTRW830CCtrl::CTRW830CCtrl(Options options) : Tq706cFamily(ControlKind::TRW830C, options, 3) { addMembers(); }

int32_t CTRW830CCtrl::OpenCommPort() {
  // No modem on these terminals: the serial open passes no number and no dial wait.
  SerialTarget t;
  t.port = frame_.properties().commPort();
  // The device kind is fixed at 3 here, so unlike CTQ706CCtrl the host passes no argument.
  return openLink(3, t);
}

bool CTRW830CCtrl::acceptsGetBackup(int32_t b) const { return b >= 0 && b <= 11; }

// Writing takes a second range, 20 to 31, that reading refuses; 12 to 19 are refused by both.
bool CTRW830CCtrl::acceptsSetBackup(int32_t b) const { return (b >= 0 && b <= 11) || (b >= 20 && b <= 31); }

// Narrows the range for items 19 to 22 and leaves the other items to the family's rule. For
// example, 2 passes for item 21 and 3 does not, while item 20 takes up to 255.
bool CTRW830CCtrl::deviceInfoInRange(int32_t info, int64_t v) const {
  switch (info) {
    case 19: case 20: case 22: return v >= 0 && v <= 255;
    case 21: return v >= 0 && v <= 2;
    default: return Tq706cFamily::deviceInfoInRange(info, v);
  }
}

// Access-control records travel in one block on the serial link and in the process block size
// over TCP; a closed link of either kind gives code 1.
int32_t CTRW830CCtrl::readAccess(int32_t machine, uint8_t command, uint32_t param, std::span<uint8_t> record) {
  // A serial transfer uses the record's own length, for instance 28 for a pass time, so it is
  // never split.
  const int block = serialSelected() ? int(record.size()) : links_.blockSize;
  return frame_.deviceCall([&] { return read(machine, command, param, 0, record, {9000, 9000}, block, kLater); });
}

int32_t CTRW830CCtrl::writeAccess(int32_t machine, uint8_t command, uint32_t param, std::span<const uint8_t> record) {
  const int block = serialSelected() ? int(record.size()) : links_.blockSize;
  return frame_.deviceCall([&] { return write(machine, command, param, 0, record, {9000, 9000}, block, kLater); });
}

int32_t CTRW830CCtrl::GetPassTime(int32_t machine, int32_t passTimeId, I4ArrayRef passTime) {
  // Seven elements, 28 / 4, must be there before the read, since the copy below fills them all.
  if (!holds(passTime, kPassTimeSize / 4)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kPassTimeSize> record{};
  if (!readAccess(machine, 0xD2, uint32_t(passTimeId), record)) return kFalse;
  bytesToCallerArray(record, passTime);
  return kTrue;
}

int32_t CTRW830CCtrl::SetPassTime(int32_t machine, int32_t passTimeId, I4ArrayRef passTime) {
  std::array<uint8_t, kPassTimeSize> record{};
  if (callerArrayToBytes(passTime, record) != ERR_SUCCESS) return withoutCall(ERR_INVALID_PARAM);
  // The pass time id is passed on without a range check here, in the getter as well.
  return writeAccess(machine, 0xD3, uint32_t(passTimeId), record);
}

int32_t CTRW830CCtrl::GetGroupPassTime(int32_t machine, int32_t groupId, I4ArrayRef passTimeId) {
  if (!validGroup(groupId) || !holds(passTimeId, 2)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kGroupPassTimeSize> record{};
  // The command takes a zero-based group: group 1 is sent as 0 and group 5 as 4. The setter shifts
  // the same way, so both address the same record.
  const int32_t ok = readAccess(machine, 0xD4, uint32_t(groupId - 1), record);
  // A failed read still hands out the zeroed record.
  if (!ok) record.fill(0);
  fiveBytesToArray(record.data(), passTimeId);
  return ok;
}

int32_t CTRW830CCtrl::SetGroupPassTime(int32_t machine, int32_t groupId, I4ArrayRef passTimeId) {
  if (!validGroup(groupId) || !holds(passTimeId, 2)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kGroupPassTimeSize> record{};
  arrayToFiveBytes(passTimeId, record.data());
  return writeAccess(machine, 0xD5, uint32_t(groupId - 1), record);
}

int32_t CTRW830CCtrl::GetGroupMatch(int32_t machine, I4ArrayRef groupMatch) {
  if (!holds(groupMatch, 3)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kGroupMatchSize> record{};
  const int32_t ok = readAccess(machine, 0xD6, 0, record);
  // Drops anything a failed read left in the record, so the caller gets three zeros rather than
  // partial data.
  if (!ok) record.fill(0);
  groupMatch.data[0] = int32_t(readU32(&record[0]));
  groupMatch.data[1] = int32_t(readU32(&record[4]));
  // The ten bytes split as 4 + 4 + 2, so the third element comes back between 0 and 65535.
  groupMatch.data[2] = readU16(&record[8]);
  return ok;
}

int32_t CTRW830CCtrl::SetGroupMatch(int32_t machine, I4ArrayRef groupMatch) {
  if (!holds(groupMatch, 3)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kGroupMatchSize> record{};
  writeU32(&record[0], uint32_t(groupMatch.data[0]));
  writeU32(&record[4], uint32_t(groupMatch.data[1]));
  // Only two bytes are left for the third element, so it cannot carry more than 16 bits.
  writeU16(&record[8], uint32_t(groupMatch.data[2]));
  return writeAccess(machine, 0xD7, 0, record);
}

int32_t CTRW830CCtrl::GetUserPassTime(int32_t machine, int32_t enroll, int32_t* groupId, I4ArrayRef passTimeId) {
  if (!holds(passTimeId, 2)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kUserPassTimeSize> record{};
  const int32_t ok = readAccess(machine, 0xD8, uint32_t(enroll), record);
  if (!ok) record.fill(0);
  // The group byte is handed out as stored, without the shift used for group commands. After a
  // failed read it is 0, which SetUserPassTime would refuse as a group. A null groupId is skipped,
  // but a too short array returns earlier with neither output written.
  if (groupId) *groupId = record[0];
  fiveBytesToArray(&record[1], passTimeId);
  return ok;
}

int32_t CTRW830CCtrl::SetUserPassTime(int32_t machine, int32_t enroll, int32_t groupId, I4ArrayRef passTimeId) {
  if (!validGroup(groupId) || !holds(passTimeId, 2)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kUserPassTimeSize> record{};
  // Stored one-based, in contrast to the groupId - 1 sent by the group commands; validGroup has
  // already limited it to 1 to 5, so the cast loses nothing.
  record[0] = uint8_t(groupId);
  arrayToFiveBytes(passTimeId, &record[1]);
  return writeAccess(machine, 0xD9, uint32_t(enroll), record);
}

int32_t CTRW830CCtrl::GetDoorStatus(int32_t machine, int32_t* value) {
  uint32_t v = 0;
  const int32_t ok =
      frame_.deviceCall([&] { return plain(machine, 0xD0, 0, 0, {6000, 6000}, kLater, CallKind::Read, &v); });
  // The answer goes through a local, so `value` changes only on success and may be null.
  if (ok && value) *value = int32_t(v);
  return ok;
}

int32_t CTRW830CCtrl::SetDoorStatus(int32_t machine, int32_t value) {
  return frame_.deviceCall(
      [&] { return plain(machine, 0xD1, uint32_t(value), 0, {6000, 6000}, kLater, CallKind::Command); });
}

void CTRW830CCtrl::addMembers() {
  // These numbers are this control's own and differ from the CTQ706CCtrl list, so a new member
  // needs a number unused both here and in the addMethod calls below.
  addSharedMembers({{"IsAllow", 3},           {"DeleteEnrollData", 4},  {"ReadSuperLogData", 5},
                    {"ReadAllSLogData", 6},   {"ReadGeneralLogData", 7}, {"ReadAllGLogData", 8},
                    {"EnableUser", 9},        {"EnableDevice", 10},     {"GetDeviceStatus", 11},
                    {"GetDeviceInfo", 12},    {"SetDeviceInfo", 13},    {"SetDeviceTime", 14},
                    {"PowerOnAllDevice", 15}, {"PowerOffDevice", 16},   {"ModifyPrivilege", 17},
                    {"GetEnrollData", 19},    {"SetEnrollData", 20},    {"GetDeviceTime", 21},
                    {"GetGeneralLogData", 22}, {"GetSuperLogData", 23}, {"GetAllSLogData", 24},
                    {"GetAllGLogData", 25},   {"ReadAllUserID", 27},    {"GetAllUserID", 28},
                    {"GetProductInfo", 29},   {"SetProductInfo", 30},   {"GetEnrollSpace", 31},
                    {"SetEnrollSpace", 32},   {"InitQuill", 33},        {"BenumbAllManager", 34},
                    {"GetAdjustInfo", 35},    {"SetAdjustInfo", 36},    {"CloseCommPort", 38}});
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  addMethod({37, "OpenCommPort", {}, [=, this](DispArgs&) { return boolean(OpenCommPort()); }});
  addMethod({40, "GetGroupPassTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetGroupPassTime(a.i4(0), a.i4(1), a.array(2))); }});
  addMethod({41, "SetGroupPassTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetGroupPassTime(a.i4(0), a.i4(1), a.array(2))); }});
  addMethod({42, "GetGroupMatch", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetGroupMatch(a.i4(0), a.array(1))); }});
  addMethod({43, "SetGroupMatch", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetGroupMatch(a.i4(0), a.array(1))); }});
  // P::I4Ref marks the group as an output, fetched with i4Out; the setter below takes it as a
  // plain P::I4 in the same position.
  addMethod({44, "GetUserPassTime", {P::I4, P::I4, P::I4Ref, P::I4Array}, [=, this](DispArgs& a) {
               return boolean(GetUserPassTime(a.i4(0), a.i4(1), a.i4Out(2), a.array(3)));
             }});
  addMethod({45, "SetUserPassTime", {P::I4, P::I4, P::I4, P::I4Array}, [=, this](DispArgs& a) {
               return boolean(SetUserPassTime(a.i4(0), a.i4(1), a.i4(2), a.array(3)));
             }});
  addMethod({46, "GetPassTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetPassTime(a.i4(0), a.i4(1), a.array(2))); }});
  addMethod({47, "SetPassTime", {P::I4, P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetPassTime(a.i4(0), a.i4(1), a.array(2))); }});
  addMethod({48, "SetDoorStatus", {P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetDoorStatus(a.i4(0), a.i4(1))); }});
  addMethod({49, "GetDoorStatus", {P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetDoorStatus(a.i4(0), a.i4Out(1))); }});
}

}  // namespace tessaly::components
