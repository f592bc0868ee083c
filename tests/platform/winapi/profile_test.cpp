// The ports profile: where it lives, how values are read and rewritten.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/winapi/profile.h"
#include "tests/support/odd_files.h"

using namespace tessaly::winapi;
namespace fs = std::filesystem;

namespace {

// Each test works in a folder named after the process id, with XDG_CONFIG_HOME pointing at it, so
// the user's own profile is not touched. SetUp only clears that folder and does not make it; a
// test starts with no profile until writeFile or a write under test creates one.
class PortsProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tessaly-profile-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  void writeFile(const std::string& text) {
    fs::create_directories(dir / "tessaly");
    std::ofstream(dir / "tessaly" / "ports.ini") << text;
  }
  std::string readFile() {
    std::ifstream in(dir / "tessaly" / "ports.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

}  // namespace

TEST_F(PortsProfile, LivesUnderTheConfigFolder) {
  EXPECT_EQ(portsProfilePath(), dir / "tessaly" / "ports.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(portsProfilePath(), fs::path(home) / ".config" / "tessaly" / "ports.ini");
  }
}

TEST_F(PortsProfile, ReadsPortsAndDevicesIgnoringCase) {
  // The text mixes both line endings, letter cases, a comment line and spaces around values. Keys
  // under [ports] carry a colon before the equals sign, those under [Devices] do not.
  writeFile("; line settings\r\n[ports]\r\ncom1: = 9600,e,8,2\r\nCOM2:=\r\n[Devices]\nCOM3 = /dev/pts/7\n");
  EXPECT_EQ(readPortSetting(1), "9600,e,8,2");
  // An entry with nothing after the equals sign gives an empty text, while a port without an entry
  // (COM4 below) gives no value.
  EXPECT_EQ(readPortSetting(2), "");
  EXPECT_FALSE(readPortSetting(4));
  EXPECT_EQ(comDevicePath(3), "/dev/pts/7");
  // Without a [Devices] entry the device number is the port number less one: COM1 gives ttyS0,
  // COM12 gives ttyS11.
  EXPECT_EQ(comDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(comDevicePath(12), "/dev/ttyS11");
}

TEST_F(PortsProfile, WritingOneValueKeepsEverythingElse) {
  EXPECT_TRUE(writePortSetting(2, "19200,n,8,1"));  // no file yet
  EXPECT_EQ(readPortSetting(2), "19200,n,8,1");
  writeFile("; keep me\n[Ports]\nCOM1:=9600,n,8,1\nCOM2:=4800,n,8,1\n\n[Devices]\nCOM2=/dev/pts/9\n");
  EXPECT_TRUE(writePortSetting(2, "38400,o,8,1"));
  EXPECT_TRUE(writePortSetting(5, "1200,n,8,1"));
  // COM2 changes in place, and only under [Ports], though [Devices] has a COM2 too. The new COM5
  // goes after the last entry of its section, before the blank line.
  EXPECT_EQ(readFile(),
            "; keep me\n[Ports]\nCOM1:=9600,n,8,1\nCOM2:=38400,o,8,1\nCOM5:=1200,n,8,1\n\n"
            "[Devices]\nCOM2=/dev/pts/9\n");
  // A value with a line break would smuggle in entries of its own.
  EXPECT_FALSE(writePortSetting(1, "9600,n,8,1\n[Devices]\nCOM1=/etc/passwd"));
  // The default shows that the refused text added no COM1 entry under [Devices].
  EXPECT_EQ(comDevicePath(1), "/dev/ttyS0");
  // Nothing of the temporary files is left behind.
  for (auto& e : fs::directory_iterator(dir / "tessaly")) {
    const auto name = e.path().filename().string();
    EXPECT_TRUE(name == "ports.ini" || name == "ports.ini.lock") << name;
  }
}

TEST_F(PortsProfile, IsWrittenPrivatelyWhateverTheUmask) {
  // With a umask of 0 no bits are masked away, so the mode seen is the one the writer chose. The
  // second write covers replacing an existing file.
  const mode_t old = ::umask(0);
  EXPECT_TRUE(writePortSetting(1, "9600,n,8,1"));
  EXPECT_TRUE(writePortSetting(1, "4800,n,8,1"));
  ::umask(old);
  const auto perms = fs::status(dir / "tessaly" / "ports.ini").permissions();
  EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PortsProfile, WithoutAHomeLivesInAFolderOfThisUserOnly) {
  // HOME is copied before it is unset, and put back before the checks, since a failing ASSERT
  // leaves the test early.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const fs::path base = "/tmp/tessaly-" + std::to_string(::getuid());
  const auto path = portsProfilePath();
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(path, base / "tessaly" / "ports.ini");
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(base.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  // The mask keeps the group and other bits: 0700 leaves 0, 0755 would leave 055.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// Whatever sits in the profile's place, the port look-ups end at once, name the file and open no
// port on a guessed device; the odd thing is left as it was.
TEST_F(PortsProfile, AProfileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const auto& cases = tessaly::testing::kOddFilesNoLinkFollowed;

  const fs::path profile = dir / "tessaly" / "ports.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(profile.parent_path());
    tessaly::testing::plantOddFile(profile, c.kind);
    const auto before = fs::symlink_status(profile).type();
    struct Seen {
      std::optional<std::string> setting;
      std::string device, problem;
      // Starts as true, so the check below passes only if the write really returned false.
      bool written = true;
    };
    // The lambda shares ownership, so the results live as long as it does, even past this round of
    // the loop.
    const auto seen = std::make_shared<Seen>();
    if (!tessaly::testing::endsInTime(
            [seen] {
              seen->setting = readPortSetting(1);
              seen->device = comDevicePath(1);
              seen->problem = portsProfileProblem();
              seen->written = writePortSetting(1, "9600,n,8,1");
            },
            profile))
      continue;
    EXPECT_FALSE(seen->setting);
    // Empty, not the /dev/ttyS0 that a merely missing entry gives.
    EXPECT_EQ(seen->device, "");
    EXPECT_FALSE(seen->written);
    EXPECT_NE(seen->problem.find("\"" + profile.string() + "\""), std::string::npos) << seen->problem;
    EXPECT_NE(seen->problem.find(c.says), std::string::npos) << seen->problem;
    EXPECT_EQ(fs::symlink_status(profile).type(), before);
  }
}
