// The device lock between real processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tessaly/components/device_lock.h"
#include "test_dirs.h"

using namespace tessaly::components;
using namespace std::chrono_literals;

namespace {

// Reads one status byte from a child; 0 when the pipe closed or nothing came for a long time.
char readStatus(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 60000) <= 0) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

void say(int fd, char c) { (void)!::write(fd, &c, 1); }

struct Child {
  pid_t pid = -1;
  int status = -1;  // read end of the child's status pipe
};

// Forks a child that runs `body(writeFd)` and exits.
template <typename F>
Child spawn(F body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

TEST(DeviceLockProcesses, ASecondProcessWaitsAndGoesOnWhenTheHolderIsKilled) {
  TempDir dir;
  Child holder = spawn([&](int out) {
    DeviceLock lock("TQ710B", "mutx_TQ710B", dir.path);
    say(out, lock.first() ? 'F' : 'f');
    say(out, lock.acquire() ? 'H' : 'x');
    ::pause();  // holds the lock until killed
  });
  ASSERT_GT(holder.pid, 0);
  EXPECT_EQ(readStatus(holder.status), 'F');  // the first instance in the system
  ASSERT_EQ(readStatus(holder.status), 'H');

  Child waiter = spawn([&](int out) {
    DeviceLock lock("TQ710B", "mutx_TQ710B", dir.path, 60s);
    say(out, lock.first() ? 'F' : 'f');
    say(out, lock.tryAcquire() ? 'x' : 'W');  // busy while the holder lives
    say(out, lock.acquire() ? 'G' : 'x');
    lock.release();
  });
  ASSERT_GT(waiter.pid, 0);
  EXPECT_EQ(readStatus(waiter.status), 'f');  // opened, not created
  EXPECT_EQ(readStatus(waiter.status), 'W');
  EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 2);

  ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
  int st = 0;
  ::waitpid(holder.pid, &st, 0);
  EXPECT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(readStatus(waiter.status), 'G');
  ::waitpid(waiter.pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ::close(holder.status);
  ::close(waiter.status);

  // The killed holder never ran its destructor, yet nobody is counted any more.
  EXPECT_EQ(DeviceLock::instanceCount("TQ710B", dir.path), 0);
  DeviceLock next("TQ710B", "mutx_TQ710B", dir.path);
  EXPECT_TRUE(next.first());
  EXPECT_TRUE(next.tryAcquire());
}

}  // namespace
