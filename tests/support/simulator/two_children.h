#pragma once
// Two processes driving one simulated terminal at once: each child runs the body with its index
// (0 or 1) and exits with what the body returns. Both wait at a start line until both exist, so
// their work overlaps in time. The children may use only what they create themselves: the
// simulator's threads live on in the parent alone.
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace tessaly::sim {

// Exit codes of the two children; -1 for one that did not exit normally. `beforeStart` runs in
// the parent once both children exist, just before they are let go.
template <typename Body, typename BeforeStart = void (*)()>
std::array<int, 2> runInTwoChildren(Body body, BeforeStart beforeStart = [] {}) {
  int start[2];
  if (::pipe(start) != 0) return {-1, -1};
  std::array<pid_t, 2> pids{-1, -1};
  for (int i = 0; i < 2; ++i) {
    pids[i] = ::fork();
    if (pids[i] == 0) {
      ::close(start[1]);
      char c;
      while (::read(start[0], &c, 1) > 0) {
      }
      ::_exit(body(i));
    }
  }
  beforeStart();
  // Closing the write end lets both children past the start line at once.
  ::close(start[0]);
  ::close(start[1]);
  std::array<int, 2> codes{-1, -1};
  for (int i = 0; i < 2; ++i) {
    if (pids[i] <= 0) continue;
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return codes;
}

}  // namespace tessaly::sim
