#include "platform/winapi/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tessaly::winapi {

std::filesystem::path userConfigBase() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  const std::string dir = "/tmp/tessaly-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // Someone else may have made the name first, or planted a link there.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077))
    return {};
  return dir;
}

bool replaceFilePrivately(const std::filesystem::path& path, std::string_view body) {
  if (path.empty()) return false;
  std::string name = path.string() + ".XXXXXX";
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back('\0');
  // mkostemp creates with O_EXCL and mode 0600: an existing file or link is never opened.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < body.size()) {
    const auto r = ::write(fd, body.data() + done, body.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) ok = false;
    else done += std::size_t(r);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.data(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.data());
  return ok;
}

}  // namespace tessaly::winapi
