#pragma once
// The device lock of TQ710B and TQ710S: serialises the device calls of every instance of one
// component in every process, and counts the live instances.
//
// The mutex is an exclusive flock on "<directory>/<mutex name>.lock": opening with O_CREAT is
// atomic, so two processes cannot race creating it, and the kernel drops the lock of a holder
// that died. Each instance owns one open-file-description byte lock in
// "<directory>/<section>.instances"; the count is the number of bytes locked, so an instance
// killed without its destructor leaves the count too. Files are 0660 in a 02770 directory:
// open to the group, never to every account. A folder that exists already is used only when it
// belongs to this user or root and is not writable by every account.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::components {

class DeviceLock {
 public:
  // Long enough for the slowest transfer: a full log read at 9600 baud runs for many minutes.
  static constexpr std::chrono::milliseconds kDefaultWaitLimit{30 * 60 * 1000};
  static constexpr int kMaxInstances = 1024;

  static std::filesystem::path defaultDirectory();  // /tmp/tessaly-locks

  // section "TQ710B", mutex "mutx_TQ710B".
  DeviceLock(std::string section, std::string mutexName,
             std::filesystem::path directory = defaultDirectory(),
             std::chrono::milliseconds waitLimit = kDefaultWaitLimit);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

  // False when the lock files could not be opened: every acquire then fails.
  bool valid() const { return mutexFd_ >= 0; }
  // Why the lock folder was refused (another user's, writable by everyone, not a folder);
  // empty when it was accepted.
  const std::string& problem() const { return problem_; }
  // This instance was the first live one when it was created.
  bool first() const { return first_; }

  void setWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit; }
  // Waits at most the wait limit; true when the lock is held. A holder that acquires again
  // nests: an operation that holds the lock may call another that takes it, and only the
  // outermost release lets it go.
  bool acquire();
  bool tryAcquire();
  void release();
  bool held() const { return depth_ > 0; }

  // Live instances of the section in `directory`; nullopt when the count cannot be read.
  static std::optional<int32_t> instanceCount(const std::string& section,
                                              const std::filesystem::path& directory = defaultDirectory());

  class Hold {
   public:
    explicit Hold(DeviceLock& lock) : lock_(lock), held_(lock.acquire()) {}
    ~Hold() {
      if (held_) lock_.release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return held_; }

   private:
    DeviceLock& lock_;
    bool held_;
  };

 private:
  std::filesystem::path directory_;
  std::string section_;
  std::string problem_;
  std::chrono::milliseconds waitLimit_;
  int mutexFd_ = -1;
  int slotFd_ = -1;
  bool first_ = false;
  int depth_ = 0;  // nested holds of this instance
};

}  // namespace tessaly::components
