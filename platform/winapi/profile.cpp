/*
 * Reads and edits an ini file of serial port settings as a plain list of lines, so that comments,
 * order and entries it does not know survive a rewrite. Each look-up loads the file afresh; a
 * write locks, loads, changes one entry and replaces the file. A missing file acts as an empty
 * one, whereas a refused one carries a problem text, which callers must test before they save or
 * fall back to a default.
 */
#include "platform/winapi/profile.h"

#include "platform/winapi/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tessaly::winapi {
namespace {

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// The sizes are compared first because std::equal takes only the start of b and would read past a
// shorter one.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> sectionOf(const std::string& line) {
  const auto t = trim(line);
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') return trim(t.substr(1, t.size() - 2));
  return std::nullopt;
}

bool isComment(const std::string& t) { return t.empty() || t[0] == ';' || t[0] == '#'; }

// Serialises writers of the profile across processes; the file itself is replaced by rename.
class ProfileLock {
 public:
  explicit ProfileLock(const std::filesystem::path& profile) {
    // The lock sits on a file of its own: each save renames a new file over the profile, so a lock
    // on the profile would stay with the replaced file.
    const auto path = profile.string() + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::filesystem::path portsProfilePath() {
  const auto base = userConfigBase();
  if (base.empty()) return {};
  return base / "tessaly" / "ports.ini";
}

IniFile IniFile::load(const std::filesystem::path& path) {
  // The profile is only ever written by rename, so a link in its place is not ours to follow.
  const auto file = readSettingsFile(path, FinalLink::Refuse);
  if (file.status == SettingsFile::Status::Read) return parse(file.bytes);
  IniFile ini;
  if (file.status == SettingsFile::Status::Refused)
    ini.problem_ = "The ports profile \"" + path.string() + "\" " + file.reason + ".";
  return ini;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF endings are accepted; text() writes them back with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines_.push_back(line);
  }
  return ini;
}

// The first match wins, even when the section occurs twice. Lines split at their first '=', so
// "COM3=a=b" gives "a=b" for COM3; an entry with nothing after the '=' gives an empty string, not
// nullopt.
std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  bool inside = false;
  for (const auto& line : lines_) {
    if (auto s = sectionOf(line)) {
      inside = sameName(*s, section);
      continue;
    }
    const auto t = trim(line);
    if (!inside || isComment(t)) continue;
    const auto eq = t.find('=');
    if (eq != std::string::npos && sameName(trim(t.substr(0, eq)), key))
      return trim(t.substr(eq + 1));
  }
  return std::nullopt;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inside = false;
  std::optional<std::size_t> lastOfSection;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto s = sectionOf(lines_[i])) {
      inside = sameName(*s, section);
      if (inside) lastOfSection = i;
      continue;
    }
    if (!inside) continue;
    const auto t = trim(lines_[i]);
    // Comments count but blank lines do not: with "[Ports]", "COM1:=x", "" and "[Devices]" this
    // ends at 1, and a new entry for Ports goes in at index 2, before the blank line.
    if (!t.empty()) lastOfSection = i;
    if (isComment(t)) continue;
    const auto eq = t.find('=');
    if (eq != std::string::npos && sameName(trim(t.substr(0, eq)), key)) {
      lines_[i] = entry;
      return;
    }
  }
  if (lastOfSection) {
    lines_.insert(lines_.begin() + std::ptrdiff_t(*lastOfSection) + 1, entry);
    return;
  }
  if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(entry);
}

std::string IniFile::text() const {
  std::string out;
  for (const auto& line : lines_) out += line + "\n";
  return out;
}

bool IniFile::saveAtomically(const std::filesystem::path& path) const {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return replaceFilePrivately(path, text());
}

namespace {

// The profile as a port look-up sees it: an unusable one is said on stderr, where a link
// library that answers only 1 or 0 can still leave the reason.
IniFile loadForLookUp(const std::filesystem::path& path) {
  auto ini = IniFile::load(path);
  if (!ini.problem().empty()) std::fprintf(stderr, "%s\n", ini.problem().c_str());
  return ini;
}

}  // namespace

std::optional<std::string> readPortSetting(int port) {
  return loadForLookUp(portsProfilePath()).get("Ports", "COM" + std::to_string(port) + ":");
}

bool writePortSetting(int port, std::string_view value) {
  // A line break in the value would add entries of its own to the file.
  if (port < 1 || value.find_first_of("\r\n") != std::string_view::npos) return false;
  const auto path = portsProfilePath();
  if (path.empty()) return false;
  std::error_code ec;
  // The lock file lives in this folder, so the folder must exist first.
  std::filesystem::create_directories(path.parent_path(), ec);
  // Held from the load to the rename; otherwise two writers could load the same text and the later
  // save would drop the earlier change.
  ProfileLock lock(path);
  auto ini = loadForLookUp(path);
  // Saving now would replace the refused file by one holding just this entry.
  if (!ini.problem().empty()) return false;
  ini.set("Ports", "COM" + std::to_string(port) + ":", value);
  return ini.saveAtomically(path);
}

std::string comDevicePath(int port) {
  const auto ini = loadForLookUp(portsProfilePath());
  if (!ini.problem().empty()) return {};
  // Keys in [Devices] carry no colon, unlike those in [Ports]. An empty entry counts as none, and
  // COM1 then becomes /dev/ttyS0.
  if (auto device = ini.get("Devices", "COM" + std::to_string(port)); device && !device->empty()) return *device;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string portsProfileProblem() { return IniFile::load(portsProfilePath()).problem(); }

}  // namespace tessaly::winapi
