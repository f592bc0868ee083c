// Fuzz entry for the terminal controls driven over a TCP link whose far end answers with the
// fuzz input: log reads and their walks, user lists, names, clock and product blocks of
// TQ710B, TQ706C, TRW830C and TQ710S. Byte 0 picks the control and the calls; the rest is
// the terminal's side of the stream, cut into replies (a 16-bit length, then the bytes). The
// link carries its frames over an in-memory channel, with clocks that never wait: a reply goes
// out when a command arrives, or when a read finds too little (a reply in pieces); when the
// input is used up the terminal has hung up, so every wait ends at once.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "components/tq706c/CTQ706CCtrl.h"
#include "components/tq706c/CTRW830CCtrl.h"
#include "components/tq710b/CTQ710BCtrl.h"
#include "links/wire/channel.h"
#include "links/wire/clock.h"
#include "tessaly/components/legacy_links.h"
#include "tessaly/tq710s/CTQ710SCtrl.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tessaly;
using namespace tessaly::components;

namespace {

class FuzzTerminal final : public wire::Channel {
 public:
  explicit FuzzTerminal(fuzz::Input& input) : input_(input) {}

  bool send(const std::uint8_t*, std::size_t, std::uint32_t) override {
    if (hungUp_) return false;
    answer();
    return true;
  }
  std::size_t receive(std::uint8_t* into, std::size_t n, std::uint32_t) override {
    while (inbound_.size() - next_ < n && !hungUp_) answer();
    const std::size_t got = std::min(n, inbound_.size() - next_);
    std::copy_n(inbound_.begin() + std::ptrdiff_t(next_), got, into);
    next_ += got;
    return got;
  }
  void discardInput() override {
    inbound_.clear();
    next_ = 0;
  }

 private:
  // The terminal's next reply joins what is waiting to be read.
  void answer() {
    if (input_.empty()) {
      hungUp_ = true;
      return;
    }
    if (next_ == inbound_.size()) discardInput();
    const auto reply = input_.bytes(input_.u16() % 12100);
    inbound_.insert(inbound_.end(), reply.begin(), reply.end());
  }

  fuzz::Input& input_;
  std::vector<std::uint8_t> inbound_;
  std::size_t next_ = 0;
  bool hungUp_ = false;
};

// The links' clock: pauses pass at once and are not kept (the controls live for many inputs).
class NoWaitClock final : public wire::Clock {
 public:
  std::int64_t nowMs() override { return now_; }
  void sleepMs(std::uint32_t ms) override { now_ += ms; }

 private:
  std::int64_t now_ = 1'000'000;
};

// TQ710S's wall clock and pauses: a fixed day, and pauses that pass at once.
class StillClock final : public tq710s::ControlClock {
 public:
  automation::CivilTime localNow() override { return {2024, 5, 17, 8, 30, 0}; }
  void sleepMs(uint32_t) override {}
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

// The controls are built once per process: TQ710B's and TQ710S's cross-process device lock
// alone counts its instances with a thousand system calls. Every input starts them afresh:
// link closed, record buffer empty, no last error.
struct Shared {
  NoWaitClock clock;
  StillClock still;
  legacylinks::LinkState links;
  CTQ710BCtrl tq710b{[this] {
    CTQ710BCtrl::Options o;
    o.lockDirectory = lockFolder();
    o.links = &links;
    o.clock = &clock;
    return o;
  }()};
  CTQ706CCtrl tq706c{{&links, &clock}};
  CTRW830CCtrl trw830c{{&links, &clock}};
  tq710s::CTQ710SCtrl tq710s{lockFolder()};

  Shared() {
    links.net.setClock(&clock);
    tq710s.setClock(&still);
    tq710s.tcpChannel().link().SetClock(&clock);
  }
};

Shared& shared() {
  static Shared s;
  return s;
}

// Gives the controls' TCP links the terminal for one input, and takes it back.
class Session {
 public:
  Session(Shared& s, wire::Channel& terminal) : s_(s) {
    for (ControlFrame* f : {&s_.tq710b.frame(), &s_.tq706c.frame(), &s_.trw830c.frame(), &s_.tq710s.frame()}) {
      f->records().release();
      f->setLastError(ERR_SUCCESS);
    }
    s_.links.net.setChannel(&terminal);
    s_.tq710s.tcpChannel().link().SetChannel(&terminal);
  }
  ~Session() {
    s_.tq710b.CloseCommPort();
    s_.tq706c.CloseCommPort();
    s_.trw830c.CloseCommPort();
    s_.tq710s.CloseCommPort();
    s_.links.net.setChannel(nullptr);
    s_.tq710s.tcpChannel().link().SetChannel(nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  Shared& s_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t selector = in.u8();
  const int op = (selector >> 2) % 4;
  FuzzTerminal terminal(in);
  Shared& s = shared();
  Session session(s, terminal);
  // The address only has to pass the controls' checks: the channel stands for the connection.
  const char* const address = "127.0.0.1";
  const int port = 5005;
  switch (selector % 4) {
    case 0: {
      CTQ710BCtrl& c = s.tq710b;
      if (c.frame().setIPAddress(address, port) != kTrue || c.OpenCommPort(1, 0, 115200) != kTrue) break;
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
      CTQ706CCtrl& c = s.tq706c;
      if (c.frame().setIPAddress(address, port) != kTrue || c.OpenCommPort(0) != kTrue) break;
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
      CTRW830CCtrl& c = s.trw830c;
      if (c.frame().setIPAddress(address, port) != kTrue || c.OpenCommPort() != kTrue) break;
      walkFamilyLogs(c, op);
      break;
    }
    default: {
      tq710s::CTQ710SCtrl& c = s.tq710s;
      if (!c.frame().setIPAddress(address, port) || !c.OpenCommPort()) break;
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
