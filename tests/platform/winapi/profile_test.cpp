// The ports profile: where it lives, how values are read and rewritten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/winapi/profile.h"

using namespace tessaly::winapi;
namespace fs = std::filesystem;

namespace {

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
  writeFile("; line settings\r\n[ports]\r\ncom1: = 9600,e,8,2\r\nCOM2:=\r\n[Devices]\nCOM3 = /dev/pts/7\n");
  EXPECT_EQ(readPortSetting(1), "9600,e,8,2");
  EXPECT_EQ(readPortSetting(2), "");
  EXPECT_FALSE(readPortSetting(4));
  EXPECT_EQ(comDevicePath(3), "/dev/pts/7");
  EXPECT_EQ(comDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(comDevicePath(12), "/dev/ttyS11");
}

TEST_F(PortsProfile, WritingOneValueKeepsEverythingElse) {
  EXPECT_TRUE(writePortSetting(2, "19200,n,8,1"));  // no file yet
  EXPECT_EQ(readPortSetting(2), "19200,n,8,1");
  writeFile("; keep me\n[Ports]\nCOM1:=9600,n,8,1\nCOM2:=4800,n,8,1\n\n[Devices]\nCOM2=/dev/pts/9\n");
  EXPECT_TRUE(writePortSetting(2, "38400,o,8,1"));
  EXPECT_TRUE(writePortSetting(5, "1200,n,8,1"));
  EXPECT_EQ(readFile(),
            "; keep me\n[Ports]\nCOM1:=9600,n,8,1\nCOM2:=38400,o,8,1\nCOM5:=1200,n,8,1\n\n"
            "[Devices]\nCOM2=/dev/pts/9\n");
  // A value with a line break would smuggle in entries of its own.
  EXPECT_FALSE(writePortSetting(1, "9600,n,8,1\n[Devices]\nCOM1=/etc/passwd"));
  EXPECT_EQ(comDevicePath(1), "/dev/ttyS0");
  // Nothing of the temporary files is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir / "tessaly"))
    files += e.path().filename().string().find(".tmp.") == std::string::npos ? 0 : 1;
  EXPECT_EQ(files, 0);
}
