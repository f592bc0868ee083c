#pragma once
// The TQ706C terminal control: the shared family members plus the bell table, the door-lock
// times and the users' dot-matrix names, with the device kind given to OpenCommPort.

#include "components/tq706c/tq706c_family.h"

namespace tessaly::components {

class CTQ706CCtrl : public Tq706cFamily {
 public:
  CTQ706CCtrl();
  explicit CTQ706CCtrl(Options options);

  int32_t OpenCommPort(int32_t devKind);

  int32_t GetBellTime(int32_t machine, automation::I4ArrayRef bellInfo);
  int32_t SetBellTime(int32_t machine, automation::I4ArrayRef bellInfo);
  int32_t GetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockCtrlTime);
  int32_t SetLockCtrlTime(int32_t machine, automation::I4ArrayRef lockCtrlTime);
  // DeviceKind 1: the 220-byte block around a type-1 name record; any other: type 2.
  int32_t GetUserName(int32_t nameKind, int32_t machine, int32_t enroll, int32_t backup,
                      automation::I4ArrayRef userName);
  int32_t SetUserName(int32_t nameKind, int32_t machine, int32_t enroll, int32_t backup,
                      automation::I4ArrayRef userName);

 private:
  void addMembers();
};

}  // namespace tessaly::components
