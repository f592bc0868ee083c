#pragma once
// The profile file that stands in for the Windows "Ports" profile section and the registry value
// written by Set_Com_Port: ${XDG_CONFIG_HOME:-$HOME/.config}/tessaly/ports.ini, with [Ports]
// ("COMn:" = "9600,n,8,1") and [Devices] ("COMn" = device path).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::winapi {

std::filesystem::path portsProfilePath();

// An INI file kept line by line, so that rewriting one value leaves the rest as it was.
// Section and key names compare without regard to case, as the Windows profile does.
class IniFile {
 public:
  // A missing file loads as empty. So does one that is not a regular file, or cannot be read,
  // and problem() then says why, naming the file.
  static IniFile load(const std::filesystem::path& path);
  static IniFile parse(std::string_view text);
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  void set(std::string_view section, std::string_view key, std::string_view value);
  std::string text() const;
  // Writes a temporary file beside the target and renames it over the target.
  bool saveAtomically(const std::filesystem::path& path) const;
  const std::string& problem() const { return problem_; }

 private:
  std::vector<std::string> lines_;
  std::string problem_;
};

// The value of "COMn:" in [Ports]; empty when there is none or the profile is unusable.
std::optional<std::string> readPortSetting(int port);
// Sets "COMn:" in [Ports] (the write side of Set_Com_Port). False when the value cannot be stored
// or the profile is unusable (it is left as it is).
bool writePortSetting(int port, std::string_view value);
// The device of COMn: [Devices] "COMn", or /dev/ttyS(n-1). Empty when the profile is unusable,
// so that no port opens on a guessed device.
std::string comDevicePath(int port);
// Why the ports profile cannot be used (it is not a regular file, or cannot be read), naming
// the file; empty when it is fine or missing. Each look-up above also writes this to stderr.
std::string portsProfileProblem();

}  // namespace tessaly::winapi
