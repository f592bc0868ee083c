// The component files register themselves, are created by ProgID and answer by dispatch id; each
// keeps its own about-box hook and link state.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "components/tq706c/about_box.h"
#include "tessaly/automation/registry.h"
#include "tq706c_fixture.h"

using namespace tq706c_test;
using automation::Variant;

namespace {

// One component file with the dispatch ids of the three methods called below. The same methods
// have different ids in the two files, so an id is valid only for its own control.
struct Library {
  const char* file;
  const char* progId;
  int32_t isAllow, getLastError, convertPassword;
  const char* caption;
};

class Registration : public ::testing::TestWithParam<Library> {
 protected:
  // Points the user's configuration folder at the test's own folder before anything registers, so
  // the ProgID cannot already be known from an earlier registration.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1); }
  // The component files are built beside the test.
  fs::path library() const { return fs::read_symlink("/proc/self/exe").parent_path() / GetParam().file; }
  TempFolder folder;
};

struct Shown {
  std::string caption, line1;
  int times = 0;
};
// A plain function, as the hook takes a function pointer and a context. It copies the strings
// instead of keeping the pointers, and ignores the third one.
void record(void* context, const char* caption, const char* line1, const char*) {
  auto* s = static_cast<Shown*>(context);
  s->caption = caption;
  s->line1 = line1;
  ++s->times;
}

TEST_P(Registration, RegistersIsCreatedByProgIdAndAnswersByDispid) {
  const Library& lib = GetParam();
  // RTLD_LOCAL keeps the file's symbols out of the global scope, so the exported functions, which
  // have the same names in both files, are looked up through this handle. RTLD_NOW makes an
  // unresolved symbol fail here and not at a later call.
  void* handle = ::dlopen(library().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(automation::createObject(lib.progId), nullptr);  // not registered yet
  ASSERT_EQ(reg(), 0);

  auto control = automation::createObject(lib.progId);
  ASSERT_NE(control, nullptr);
  Variant result;
  ASSERT_EQ(control->invoke(lib.isAllow, automation::InvokeKind::Method, {Variant::i4(6), Variant::i4(2)}, &result),
            automation::DispResult::Ok);
  EXPECT_TRUE(result.asBool());
  int32_t dest = 0;
  // The dispatch itself succeeds while the method fails, so the failure has to be fetched from the
  // control with the next call.
  ASSERT_EQ(control->invoke(lib.convertPassword, automation::InvokeKind::Method,
                            {Variant::i4(5), Variant::refI4(&dest), Variant::i4(16)}),
            automation::DispResult::Ok);
  int32_t err = 0;
  ASSERT_EQ(control->invoke(lib.getLastError, automation::InvokeKind::Method, {Variant::refI4(&err)}),
            automation::DispResult::Ok);
  EXPECT_EQ(err, ERR_INVALID_PARAM);

  // The about box goes to the host's hook; without one nothing happens.
  EXPECT_EQ(control->invoke(-552, automation::InvokeKind::Method, {}), automation::DispResult::Ok);
  auto setHook = reinterpret_cast<void (*)(TessalyAboutBoxFn, void*)>(::dlsym(handle, "TessalySetAboutBoxHook"));
  ASSERT_NE(setHook, nullptr);
  Shown shown;
  setHook(&record, &shown);
  // Repeats the call made before the hook was set; a count of 1 shows that the earlier one was not
  // kept for later.
  EXPECT_EQ(control->invoke(-552, automation::InvokeKind::Method, {}), automation::DispResult::Ok);
  EXPECT_EQ(shown.times, 1);
  EXPECT_EQ(shown.caption, lib.caption);
  // The context points to a local, so the hook is removed before that goes out of scope.
  setHook(nullptr, nullptr);

  auto unreg = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "DllUnregisterServer"));
  // Removing the registration ends creation by ProgID even though the library is still loaded.
  ASSERT_EQ(unreg(), 0);
  EXPECT_EQ(automation::createObject(lib.progId), nullptr);
}

// The test name is the ProgID up to its first dot. The second letter decides the length: Q means
// the six characters of TQ706C, otherwise the seven of TRW830C are taken.
INSTANTIATE_TEST_SUITE_P(Files, Registration,
                         ::testing::Values(Library{"libTQ706C.so", "TQ706C.TQ706CCtrl.1", 6, 21, 29,
                                                   "About TQ706C Control"},
                                           Library{"libTRW830C.so", "TRW830C.TRW830CCtrl.1", 3, 18, 26,
                                                   "About TRW830C Control"}),
                         [](const auto& i) { return std::string(i.param.progId).substr(0, i.param.progId[1] == 'Q' ? 6 : 7); });

TEST(Properties, Tq706cHasTheModemPropertiesAndTrw830cOnlyTwo) {
  CTQ706CCtrl tq;
  CTRW830CCtrl trw;
  EXPECT_EQ(tq.properties().size(), 5u);
  ASSERT_EQ(trw.properties().size(), 2u);
  EXPECT_EQ(trw.properties()[0].name, "CommPort");
  EXPECT_EQ(trw.properties()[1].name, "ReadMark");
  // Only the version is persisted: a loaded bag gives back the defaults.
  automation::PropertyBag bag;
  bag.write("CommPort", Variant::i4(7));
  // The bag says 7 and the control 9, so the default of 1 can come from neither: loading ignores
  // the stored port and also resets the one set before.
  tq.frame().properties().setCommPort(9);
  automation::PropExchange px(bag, true);
  tq.exchangeProperties(px);
  EXPECT_EQ(tq.frame().properties().commPort(), 1);
  // The kind is fixed without opening a link.
  EXPECT_EQ(trw.deviceKind(), 3);
}

}  // namespace
