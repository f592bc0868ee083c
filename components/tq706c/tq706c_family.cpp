/*
 * Implements what two sister controls add to their common base class: a permission test, the clock
 * read, the product and adjust blocks, and the about box. A host call arrives at a handler
 * registered by addSharedMembers, which unpacks the arguments and runs the method. Device methods
 * exchange fixed-size blocks through readRecord and writeRecord, and copy results to the caller
 * after a successful read. The base class gets log layouts and setting limits from the overrides
 * here. The process-wide about box hook is shared between controls and guarded by a mutex.
 */
#include "components/tq706c/tq706c_family.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "links/wire/clock.h"

namespace tessaly::components {

using automation::DispArgs;
using automation::I4ArrayRef;
using automation::ParamType;
using automation::Variant;

namespace {

// A function-local static is built at first use, so the hook can be set even while other static
// objects are still being constructed.
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}
AboutBoxHook& processHook() {
  static AboutBoxHook hook;
  return hook;
}

}  // namespace

void Tq706cFamily::setProcessAboutBoxHook(AboutBoxHook hook) {
  std::lock_guard<std::mutex> g(hookMutex());
  processHook() = std::move(hook);
}

// These controls take no device lock: the lock folder is never used.
Tq706cFamily::Tq706cFamily(ControlKind kind, Options options, int32_t deviceKind)
    : LinkCallFamily(kind, DeviceLock::defaultDirectory(), options.links, options.clock, deviceKind) {}

void Tq706cFamily::AboutBox() {
  const ControlIdentity& id = frame_.identity();
  // Drops the first character and the last four: the eleven characters of CTQ706CCtrl give
  // substr(1, 6), which is TQ706C. A class name of another shape would give a wrong title.
  const std::string name = std::string(id.className).substr(1, std::string(id.className).size() - 5);
  const AboutBoxText text{"About " + name + " Control", name + " Control, Version 1.0",
                          "Terminal control of the Tessaly attendance system"};
  // The control's own hook wins. The process hook is copied under the lock and run after its
  // release, so a hook that calls setProcessAboutBoxHook does not deadlock. With neither set,
  // nothing is shown.
  AboutBoxHook hook = aboutHook_;
  if (!hook) {
    std::lock_guard<std::mutex> g(hookMutex());
    hook = processHook();
  }
  if (hook) hook(text);
}

// True when every bit of which is also set in privilege: 6 and 2 give 2, so true; 5 and 2 give 0,
// so false. A which of 0 is true for any privilege.
int32_t Tq706cFamily::IsAllow(int32_t privilege, int32_t which) {
  return (uint32_t(privilege) & uint32_t(which)) == uint32_t(which) ? kTrue : kFalse;
}

// ---- Logs ----

size_t Tq706cFamily::logRecordSize(RecordKind) const { return narrow() ? LogRecord16::kSize : LogRecord20::kSize; }

// The width test must match logRecordSize, because r.first needs a span of at least the 16 or 20
// bytes it takes. The kind is ignored: both kinds of log share one layout here.
LinkCallFamily::LogEntry Tq706cFamily::decodeLog(RecordKind, std::span<const uint8_t> r) const {
  if (narrow()) {
    const auto l = LogRecord16::decode(r.first<LogRecord16::kSize>());
    return {l.flag, l.mode, l.inOutMode, l.backupNumber, l.enrollNumber, l.userEnrollNumber, l.date};
  }
  const auto l = LogRecord20::decode(r.first<LogRecord20::kSize>());
  return {l.flag, l.mode, l.inOutMode, l.backupNumber, l.enrollNumber, l.userEnrollNumber, l.date};
}

// ---- Device settings and clock ----

bool Tq706cFamily::deviceInfoInRange(int32_t info, int64_t v) const {
  // The index range 1 to 12 is stated again in deviceInfoIndexOk, so a new index has to be added
  // in both places.
  switch (info) {
    case 1: return v >= 1 && v <= 20;
    case 2: return v >= 1 && v <= 255;
    case 3: return v >= 0 && v <= 4;
    case 4: case 5: case 7: case 8: return v >= 0 && v <= 255;
    case 6: return v >= 0 && v <= 1500;
    case 9: return v >= 3 && v <= 5;
    case 10: return v >= 0 && v <= 2;
    case 11: case 12: return v >= 0 && v <= 1;
    default: return false;
  }
}

int32_t Tq706cFamily::GetDeviceTime(int32_t machine, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                                    int32_t* minute, int32_t* dayOfWeek) {
  DeviceTime t;
  if (!readClock(machine, t)) return kFalse;
  put(year, t.year);
  put(month, t.month);
  put(day, t.day);
  put(hour, t.hour);
  put(minute, t.minute);
  put(dayOfWeek, t.weekday);
  return kTrue;
}

// ---- Product block ----

int32_t Tq706cFamily::readProduct(int32_t machine, std::array<uint8_t, ProductBlock::kSize>& block) {
  // Callers pass an uninitialised array, so it is cleared before the read.
  block.fill(0);
  return readRecord(machine, 0xC1, ProductBlock::kSize, block);
}

namespace {
struct ProductField {
  size_t offset, size;
};
// Entry i belongs to array i in GetProductInfo and SetProductInfo, so the order must follow their
// parameters. The fields lie back to back: four of 32 bytes and one of 64 end at byte 192, the
// size of the buffer in SetProductInfo.
constexpr ProductField kProductFields[] = {{0, 32}, {32, 32}, {64, 32}, {96, 32}, {128, 64}};
}  // namespace

int32_t Tq706cFamily::GetProductInfo(int32_t machine, I4ArrayRef productCode, I4ArrayRef serialNumber,
                                     I4ArrayRef dateTime, I4ArrayRef sendTo, I4ArrayRef comment) {
  const I4ArrayRef arrays[] = {productCode, serialNumber, dateTime, sendTo, comment};
  // An element carries four bytes, so a 32-byte field needs 8 elements and the last field 16. The
  // check precedes the exchange, so one short array leaves the others unfilled. An array with null
  // data is skipped.
  for (size_t i = 0; i < 5; ++i)
    if (arrays[i].data && arrays[i].length * 4 < kProductFields[i].size) return withoutCall(ERR_INVALID_PARAM);
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  for (size_t i = 0; i < 5; ++i)
    if (arrays[i].data)
      bytesToCallerArray(std::span(block).subspan(kProductFields[i].offset, kProductFields[i].size), arrays[i]);
  return kTrue;
}

int32_t Tq706cFamily::SetProductInfo(int32_t machine, I4ArrayRef productCode, I4ArrayRef serialNumber,
                                     I4ArrayRef dateTime, I4ArrayRef sendTo, I4ArrayRef comment) {
  const I4ArrayRef arrays[] = {productCode, serialNumber, dateTime, sendTo, comment};
  // The arrays are converted before the device is touched, so one bad array means nothing is
  // written.
  std::array<uint8_t, 192> fields{};
  for (size_t i = 0; i < 5; ++i)
    if (callerArrayToBytes(arrays[i], std::span(fields).subspan(kProductFields[i].offset, kProductFields[i].size)) !=
        ERR_SUCCESS)
      return withoutCall(ERR_INVALID_PARAM);
  // The block is read first so that the enroll space and the bytes after it stay as they are;
  // read and write are one operation, as on the controls that hold a lock around it.
  std::array<uint8_t, ProductBlock::kSize> block;
  return frame_.deviceOperation([&] {
    if (!readProduct(machine, block)) return kFalse;
    std::copy(fields.begin(), fields.end(), block.begin());
    return writeRecord(machine, 0xC2, block);
  });
}

int32_t Tq706cFamily::GetEnrollSpace(int32_t machine, int32_t* value) {
  std::array<uint8_t, ProductBlock::kSize> block;
  if (!readProduct(machine, block)) return kFalse;
  put(value, block[ProductBlock::kEnrollSpace]);
  return kTrue;
}

int32_t Tq706cFamily::SetEnrollSpace(int32_t machine, int32_t value) {
  std::array<uint8_t, ProductBlock::kSize> block;
  // One byte changes but the whole block is written, so it is read first, within the same
  // operation. A failed read stops before the write.
  return frame_.deviceOperation([&] {
    if (!readProduct(machine, block)) return kFalse;
    // Keeps the low eight bits: 200 is stored as it is, 300 as 44.
    block[ProductBlock::kEnrollSpace] = static_cast<uint8_t>(value);
    return writeRecord(machine, 0xC2, block);
  });
}

// Both time limits are 30 seconds, five times those of BenumbAllManager.
int32_t Tq706cFamily::InitQuill(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC0, 0, 0, {30000, 30000}, kOlder, CallKind::Command); });
}

int32_t Tq706cFamily::BenumbAllManager(int32_t machine) {
  return frame_.deviceCall([&] { return plain(machine, 0xC3, 0, 0, {6000, 6000}, kOlder, CallKind::Command); });
}

// ---- Adjust block ----

int32_t Tq706cFamily::GetAdjustInfo(int32_t machine, int32_t* as, int32_t* am, int32_t* ad, int32_t* ah,
                                    int32_t* ami, int32_t* rs, int32_t* rm, int32_t* rd, int32_t* rh,
                                    int32_t* rmi) {
  std::array<uint8_t, AdjustBlock::kSize> block{};
  if (!readRecord(machine, 0xC6, AdjustBlock::kSize, block)) return kFalse;
  const AdjustBlock a = AdjustBlock::decode(block);
  put(as, a.adjustedState);
  put(am, a.adjustedMonth);
  put(ad, a.adjustedDay);
  put(ah, a.adjustedHour);
  put(ami, a.adjustedMinute);
  put(rs, a.restoredState);
  put(rm, a.restoredMonth);
  put(rd, a.restoredDay);
  put(rh, a.restoredHour);
  put(rmi, a.restoredMinute);
  return kTrue;
}

int32_t Tq706cFamily::SetAdjustInfo(int32_t machine, int32_t as, int32_t am, int32_t ad, int32_t ah, int32_t ami,
                                    int32_t rs, int32_t rm, int32_t rd, int32_t rh, int32_t rmi) {
  // Positional: the values must stand in the order in which AdjustBlock declares its fields. The
  // arguments are all int32_t, so the compiler would not notice two swapped ones.
  const AdjustBlock a{as, am, ad, ah, ami, rs, rm, rd, rh, rmi};
  // Starts from zeros and not from the terminal's block, so a byte that encode does not set goes
  // out as 0.
  std::array<uint8_t, AdjustBlock::kSize> block{};
  a.encode(block);
  return writeRecord(machine, 0xC7, block);
}

// ---- Dispatch entries ----

void Tq706cFamily::addSharedMembers(const std::map<std::string, int32_t>& ids) {
  addFamilyMembers(ids);
  using P = ParamType;
  auto boolean = [](int32_t v) { return Variant::boolean(v != 0); };
  // A name missing from the map makes at throw std::out_of_range, so an incomplete map fails
  // during registration and not at the first call.
  auto id = [&](const char* name) { return ids.at(name); };
  std::vector<P> adjustGet{P::I4};
  adjustGet.insert(adjustGet.end(), 10, P::I4Ref);
  std::vector<P> adjustSet(11, P::I4);
  const std::vector<P> product{P::I4, P::I4Array, P::I4Array, P::I4Array, P::I4Array, P::I4Array};

  // The handlers hold a bare this, so the table must not outlive the control. The numbers given to
  // a.i4 and a.i4Out index the parameter list beside them and must change with it.
  addMethod({id("IsAllow"), "IsAllow", {P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(IsAllow(a.i4(0), a.i4(1))); }});
  // -552 is the standard Automation dispid for an about box, so it is fixed here and not looked up
  // in the map.
  addMethod({-552, "AboutBox", {}, [this](DispArgs&) {
               AboutBox();
               return Variant();
             }});
  addMethod({id("GetDeviceTime"), "GetDeviceTime", {P::I4, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref, P::I4Ref},
             [=, this](DispArgs& a) {
               return boolean(GetDeviceTime(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                            a.i4Out(6)));
             }});
  addMethod({id("GetProductInfo"), "GetProductInfo", product, [=, this](DispArgs& a) {
               return boolean(GetProductInfo(a.i4(0), a.array(1), a.array(2), a.array(3), a.array(4), a.array(5)));
             }});
  addMethod({id("SetProductInfo"), "SetProductInfo", product, [=, this](DispArgs& a) {
               return boolean(SetProductInfo(a.i4(0), a.array(1), a.array(2), a.array(3), a.array(4), a.array(5)));
             }});
  addMethod({id("GetEnrollSpace"), "GetEnrollSpace", {P::I4, P::I4Ref},
             [=, this](DispArgs& a) { return boolean(GetEnrollSpace(a.i4(0), a.i4Out(1))); }});
  addMethod({id("SetEnrollSpace"), "SetEnrollSpace", {P::I4, P::I4},
             [=, this](DispArgs& a) { return boolean(SetEnrollSpace(a.i4(0), a.i4(1))); }});
  addMethod({id("InitQuill"), "InitQuill", {P::I4}, [=, this](DispArgs& a) { return boolean(InitQuill(a.i4(0))); }});
  addMethod({id("BenumbAllManager"), "BenumbAllManager", {P::I4},
             [=, this](DispArgs& a) { return boolean(BenumbAllManager(a.i4(0))); }});
  addMethod({id("GetAdjustInfo"), "GetAdjustInfo", adjustGet, [=, this](DispArgs& a) {
               return boolean(GetAdjustInfo(a.i4(0), a.i4Out(1), a.i4Out(2), a.i4Out(3), a.i4Out(4), a.i4Out(5),
                                            a.i4Out(6), a.i4Out(7), a.i4Out(8), a.i4Out(9), a.i4Out(10)));
             }});
  addMethod({id("SetAdjustInfo"), "SetAdjustInfo", adjustSet, [=, this](DispArgs& a) {
               return boolean(SetAdjustInfo(a.i4(0), a.i4(1), a.i4(2), a.i4(3), a.i4(4), a.i4(5), a.i4(6), a.i4(7),
                                            a.i4(8), a.i4(9), a.i4(10)));
             }});
}

}  // namespace tessaly::components
