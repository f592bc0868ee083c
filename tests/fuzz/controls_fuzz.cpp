// Fuzz entry for the terminal controls driven over a TCP connection whose far end answers with
// the fuzz input: log reads and their walks, user lists, names, clock and product blocks of
// TQ710B, TQ706C, TRW830C and TQ710S. Byte 0 picks the control and the calls; the rest is
// the terminal's side of the stream, cut into replies (a 16-bit length, then the bytes). A
// reply goes out when a command arrives, or when none has come for a moment (a reply in
// pieces); when the input is used up the terminal hangs up, so every wait ends at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "components/tq706c/CTQ706CCtrl.h"
#include "components/tq706c/CTRW830CCtrl.h"
#include "components/tq710b/CTQ710BCtrl.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tessaly;
using namespace tessaly::components;

namespace {

class FuzzTerminal {
 public:
  explicit FuzzTerminal(fuzz::Input& input) : input_(input) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FuzzTerminal() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::uint8_t scrap[16384];
    while (!input_.empty()) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 30) == 1 && ::recv(fd, scrap, sizeof scrap, 0) <= 0) break;  // the control hung up
      const auto reply = input_.bytes(input_.u16() % 12100);
      if (!reply.empty() && ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  fuzz::Input& input_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

const std::filesystem::path& lockFolder() {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("tessaly-fuzz-locks-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
  }();
  return folder;
}

template <typename Control>
void walkFamilyLogs(Control& c, int op) {
  int32_t a = 0, b = 0, d = 0, e = 0, y = 0, mo = 0, da = 0, h = 0, mi = 0;
  int guard = 0;
  switch (op) {
    case 0:
      if (c.ReadGeneralLogData(1) == kTrue)
        while (c.GetGeneralLogData(1, &a, &b, &d, &y, &mo, &da, &h, &mi) == kTrue && ++guard < 200000) {
        }
      break;
    case 1:
      if (c.ReadSuperLogData(1) == kTrue)
        while (c.GetSuperLogData(1, &a, &b, &d, &e, &y, &mo, &da, &h, &mi) == kTrue && ++guard < 200000) {
        }
      break;
    case 2:
      if (c.ReadAllUserID(1) == kTrue)
        while (c.GetAllUserID(1, &a, &b, &d, &e) == kTrue && ++guard < 200000) {
        }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t selector = in.u8();
  const int op = (selector >> 2) % 4;
  FuzzTerminal terminal(in);
  if (terminal.port() == 0) return 0;
  switch (selector % 4) {
    case 0: {
      CTQ710BCtrl::Options o;
      o.lockDirectory = lockFolder();
      CTQ710BCtrl c(o);
      if (c.frame().setIPAddress("127.0.0.1", terminal.port()) != kTrue || c.OpenCommPort(1, 0, 115200) != kTrue) break;
      walkFamilyLogs(c, op);
      std::string text;
      if (op == 3) {
        int32_t y, mo, da, h, mi, se, dow;
        c.GetDeviceTime(1, &y, &mo, &da, &h, &mi, &se, &dow);
        c.GetUserName(1, 5, &text);
        c.GetProductInfo(1, &text);
      }
      break;
    }
    case 1: {
      CTQ706CCtrl c;
      if (c.frame().setIPAddress("127.0.0.1", terminal.port()) != kTrue || c.OpenCommPort(0) != kTrue) break;
      walkFamilyLogs(c, op);
      if (op == 3) {
        int32_t y, mo, da, h, mi, dow;
        c.GetDeviceTime(1, &y, &mo, &da, &h, &mi, &dow);
        std::vector<int32_t> name(64);
        c.GetUserName(1, 1, 5, 0, {name.data(), name.size()});
      }
      break;
    }
    case 2: {
      CTRW830CCtrl c;
      if (c.frame().setIPAddress("127.0.0.1", terminal.port()) != kTrue || c.OpenCommPort() != kTrue) break;
      walkFamilyLogs(c, op);
      break;
    }
    default: {
      tq710s::CTQ710SCtrl c(lockFolder());
      if (!c.frame().setIPAddress("127.0.0.1", terminal.port()) || !c.OpenCommPort()) break;
      int32_t a = 0, b = 0, d = 0, e = 0, guard = 0;
      double when = 0;
      std::string text, serial, made, sendTo, comment;
      switch (op) {
        case 0:
          if (c.ReadAllGLogData(1))
            while (c.GetAllGLogData(1, &a, &b, &d, &when) && ++guard < 200000) {
            }
          break;
        case 1:
          if (c.ReadAllSLogData(1))
            while (c.GetAllSLogData(1, &a, &b, &d, &e, &when) && ++guard < 200000) {
            }
          break;
        case 2:
          if (c.ReadAllUserID(1))
            while (c.GetAllUserID(1, &a, &b, &d, &e) && ++guard < 200000) {
            }
          break;
        default:
          c.GetUserName(1, 5, 0, &text);
          c.GetDeviceTime(1, &when);
          c.GetProductInfoWithString(1, &text, &serial, &made, &sendTo, &comment);
          break;
      }
      break;
    }
  }
  return 0;
}
