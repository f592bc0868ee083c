/*
 * Checks calls to a control's members by name or by number, with arguments held in variants. A
 * sample control registers its properties and methods in its constructor, each with a number, a
 * name, declared parameter types and lambdas that do the work. Arguments are checked and converted
 * to the declared types before a lambda sees them. The outcome of the call comes back as a
 * DispResult, apart from the member's own return value, so a member can answer false while the
 * call itself is Ok.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tessaly/automation/dispatch.h"

using namespace tessaly::automation;

namespace {

// A control with one member of each parameter shape.
class SampleControl : public Dispatch {
 public:
  int32_t port = 1;
  int32_t mark = 1;
  // Starts as neither 0 nor 1, so a test can tell that EnableUser has run.
  int32_t lastFlag = -99;

  // The lambdas hold this, so the registered members work on the very object that was constructed.
  SampleControl() {
    // The setter drops values of 0 or less without an error; the put still ends in Ok.
    addProperty({1, "CommPort", ParamType::I4, [this] { return Variant::i4(port); },
                 [this](const Variant& v) {
                   if (v.asI4() > 0) port = v.asI4();
                 }});
    addProperty({2, "ReadMark", ParamType::Bool, [this] { return Variant::boolean(mark == 1); },
                 [this](const Variant& v) { mark = v.asI4(); }});
    // A null setter marks the property as read-only: a put ends in ReadOnly.
    addProperty({3, "Version", ParamType::I4, [] { return Variant::i4(1); }, nullptr});
    addMethod({10, "EnableUser", {ParamType::I4, ParamType::Bool}, [this](DispArgs& a) {
                 lastFlag = a.boolean(1);
                 return Variant::boolean(true);
               }});
    addMethod({11, "GetLog", {ParamType::I4Ref, ParamType::BStrRef, ParamType::DateRef},
               [](DispArgs& a) {
                 // An argument the caller left empty gives a null pointer, so each one is tested
                 // by itself before the write.
                 if (a.i4Out(0)) *a.i4Out(0) = 1234;
                 if (a.bstrOut(1)) *a.bstrOut(1) = "name";
                 if (a.dateOut(2)) *a.dateOut(2) = 16438.0;
                 return Variant::boolean(true);
               }});
    addMethod({12, "FillBells", {ParamType::I4Array}, [](DispArgs& a) {
                 auto span = a.array(0).span();
                 if (span.size() < 4) return Variant::boolean(false);  // a control refuses short arrays
                 for (size_t i = 0; i < 4; ++i) span[i] = static_cast<int32_t>(i + 1);
                 return Variant::boolean(true);
               }});
    addMethod({13, "TakeTemplate", {ParamType::Variant, ParamType::VariantRef}, [](DispArgs& a) {
                 const SafeArray* arr = a.variant(0).i4VectorOrNull();
                 if (a.variantOut(1)) *a.variantOut(1) = Variant::i4Array({7, 8});
                 return Variant::i4(arr ? static_cast<int32_t>(arr->elements.size()) : -1);
               }});
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void.
    addMethod({14, "Fail", {}, [](DispArgs&) -> Variant { throw std::runtime_error("boom"); }});
    addMethod({15, "SetName", {ParamType::BStr, ParamType::Date}, [this](DispArgs& a) {
                 name = a.bstr(0);
                 when = a.date(1);
                 return Variant();
               }});
  }
  std::string name;
  double when = 0;
};

// Numbers other than 0, here -1 and 2, arrive as 1 and not as the given value; the text "False"
// arrives as 0.
TEST(Dispatch, BooleanArgumentsArriveAsOneOrZero) {
  struct Case {
    Variant given;
    int32_t arrives;
  };
  const Case cases[] = {{Variant::i4(-1), 1}, {Variant::i4(2), 1}, {Variant::i4(0), 0},
                        {Variant::boolean(true), 1}, {Variant::bstr("False"), 0}};
  for (const auto& c : cases) {
    SampleControl ctl;
    Variant r;
    ASSERT_EQ(ctl.invoke(10, InvokeKind::Method, {Variant::i4(1), c.given}, &r), DispResult::Ok);
    EXPECT_EQ(ctl.lastFlag, c.arrives);
    EXPECT_EQ(r.toBool(), true);
  }
}

TEST(Dispatch, NamesResolveWithoutRegardToCase) {
  SampleControl ctl;
  EXPECT_EQ(ctl.idOfName("enableuser"), 10);
  EXPECT_EQ(ctl.idOfName("COMMPORT"), 1);
  EXPECT_FALSE(ctl.idOfName("NoSuchMember"));
  Variant r;
  // An unknown name and an unknown number have results of their own. A known number used as the
  // wrong kind, property 1 called as a method, counts as not found.
  EXPECT_EQ(ctl.call("NoSuchMember", {}, &r), DispResult::UnknownName);
  EXPECT_EQ(ctl.invoke(99, InvokeKind::Method, {}, &r), DispResult::MemberNotFound);
  EXPECT_EQ(ctl.invoke(1, InvokeKind::Method, {}, &r), DispResult::MemberNotFound);
}

TEST(Dispatch, PropertiesGetAndPutWithCoercion) {
  SampleControl ctl;
  Variant v;
  ASSERT_EQ(ctl.getProperty("CommPort", v), DispResult::Ok);
  EXPECT_EQ(v.toI4(), 1);
  // Conversion comes before the setter: the text "3" arrives as 3, "COM3" is refused as a
  // mismatch, and -3 converts well but is dropped by the setter.
  EXPECT_EQ(ctl.putProperty("CommPort", Variant::bstr("3")), DispResult::Ok);
  EXPECT_EQ(ctl.port, 3);
  EXPECT_EQ(ctl.putProperty("CommPort", Variant::i4(-3)), DispResult::Ok);
  EXPECT_EQ(ctl.port, 3);  // the setter's own rule
  EXPECT_EQ(ctl.putProperty("ReadMark", Variant::i4(-1)), DispResult::Ok);
  EXPECT_EQ(ctl.mark, 1);
  EXPECT_EQ(ctl.putProperty("CommPort", Variant::bstr("COM3")), DispResult::TypeMismatch);
  EXPECT_EQ(ctl.putProperty("Version", Variant::i4(2)), DispResult::ReadOnly);
  EXPECT_EQ(ctl.invoke(1, InvokeKind::PropertyGet, {Variant::i4(1)}, &v), DispResult::BadParamCount);
}

TEST(Dispatch, ReferencesWriteIntoTheCallersStorageAndMayBeAbsent) {
  SampleControl ctl;
  int32_t enroll = 0;
  std::string text;
  double date = 0;
  Variant r;
  ASSERT_EQ(ctl.call("GetLog", {Variant::refI4(&enroll), Variant::refBStr(&text), Variant::refDate(&date)}, &r),
            DispResult::Ok);
  EXPECT_EQ(enroll, 1234);
  EXPECT_EQ(text, "name");
  EXPECT_EQ(date, 16438.0);
  EXPECT_EQ(ctl.call("GetLog", {Variant(), Variant(), Variant::refDate(&date)}, &r), DispResult::Ok);
  // A by-value argument where a reference is declared is refused before the member runs.
  EXPECT_EQ(ctl.call("GetLog", {Variant::i4(1), Variant(), Variant()}, &r), DispResult::TypeMismatch);
}

TEST(Dispatch, CallerArraysCarryTheirLength) {
  SampleControl ctl;
  int32_t bells[6] = {};
  Variant r;
  ASSERT_EQ(ctl.call("FillBells", {Variant::callerArray({bells, 6})}, &r), DispResult::Ok);
  EXPECT_EQ(r.toBool(), true);
  EXPECT_EQ(bells[3], 4);
  EXPECT_EQ(bells[4], 0);
  // The length travels with the pointer, so the member can refuse 3 elements before it writes to
  // the array.
  int32_t shortArray[3] = {};
  ASSERT_EQ(ctl.call("FillBells", {Variant::callerArray({shortArray, 3})}, &r), DispResult::Ok);
  EXPECT_EQ(r.toBool(), false);
  EXPECT_EQ(shortArray[0], 0);
}

TEST(Dispatch, VariantArgumentsPassArraysDirectlyOrByReference) {
  SampleControl ctl;
  Variant arr = Variant::i4Array(std::vector<int32_t>(459, 1));
  Variant out;
  Variant r;
  ASSERT_EQ(ctl.call("TakeTemplate", {arr, Variant::refVariant(&out)}, &r), DispResult::Ok);
  EXPECT_EQ(r.toI4(), 459);
  ASSERT_NE(out.i4VectorOrNull(), nullptr);
  EXPECT_EQ(out.i4VectorOrNull()->elements, (std::vector<int32_t>{7, 8}));
  // The empty second argument leaves variantOut null, and an array behind a reference counts the
  // same 459 elements.
  ASSERT_EQ(ctl.call("TakeTemplate", {Variant::refVariant(&arr), Variant()}, &r), DispResult::Ok);
  EXPECT_EQ(r.toI4(), 459);
  ASSERT_EQ(ctl.call("TakeTemplate", {Variant::bstr("x"), Variant()}, &r), DispResult::Ok);
  EXPECT_EQ(r.toI4(), -1);
}

TEST(Dispatch, WrongCountsMismatchesAndFailuresAreReportedNotThrown) {
  SampleControl ctl;
  Variant r;
  EXPECT_EQ(ctl.call("EnableUser", {Variant::i4(1)}, &r), DispResult::BadParamCount);
  EXPECT_EQ(ctl.call("EnableUser", {Variant::i4Array({1}), Variant::i4(1)}, &r), DispResult::TypeMismatch);
  EXPECT_EQ(ctl.call("Fail", {}, &r), DispResult::Exception);
  // The number 15 becomes text, and the date text becomes its count of days from 1899-12-30:
  // 1945-01-01 is day 16438.
  ASSERT_EQ(ctl.call("SetName", {Variant::i4(15), Variant::bstr("1945-01-01")}, &r), DispResult::Ok);
  EXPECT_EQ(ctl.name, "15");
  EXPECT_EQ(ctl.when, 16438.0);
  EXPECT_TRUE(r.isEmpty());
}

}  // namespace
