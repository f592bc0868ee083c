/*
 * Moves the bell table, the door-lock block and the users' name records between a caller's I4
 * array and the terminal, on top of the shared family members. Each getter checks the array's room
 * first, reads into a zeroed local buffer and copies that out only after the device call
 * succeeded, so a failed read leaves the caller's array as it was. Each setter turns the array
 * into bytes before any device call and gives up with ERR_INVALID_PARAM if that conversion fails.
 * The constructor registers the methods by name and number, and their results reach the host as
 * booleans.
 */
#include "components/tq706c/CTQ706CCtrl.h"

#include <array>
#include <vector>

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {
// Sizes in bytes, while callers count I4 elements: 704 bytes need 176 elements and 76 bytes need
// 19.
constexpr int kBellTableSize = 704;
constexpr int kLockBlockSize = 76;
// The 170 bytes of a type-2 record do not divide by four, so its array needs 43 elements: 42 hold
// only 168 bytes.
constexpr size_t kType1Record = 216, kType2Record = 170;
}  // namespace

CTQ706CCtrl::CTQ706CCtrl() : CTQ706CCtrl(Options{}) {}

CTQ706CCtrl::CTQ706CCtrl(Options options) : Tq706cFamily(ControlKind::TQ706C, options, 0) { addMembers(); }

// The caller picks the device kind on each open; the serial settings come from the control's
// current properties.
int32_t CTQ706CCtrl::OpenCommPort(int32_t devKind) { return openLink(devKind, frame_.properties().serialTarget()); }

int32_t CTQ706CCtrl::GetBellTime(int32_t machine, I4ArrayRef bellInfo) {
  // A table too short for the whole block is refused before anything is sent.
  if (!bellInfo.data || bellInfo.length * 4 < size_t(kBellTableSize)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kBellTableSize> table{};
  // The block size passed equals the table size, so all 704 bytes travel as one block.
  if (!frame_.deviceCall([&] { return read(machine, 0xC4, 0, 0, table, {9000, 9000}, kBellTableSize, kOlder); }))
    return kFalse;
  bytesToCallerArray(table, bellInfo);
  return kTrue;
}

int32_t CTQ706CCtrl::SetBellTime(int32_t machine, I4ArrayRef bellInfo) {
  std::array<uint8_t, kBellTableSize> table{};
  if (callerArrayToBytes(bellInfo, table) != ERR_SUCCESS) return withoutCall(ERR_INVALID_PARAM);
  return frame_.deviceCall([&] { return write(machine, 0xC5, 0, 0, table, {9000, 9000}, kBellTableSize, kOlder); });
}

int32_t CTQ706CCtrl::GetLockCtrlTime(int32_t machine, I4ArrayRef lockCtrlTime) {
  if (!lockCtrlTime.data || lockCtrlTime.length * 4 < size_t(kLockBlockSize)) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, kLockBlockSize> block{};
  if (!readRecord(machine, 0xC8, kLockBlockSize, block)) return kFalse;
  bytesToCallerArray(block, lockCtrlTime);
  return kTrue;
}

int32_t CTQ706CCtrl::SetLockCtrlTime(int32_t machine, I4ArrayRef lockCtrlTime) {
  std::array<uint8_t, kLockBlockSize> block{};
  if (callerArrayToBytes(lockCtrlTime, block) != ERR_SUCCESS) return withoutCall(ERR_INVALID_PARAM);
  return writeRecord(machine, 0xC9, block);
}

int32_t CTQ706CCtrl::GetUserName(int32_t nameKind, int32_t machine, int32_t enroll, int32_t backup,
                                 I4ArrayRef userName) {
  // Only the value 1 selects the type-1 layout; every other value, zero and negatives included, is
  // handled as type 2.
  const bool kind1 = nameKind == 1;
  // Type 2 has separate layouts for reading and writing; SetUserName uses Type2Write, so the two
  // must not be swapped.
  const UserNameLayout layout = kind1 ? UserNameLayout::Kind1 : UserNameLayout::Type2Read;
  const size_t recordSize = kind1 ? kType1Record : kType2Record;
  // The room is checked against the bare name record, not the larger block that travels, because
  // only the record is handed out.
  if (!userName.data || userName.length * 4 < recordSize) return withoutCall(ERR_INVALID_PARAM);
  std::vector<uint8_t> block(user_name_block::sizeOf(layout), 0);
  if (!frame_.deviceCall([&] {
        return read(machine, 0xCA, uint32_t(enroll), uint32_t(backup), block, {9000, 9000}, int(block.size()),
                    kOlder);
      }))
    return kFalse;
  // Cuts the record out of the surrounding block and limits it to 216 or 170 bytes, the length
  // checked above.
  bytesToCallerArray(user_name_block::nameRecord(layout, block).first(recordSize), userName);
  return kTrue;
}

int32_t CTQ706CCtrl::SetUserName(int32_t nameKind, int32_t machine, int32_t enroll, int32_t backup,
                                 I4ArrayRef userName) {
  const bool kind1 = nameKind == 1;
  // Sized before the conversion because the record's length tells callerArrayToBytes how much to
  // take from the array.
  std::vector<uint8_t> record(kind1 ? kType1Record : kType2Record, 0);
  if (callerArrayToBytes(userName, record) != ERR_SUCCESS) return withoutCall(ERR_INVALID_PARAM);
  // The enroll number goes into the block itself as well as into the command's parameters below.
  const auto block = kind1 ? user_name_block::build(UserNameLayout::Kind1, enroll, record, 1)
                           : user_name_block::build(UserNameLayout::Type2Write, enroll, record, 0);
  return frame_.deviceCall([&] {
    return write(machine, 0xCB, uint32_t(enroll), uint32_t(backup), block, {9000, 9000}, int(block.size()), kOlder);
  });
}

void CTQ706CCtrl::addMembers() {
  // The numbers belong to this control alone: IsAllow is 6 here and 3 in CTRW830CCtrl, so the
  // lists cannot be exchanged. The gaps at 38, 39, 42, 43, 44, 47 and 48 are filled by the
  // addMethod calls below.
  addSharedMembers({{"IsAllow", 6},           {"DeleteEnrollData", 7},  {"ReadSuperLogData", 8},
                    {"ReadAllSLogData", 9},   {"ReadGeneralLogData", 10}, {"ReadAllGLogData", 11},
                    {"EnableUser", 12},       {"EnableDevice", 13},     {"GetDeviceStatus", 14},
                    {"GetDeviceInfo", 15},    {"SetDeviceInfo", 16},    {"SetDeviceTime", 17},
                    {"PowerOnAllDevice", 18}, {"PowerOffDevice", 19},   {"ModifyPrivilege", 20},
                    {"GetEnrollData", 22},    {"SetEnrollData", 23},    {"GetDeviceTime", 24},
                    {"GetGeneralLogData", 25}, {"GetSuperLogData", 26}, {"GetAllSLogData", 27},
                    {"GetAllGLogData", 28},   {"ReadAllUserID", 30},    {"GetAllUserID", 31},
                    {"GetProductInfo", 32},   {"SetProductInfo", 33},   {"GetEnrollSpace", 34},
                    {"SetEnrollSpace", 35},   {"InitQuill", 36},        {"BenumbAllManager", 37},
                    {"GetAdjustInfo", 40},    {"SetAdjustInfo", 41},    {"CloseCommPort", 45}});
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  // The lambdas outlive this function, so they copy the local helper `boolean` and keep `this`;
  // argument indexes follow the order of the declared parameter types.
  addMethod({44, "OpenCommPort", {P::I4}, [=, this](DispArgs& a) { return boolean(OpenCommPort(a.i4(0))); }});
  addMethod({38, "GetBellTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetBellTime(a.i4(0), a.array(1))); }});
  addMethod({39, "SetBellTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetBellTime(a.i4(0), a.array(1))); }});
  addMethod({42, "GetLockCtrlTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(GetLockCtrlTime(a.i4(0), a.array(1))); }});
  addMethod({43, "SetLockCtrlTime", {P::I4, P::I4Array},
             [=, this](DispArgs& a) { return boolean(SetLockCtrlTime(a.i4(0), a.array(1))); }});
  addMethod({47, "GetUserName", {P::I4, P::I4, P::I4, P::I4, P::I4Array}, [=, this](DispArgs& a) {
               return boolean(GetUserName(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.array(4)));
             }});
  addMethod({48, "SetUserName", {P::I4, P::I4, P::I4, P::I4, P::I4Array}, [=, this](DispArgs& a) {
               return boolean(SetUserName(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.array(4)));
             }});
}

}  // namespace tessaly::components
