/*
 * Serialises device access between control instances, across processes too, and counts the live
 * instances of a section. Two files in a shared folder carry the state: a whole-file flock on the
 * .lock file is the mutex, and each instance holds one locked byte of the .instances file for its
 * lifetime. The constructor opens both and claims a byte; if any of that fails, no descriptor is
 * stored and acquiring fails from then on. Both kinds of lock belong to the open file, so the
 * kernel drops them when a process ends and no stale count remains.
 */
#include "tessaly/components/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tessaly::components {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0660;
// The set-group-ID bit makes files created in the folder take the folder's group, so members of
// that group can share them through mode 0660.
constexpr mode_t kDirMode = 02770;

// The folder may have been made by another account first: take it only when it is ours or
// root's and nobody outside its group may change it, so no other user can hold its locks.
std::string ensureDirectory(const fs::path& dir) {
  if (::mkdir(dir.c_str(), kDirMode) == 0) {
    ::chmod(dir.c_str(), kDirMode);  // the umask must not take the group's rights away
    return {};
  }
  if (errno != EEXIST) return "cannot create the lock folder " + dir.string() + ": " + std::strerror(errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "cannot examine the lock folder " + dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "the lock folder " + dir.string() + " is not a folder";
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "the lock folder " + dir.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & S_IWOTH) return "the lock folder " + dir.string() + " is writable by every user";
  return {};
}

// O_NOFOLLOW refuses a symbolic link as the last path component, and the fstat check accepts
// regular files only. Only the owner may change a file's mode, so the umask's effect is undone
// just for files of our own.
int openShared(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != kFileMode) ::fchmod(fd, kFileMode);
  return fd;
}

// The callers pass open-file-description commands, so two instances in one process conflict like
// two processes do. These commands need l_pid to be 0, which the empty initialiser provides.
bool lockByte(int fd, int index, short type, int cmd) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = index;
  fl.l_len = 1;
  return ::fcntl(fd, cmd, &fl) == 0;
}

// Counts the instance bytes locked by any open file description other than `fd`'s.
std::optional<int32_t> countLocked(int fd) {
  int32_t n = 0;
  for (int i = 0; i < DeviceLock::kMaxInstances; ++i) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = i;
    // The query asks whether a write lock could be placed on this byte; l_type comes back as
    // F_UNLCK when nothing stands in the way.
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return std::nullopt;
    if (fl.l_type != F_UNLCK) ++n;
  }
  return n;
}

}  // namespace

fs::path DeviceLock::defaultDirectory() { return "/tmp/tessaly-locks"; }

DeviceLock::DeviceLock(std::string section, std::string mutexName, fs::path directory,
                       std::chrono::milliseconds waitLimit)
    : directory_(std::move(directory)), section_(std::move(section)), waitLimit_(waitLimit) {
  problem_ = ensureDirectory(directory_);
  if (!problem_.empty()) {
    std::fprintf(stderr, "%s: device lock refused: %s\n", section_.c_str(), problem_.c_str());
    return;
  }
  const int mutexFd = openShared(directory_ / (mutexName + ".lock"));
  const int slotFd = openShared(directory_ / (section_ + ".instances"));
  if (mutexFd < 0 || slotFd < 0) {
    if (mutexFd >= 0) ::close(mutexFd);
    if (slotFd >= 0) ::close(slotFd);
    return;
  }
  bool counted = false;
  // Takes the first free byte without waiting. With bytes 0 and 2 held, a new instance gets byte
  // 1; with all kMaxInstances held, the lock is unusable.
  for (int i = 0; i < kMaxInstances && !counted; ++i)
    counted = lockByte(slotFd, i, F_WRLCK, F_OFD_SETLK);
  if (!counted) {
    ::close(mutexFd);
    ::close(slotFd);
    return;
  }
  mutexFd_ = mutexFd;
  slotFd_ = slotFd;
  // Our own byte is invisible to a query through our own description: count with a fresh one.
  const int probe = openShared(directory_ / (section_ + ".instances"));
  if (probe >= 0) {
    // Exactly one locked byte means it is ours alone. A failed count becomes 0 and so does not
    // claim to be first.
    first_ = countLocked(probe).value_or(0) == 1;
    ::close(probe);
  }
}

DeviceLock::~DeviceLock() {
  if (depth_ > 0) {
    ::flock(mutexFd_, LOCK_UN);
    depth_ = 0;
  }
  if (mutexFd_ >= 0) ::close(mutexFd_);
  if (slotFd_ >= 0) ::close(slotFd_);  // drops this instance's byte: the count goes down
}

// Nested calls only raise depth_, and each success needs its own release(). On a failed flock
// errno is left for acquire() to examine.
bool DeviceLock::tryAcquire() {
  if (mutexFd_ < 0) return false;
  if (depth_ > 0) {
    ++depth_;
    return true;
  }
  if (::flock(mutexFd_, LOCK_EX | LOCK_NB) != 0) return false;
  depth_ = 1;
  return true;
}

bool DeviceLock::acquire() {
  if (mutexFd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (tryAcquire()) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The pauses run 1, 2, 4, 8, 16 and then 20 ms, each cut to the time left. The deadline is
    // checked after an attempt, so even a zero limit tries once.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

void DeviceLock::release() {
  if (depth_ == 0) return;
  // Only the outermost release unlocks: from depth 2 the first call leaves the file locked.
  if (--depth_ == 0) ::flock(mutexFd_, LOCK_UN);
}

std::optional<int32_t> DeviceLock::instanceCount(const std::string& section, const fs::path& directory) {
  const fs::path file = directory / (section + ".instances");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // The file is not created here, so a missing one means that no instance has ever registered: 0.
  // Other failures give nullopt, which keeps "unknown" apart from "none".
  if (fd < 0) return errno == ENOENT ? std::optional<int32_t>(0) : std::nullopt;
  auto n = countLocked(fd);
  ::close(fd);
  return n;
}

}  // namespace tessaly::components
