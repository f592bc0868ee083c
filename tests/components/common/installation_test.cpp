// The controls installed as tools/run.sh installs them: its registration script, with the
// registry tool tools/regsvr, writes the user's registry file; then each control is created by
// ProgID through the automation layer, as the main window creates them, and must be the control
// that ProgID names, answering members of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tessaly/automation/registry.h"

using namespace tessaly;
using automation::DispResult;
using automation::InvokeKind;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

struct Member {
  const char* name;
  int32_t dispid;
};

struct Installed {
  const char* file;  // in the program's folder
  const char* progId;
  const char* pageProgId;  // nullptr: no property page
  std::vector<Member> members;
  // One call that only this kind of control answers so.
  std::function<void(automation::Dispatch&)> answers;
};

// A fresh terminal control reports the last-error code 0 at its own GetLastError dispid.
std::function<void(automation::Dispatch&)> lastErrorAt(int32_t dispid) {
  return [dispid](automation::Dispatch& d) {
    int32_t code = -1;
    EXPECT_EQ(d.invoke(dispid, InvokeKind::Method, {Variant::refI4(&code)}), DispResult::Ok);
    EXPECT_EQ(code, 0);
  };
}

const std::vector<Installed>& controls() {
  static const std::vector<Installed> all = {
      {"libTQ710B.so", "TQ710B.TQ710BCtrl.1", nullptr, {{"GetLastError", 20}, {"Baudrate", 61}}, lastErrorAt(20)},
      {"libTQ710S.so", "TQ710S.TQ710SCtrl.1", nullptr, {{"GetLastError", 20}, {"SetBellTimeWithCommon", 55}},
       lastErrorAt(20)},
      {"libTQ742E.so", "TQ742E.TQ742ECtrl.1", nullptr,
       {{"WaitDialTime", 6}, {"GetLastError", 7}, {"Baudrate", 10}},
       [](automation::Dispatch& d) {
         lastErrorAt(7)(d);
         // The dial wait set by name, as the terminal windows set it, reads back at its dispid.
         EXPECT_EQ(d.putProperty("WaitDialTime", Variant::i4(45)), DispResult::Ok);
         Variant v;
         EXPECT_EQ(d.invoke(6, InvokeKind::PropertyGet, {}, &v), DispResult::Ok);
         EXPECT_EQ(v.value().toI4(), 45);
       }},
      {"libTQ706C.so", "TQ706C.TQ706CCtrl.1", "TQ706C.TQ706CPropPage.1", {{"GetLastError", 21}}, lastErrorAt(21)},
      {"libTRW830C.so", "TRW830C.TRW830CCtrl.1", "TRW830C.TRW830CPropPage.1", {{"GetLastError", 18}},
       lastErrorAt(18)},
      {"libFontForTQ.so", "FONTFORTQ.FontForTQCtrl.1", "FONTFORTQ.FontForTQPropPage.1",
       {{"GetTextBitmap", 1}, {"SetTextBitmap", 2}},
       [](automation::Dispatch& d) {
         int32_t record[54] = {};
         Variant r;
         EXPECT_EQ(d.invoke(1, InvokeKind::Method,
                            {Variant::i4(1), Variant::bstr("AB"), Variant::callerArray({record, 54})}, &r),
                   DispResult::Ok);
         EXPECT_TRUE(r.asBool());
         EXPECT_GT(record[0] & 0xFF, 0);  // twice the rendered columns
       }},
  };
  return all;
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    home = fs::temp_directory_path() /
           ("tessaly-install-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(home);
    fs::create_directories(home);
    // The user's registry file of the installation: the default path under this home.
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  static fs::path build() { return TESSALY_BUILD_DIR; }
  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  // Exactly what tools/run.sh runs after its build.
  static void installAsRunShDoes() {
    const fs::path script = fs::path(TESSALY_SOURCE_DIR) / "tools" / "register_controls.sh";
    ASSERT_EQ(std::system(("bash " + quoted(script) + " " + quoted(build())).c_str()), 0);
  }
  static void unregister(const Installed& c) {
    const std::string tool = quoted(build() / "tools" / "tessaly_regsvr");
    ASSERT_EQ(std::system((tool + " -u " + quoted(build() / "bin" / c.file)).c_str()), 0) << c.file;
  }

  static std::string registryText() {
    std::ifstream in(automation::RegistryFile::defaultPath());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int sections(const std::string& prefix) {
    std::istringstream in(registryText());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("[" + prefix, 0) == 0;
    return n;
  }

  // Created by ProgID from the file the registry names for it, with members of its own.
  static void expectCreatesItsOwnControl(const Installed& c) {
    SCOPED_TRACE(c.progId);
    const auto reg = automation::lookupProgId(automation::RegistryFile::defaultPath(), c.progId);
    ASSERT_TRUE(reg);
    EXPECT_EQ(fs::path(reg->library).filename(), c.file);
    auto control = automation::createObject(c.progId);
    ASSERT_NE(control, nullptr);
    for (const Member& m : c.members) EXPECT_EQ(control->idOfName(m.name), m.dispid) << m.name;
    c.answers(*control);
  }

  fs::path home;
};

TEST_F(Installation, RunShRegistersTheControlsWithThisScript) {
  std::ifstream in(fs::path(TESSALY_SOURCE_DIR) / "tools" / "run.sh");
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("bash tools/register_controls.sh build"), std::string::npos);
}

TEST_F(Installation, EveryProgIdCreatesItsOwnControl) {
  installAsRunShDoes();
  // One class section per control and page, one type library per control file.
  EXPECT_EQ(sections("CLSID\\"), 9) << registryText();
  EXPECT_EQ(sections("TypeLib\\"), 6) << registryText();
  for (const Installed& c : controls()) expectCreatesItsOwnControl(c);
}

class Uninstall : public Installation, public ::testing::WithParamInterface<size_t> {};

TEST_P(Uninstall, RemovesOnlyThatControlsEntries) {
  const Installed& gone = controls()[GetParam()];
  installAsRunShDoes();
  unregister(gone);
  const auto registry = automation::RegistryFile::defaultPath();
  EXPECT_FALSE(automation::lookupProgId(registry, gone.progId));
  EXPECT_EQ(automation::createObject(gone.progId), nullptr);
  if (gone.pageProgId) {
    EXPECT_FALSE(automation::lookupProgId(registry, gone.pageProgId));
  }
  EXPECT_EQ(sections("TypeLib\\"), 5);
  for (const Installed& c : controls()) {
    if (&c == &gone) continue;
    expectCreatesItsOwnControl(c);
    if (c.pageProgId) {
      EXPECT_TRUE(automation::lookupProgId(registry, c.pageProgId)) << c.pageProgId;
    }
  }
  // Registered again, it is back beside the others.
  installAsRunShDoes();
  expectCreatesItsOwnControl(gone);
}

INSTANTIATE_TEST_SUITE_P(EachControl, Uninstall, ::testing::Range<size_t>(0, 6), [](const auto& info) {
  std::string name = controls()[info.param].file;
  return name.substr(3, name.size() - 6);  // libTQ710B.so -> TQ710B
});

}  // namespace
