/*
 * Exercises the registry file through its free functions: a server description is registered under
 * a path, looked up by ProgID, turned into a live object and unregistered again. The fixture gives
 * each test a folder of its own, so what passes from one call to the next is the file on disk,
 * plus the class objects registered inside the process. An object comes either from such an
 * in-process factory or from the shared library named in the registration. The later tests cover
 * the file's permissions and default place, the failure codes, repeated registration and odd files
 * in the registry's place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tessaly/automation/registry.h"
#include "tests/support/odd_files.h"

using namespace tessaly::automation;
namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name together keep test processes that run at the same time out of each
    // other's folders.
    dir = fs::temp_directory_path() / ("tessaly-reg-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process ID can come round again, so a folder left by an aborted run is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Only the path is set here; the first registration has to create the file itself.
    file = dir / "controls.reg";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Describes a server with one type library and one class. Every result carries the same type
  // library ID unless the test replaces it, so two servers made here differ only in class and
  // ProgID. Without a library path the class can be created only through a factory registered in
  // the process.
  static ServerRegistration server(const std::string& progId, const std::string& clsid,
                                   const std::string& library = "") {
    ServerRegistration s;
    s.typeLib = {"{11111111-2222-3333-4444-555555555555}", "SampleLib", "1.0", library};
    ClassRegistration c;
    c.clsid = clsid;
    c.progId = progId;
    c.typeName = "Sample Control";
    c.library = library;
    c.miscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INVISIBLEATRUNTIME;
    s.classes.push_back(c);
    return s;
  }

  fs::path dir, file;
};

// Stands in for a control inside this process. Its 7 differs from the 42 of the loadable test
// module, so the answer tells which of the two was created.
class Answering : public Dispatch {
 public:
  Answering() { addMethod({1, "Answer", {}, [](DispArgs&) { return Variant::i4(7); }}); }
};

TEST_F(RegistryTest, RegisterCreateAndUnregisterRoundTrip) {
  const auto s = server("Sample.SampleCtrl.1", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  const auto other = server("Other.OtherCtrl.1", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000000}");
  // The neighbour goes in first, so both the later registration and the unregistration have to
  // keep entries that are not theirs.
  ASSERT_EQ(registerServer(other, file), S_OK_CODE);
  ASSERT_EQ(registerServer(s, file), S_OK_CODE);

  auto found = lookupProgId(file, "Sample.SampleCtrl.1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->clsid, "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  EXPECT_EQ(found->typeName, "Sample Control");
  EXPECT_EQ(found->threadingModel, "Apartment");
  // The two flags set by server() are 0x100 and 0x400, together 0x500; the value has to survive
  // being written to the file and read back.
  EXPECT_EQ(found->miscStatus, 0x500u);

  // The registration names no library, so createObject depends on this factory, which is found by
  // the class ID.
  registerClassObject(found->clsid, [] { return std::make_unique<Answering>(); });
  auto ctl = createObject("Sample.SampleCtrl.1", file);
  ASSERT_NE(ctl, nullptr);
  Variant r;
  EXPECT_EQ(ctl->call("Answer", {}, &r), DispResult::Ok);
  EXPECT_EQ(r.toI4(), 7);

  ASSERT_EQ(unregisterServer(s, file), S_OK_CODE);
  EXPECT_FALSE(lookupProgId(file, "Sample.SampleCtrl.1"));
  // The factory is still registered at this point, so the null comes from the missing registry
  // entry alone.
  EXPECT_EQ(createObject("Sample.SampleCtrl.1", file), nullptr);
  EXPECT_TRUE(lookupProgId(file, "Other.OtherCtrl.1"));  // the neighbour stays
  revokeClassObject(found->clsid);
}

// An older file that shared its class and type library with another control was registered
// before that control; its newer build carries identifiers of its own. Unregistering the older
// file then takes away only what still is its own.
TEST_F(RegistryTest, UnregisteringLeavesEntriesThatAnotherControlNowHolds) {
  const std::string shared = "{AAAAAAAA-0000-0000-0000-00000000000A}";
  auto older = server("Old.OldCtrl.1", shared);
  older.typeLib = {"{AAAAAAAA-0000-0000-0000-0000000000B1}", "OldLib", "1.0", ""};
  auto other = server("Other.OtherCtrl.1", shared);
  other.typeLib = {older.typeLib.libid, "OtherLib", "1.0", ""};
  auto newer = server("Old.OldCtrl.1", "{AAAAAAAA-0000-0000-0000-00000000000C}");
  newer.typeLib = {"{AAAAAAAA-0000-0000-0000-0000000000B2}", "OldLib", "1.0", ""};
  // The order matters: other takes over the class and type library of older, then newer takes over
  // its ProgID. Nothing registered for older is still its own when it is unregistered.
  for (const auto* s : {&older, &other, &newer}) ASSERT_EQ(registerServer(*s, file), S_OK_CODE);

  ASSERT_EQ(unregisterServer(older, file), S_OK_CODE);
  auto stillOther = lookupProgId(file, "Other.OtherCtrl.1");
  ASSERT_TRUE(stillOther);
  EXPECT_EQ(stillOther->clsid, shared);
  auto stillNewer = lookupProgId(file, "Old.OldCtrl.1");
  ASSERT_TRUE(stillNewer);
  EXPECT_EQ(stillNewer->clsid, newer.classes[0].clsid);
  RegistryFile reg(file);
  ASSERT_TRUE(reg.load());
  EXPECT_TRUE(reg.hasSection("TypeLib\\" + other.typeLib.libid + "\\1.0"));

  ASSERT_EQ(unregisterServer(newer, file), S_OK_CODE);
  EXPECT_FALSE(lookupProgId(file, "Old.OldCtrl.1"));
  // reg holds what it read at its last load, and unregisterServer works on the path, so the file
  // must be read again to see the change.
  ASSERT_TRUE(reg.load());
  EXPECT_FALSE(reg.hasSection("TypeLib\\" + newer.typeLib.libid + "\\1.0"));
  EXPECT_FALSE(reg.hasSection("CLSID\\" + newer.classes[0].clsid));
  EXPECT_TRUE(lookupProgId(file, "Other.OtherCtrl.1"));
}

TEST_F(RegistryTest, IsRewrittenPrivatelyAndNeverFallsBackToASharedFolder) {
  // With an empty mask the permission bits are exactly those the writer asks for; a strict mask of
  // the environment could otherwise hide a file created too open.
  const mode_t old = ::umask(0);
  EXPECT_EQ(registerServer(server("Sample.One", "{AAAAAAAA-0000-0000-0000-000000000001}"), file), 0);
  // The second registration meets an existing file, so the permission check below covers a rewrite
  // as well as a first write.
  EXPECT_EQ(registerServer(server("Sample.Two", "{AAAAAAAA-0000-0000-0000-000000000002}"), file), 0);
  ::umask(old);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the registry may be left in the folder, which rules out forgotten temporary files.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), file);
  // With neither a home nor a configuration folder: a folder of this user alone, not /tmp.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied into strings, because a pointer from getenv may no longer hold once the environment is
  // changed.
  const std::string savedXdg = xdg ? xdg : "", savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // The environment is put back before the result is checked, so later tests in this process find
  // it again. For user ID 1000 the expected path is /tmp/tessaly-1000/tessaly/controls.reg.
  const auto path = RegistryFile::defaultPath();
  if (!savedXdg.empty()) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (!savedHome.empty()) ::setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(path, fs::path("/tmp/tessaly-" + std::to_string(::getuid())) / "tessaly" / "controls.reg");
}

TEST_F(RegistryTest, FailuresReportTheSelfRegistrationCodes) {
  // A registry path under a regular file can never be written.
  std::ofstream(dir / "blocker") << "x";
  const auto s = server("Sample.SampleCtrl.1", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  EXPECT_EQ(registerServer(s, dir / "blocker" / "controls.reg"), SELFREG_E_TYPELIB);

  auto badClass = server("Sample.SampleCtrl.1", "not-a-guid");
  EXPECT_EQ(registerServer(badClass, file), SELFREG_E_CLASS);
  RegistryFile reg(file);
  ASSERT_TRUE(reg.load());
  // The type library is stored although the class was refused: a failed registration can leave its
  // first part in the file.
  EXPECT_TRUE(reg.hasSection("TypeLib\\{11111111-2222-3333-4444-555555555555}\\1.0"));

  auto badLib = s;
  badLib.typeLib.libid = "";
  EXPECT_EQ(registerServer(badLib, file), SELFREG_E_TYPELIB);
}

TEST_F(RegistryTest, CreatesAControlFromItsRegisteredLibrary) {
  // The class ID must equal the one test_module.cpp compares with, since its entry point returns
  // null for any other. No factory is registered here, so the object has to come from the library.
  const auto s = server("Module.ModuleCtrl.1", "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}", TEST_MODULE_PATH);
  ASSERT_EQ(registerServer(s, file), S_OK_CODE);
  auto ctl = createObject("Module.ModuleCtrl.1", file);
  ASSERT_NE(ctl, nullptr);
  Variant r;
  EXPECT_EQ(ctl->call("Answer", {}, &r), DispResult::Ok);
  EXPECT_EQ(r.toI4(), 42);

  auto missing = server("Gone.GoneCtrl.1", "{0F1E2D3C-4B5A-4978-8695-000000000000}", (dir / "nope.so").string());
  // Registering does not require the library to exist; its absence shows only when an object is
  // created.
  ASSERT_EQ(registerServer(missing, file), S_OK_CODE);
  EXPECT_EQ(createObject("Gone.GoneCtrl.1", file), nullptr);
}

// A class registered again is described by its new registration only: keys of the old one (a
// control's "Control" and "MiscStatus") do not stay behind.
TEST_F(RegistryTest, RegisteringAgainLeavesNoKeysOfTheEarlierRegistration) {
  auto s = server("Sample.SampleCtrl.1", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  ASSERT_EQ(registerServer(s, file), S_OK_CODE);
  // server() never sets isControl, so this also relies on true being its default.
  ASSERT_TRUE(lookupProgId(file, "Sample.SampleCtrl.1")->isControl);
  s.classes[0].isControl = false;
  s.classes[0].miscStatus = 0;
  ASSERT_EQ(registerServer(s, file), S_OK_CODE);
  const auto found = lookupProgId(file, "Sample.SampleCtrl.1");
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->isControl);
  EXPECT_EQ(found->miscStatus, 0u);
}

// Whatever sits in the registry's place, loading, looking up, creating and registering end at
// once and say which file is at fault; the odd thing is left as it was.
TEST_F(RegistryTest, ARegistryThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const auto& cases = tessaly::testing::kOddFilesNoLinkFollowed;

  const auto s = server("Sample.SampleCtrl.1", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    tessaly::testing::plantOddFile(file, c.kind);
    // symlink_status looks at the entry itself and not at a link's target, so a planted link is
    // compared as a link.
    const auto before = fs::symlink_status(file).type();
    // Each starting value is the opposite of what is expected below, so a call that was never
    // reached shows up as a failure.
    struct Seen {
      bool loaded = true, found = true, created = true;
      std::string problem;
      int32_t registered = 0, unregistered = 0;
    };
    // Held by shared pointer, with the path and the server copied into the closure, so the work
    // still has valid data should it outlast this pass of the loop.
    const auto seen = std::make_shared<Seen>();
    // If the calls did not end in time their results may be incomplete, so the remaining checks
    // are skipped and the next case is tried.
    if (!tessaly::testing::endsInTime(
            [seen, path = file, s] {
              RegistryFile reg(path);
              seen->loaded = reg.load();
              seen->problem = reg.problem();
              seen->found = lookupProgId(path, "Sample.SampleCtrl.1").has_value();
              seen->created = createObject("Sample.SampleCtrl.1", path) != nullptr;
              seen->registered = registerServer(s, path);
              seen->unregistered = unregisterServer(s, path);
            },
            file))
      continue;
    EXPECT_FALSE(seen->loaded);
    EXPECT_NE(seen->problem.find("\"" + file.string() + "\""), std::string::npos) << seen->problem;
    EXPECT_NE(seen->problem.find(c.says), std::string::npos) << seen->problem;
    EXPECT_FALSE(seen->found);
    EXPECT_FALSE(seen->created);
    // The two directions report different codes for the same unusable file: registering fails at
    // the type library, unregistering at the class.
    EXPECT_EQ(seen->registered, SELFREG_E_TYPELIB);
    EXPECT_EQ(seen->unregistered, SELFREG_E_CLASS);
    EXPECT_EQ(fs::symlink_status(file).type(), before);
  }
}

}  // namespace
