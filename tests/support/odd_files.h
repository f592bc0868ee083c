#pragma once
// Things that may sit where a settings file belongs (a named pipe, a folder, links to them), and
// a guard that fails a test instead of letting it hang on a reader that waits for a writer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace tessaly::testing {

enum class OddFile { NamedPipe, Folder, LinkToNamedPipe, LinkToDevice, LinkToRegularFile };

// Each odd thing, with what a reader that follows no link says of it. A private file that is
// written only by rename is never a link of ours, so even a link to a regular file is refused.
struct OddFileCase {
  const char* name;
  OddFile kind;
  const char* says;
};
inline constexpr OddFileCase kOddFilesNoLinkFollowed[] = {
    {"named pipe", OddFile::NamedPipe, "is a named pipe"},
    {"folder", OddFile::Folder, "is a folder"},
    {"link to a named pipe", OddFile::LinkToNamedPipe, "is a symbolic link"},
    {"link to a device", OddFile::LinkToDevice, "is a symbolic link"},
    {"link to a regular file", OddFile::LinkToRegularFile, "is a symbolic link"},
};

// Puts a thing of that kind at path (whose folder exists). A link's target sits beside it.
inline void plantOddFile(const std::filesystem::path& path, OddFile kind) {
  namespace fs = std::filesystem;
  const fs::path target = path.string() + ".target";
  switch (kind) {
    case OddFile::NamedPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case OddFile::Folder: fs::create_directory(path); break;
    case OddFile::LinkToNamedPipe:
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
      fs::create_symlink(target, path);
      break;
    case OddFile::LinkToDevice: fs::create_symlink("/dev/zero", path); break;
    case OddFile::LinkToRegularFile:
      std::ofstream(target) << "\n";
      fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
      fs::create_symlink(target, path);
      break;
  }
}

// Runs work on a thread of its own and waits for it at most `limit`. Should it still be
// running, the test fails and whatever reader is stuck on a named pipe at pipe (or at the
// target of a link there) is given a writer that closes at once; a thread that still does not
// end (reading a device without end) is left behind, so work must own what it uses (capture by
// value).
template <typename Work>
bool endsInTime(Work work, const std::filesystem::path& pipe,
                std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
  auto done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  ADD_FAILURE() << "still waiting after " << limit.count() << " ms on " << pipe;
  const std::string pipes[] = {pipe.string(), pipe.string() + ".target"};
  for (int i = 0; i < 40 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i)
    for (const auto& p : pipes) {
      const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  return false;
}

}  // namespace tessaly::testing
