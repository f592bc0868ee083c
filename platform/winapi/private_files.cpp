#include "platform/winapi/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tessaly::winapi {
namespace {

// Why a file of this kind is no settings file.
SettingsFile notRegular(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISLNK(mode)  ? "a symbolic link"
                                      : "a special file";
  SettingsFile out;
  out.status = SettingsFile::Status::Refused;
  out.reason = std::string("is ") + kind + ", not a regular file";
  out.refusal = SettingsFile::Refusal::NotRegular;
  out.kind = mode & S_IFMT;
  return out;
}

SettingsFile unreadable(int error) {
  SettingsFile out;
  out.status = SettingsFile::Status::Refused;
  out.reason = std::string("cannot be read: ") + std::strerror(error);
  out.refusal = SettingsFile::Refusal::Unreadable;
  out.error = error;
  return out;
}

SettingsFile tooLarge(std::size_t limit) {
  SettingsFile out;
  out.status = SettingsFile::Status::Refused;
  out.reason = "is larger than " + std::to_string(limit) + " bytes, too large for a settings file";
  out.refusal = SettingsFile::Refusal::TooLarge;
  out.limit = limit;
  return out;
}

}  // namespace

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

SettingsFile readSettingsFile(const std::filesystem::path& path, FinalLink link, std::size_t limit) {
  // Looked at before opening, so that a device is never opened (a serial line raises its
  // modem lines on open); the kind is checked again on the open descriptor below.
  struct stat st {};
  const int found = link == FinalLink::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (found != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    return unreadable(error);
  }
  if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);

  // O_NONBLOCK: should a named pipe be put in its place meanwhile, the open does not wait for
  // a writer.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    if (error == ELOOP && link == FinalLink::Refuse) return notRegular(S_IFLNK);
    return unreadable(error);
  }
  SettingsFile out;
  if (::fstat(fd, &st) != 0) {
    out = unreadable(errno);
  } else if (!S_ISREG(st.st_mode)) {
    out = notRegular(st.st_mode);
  } else if (st.st_size < 0 || std::size_t(st.st_size) > limit) {
    out = tooLarge(limit);
  } else {
    out.status = SettingsFile::Status::Read;
    out.mode = st.st_mode;
    char chunk[8192];
    for (;;) {
      const auto r = ::read(fd, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        out = unreadable(errno);
        break;
      }
      if (r == 0) break;
      // The file may have grown since fstat.
      if (out.bytes.size() + std::size_t(r) > limit) {
        out = tooLarge(limit);
        break;
      }
      out.bytes.append(chunk, std::size_t(r));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace tessaly::winapi
