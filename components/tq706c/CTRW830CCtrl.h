/*
 * Adapts the shared family control to this terminal in two ways: public methods add the
 * access-control commands, and the protected overrides replace the family's limits on backup
 * numbers and device info items. Both constructors lead to the same registration of members, and
 * the private transfer pair serves every method that moves a record.
 */
#pragma once
// The TRW830C access-control terminal control: the TQ706C family members at device kind 3 and
// no modem, plus doors, pass times, groups and the users' pass times. Its records are passed
// through byte for byte.

#include "components/tq706c/tq706c_family.h"

namespace tessaly::components {

class CTRW830CCtrl : public Tq706cFamily {
 public:
  CTRW830CCtrl();
  explicit CTRW830CCtrl(Options options);

  int32_t OpenCommPort();

  int32_t GetPassTime(int32_t machine, int32_t passTimeId, automation::I4ArrayRef passTime);
  int32_t SetPassTime(int32_t machine, int32_t passTimeId, automation::I4ArrayRef passTime);
  int32_t GetGroupPassTime(int32_t machine, int32_t groupId, automation::I4ArrayRef passTimeId);
  int32_t SetGroupPassTime(int32_t machine, int32_t groupId, automation::I4ArrayRef passTimeId);
  int32_t GetGroupMatch(int32_t machine, automation::I4ArrayRef groupMatch);
  int32_t SetGroupMatch(int32_t machine, automation::I4ArrayRef groupMatch);
  int32_t GetUserPassTime(int32_t machine, int32_t enroll, int32_t* groupId, automation::I4ArrayRef passTimeId);
  int32_t SetUserPassTime(int32_t machine, int32_t enroll, int32_t groupId, automation::I4ArrayRef passTimeId);
  int32_t GetDoorStatus(int32_t machine, int32_t* value);
  int32_t SetDoorStatus(int32_t machine, int32_t value);

 protected:
  bool acceptsGetBackup(int32_t backup) const override;
  bool acceptsSetBackup(int32_t backup) const override;
  // Lower than the highest backup number accepted for reading, 11, so 10 and 11 are valid there
  // yet lie above this limit.
  int32_t maxFingerprintBackup() const override { return 9; }
  // The upper end, 22, matches the last item given its own range in deviceInfoInRange.
  bool deviceInfoIndexOk(int32_t info) const override { return info >= 1 && info <= 22; }
  bool deviceInfoInRange(int32_t info, int64_t value) const override;
  // Items 13 to 18 lie inside the valid index range, so they are accepted as indexes and not
  // refused.
  bool deviceInfoReadsZero(int32_t info) const override { return info >= 13 && info <= 18; }

 private:
  int32_t readAccess(int32_t machine, uint8_t command, uint32_t param, std::span<uint8_t> record);
  int32_t writeAccess(int32_t machine, uint8_t command, uint32_t param, std::span<const uint8_t> record);
  void addMembers();
};

}  // namespace tessaly::components
