#pragma once
// A Hayes modem's answer to one AT command, judged as its bytes arrive: the serial link sends a
// command, then feeds each chunk it reads until the answer says done or failed.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::wire {

class ModemReply {
 public:
  enum class Verdict { Waiting, Done, Failed };
  // The text kept: the newest bytes only, so that line noise cannot hide an answer after it.
  static constexpr std::size_t kKept = 256;

  // Nothing is judged before a carriage return has come. Then "OK" is done; "CONNECT" is done
  // once the modem echoed a dial command ("ATD..."); "NO CARRIER", "BUSY", "NO DIALTONE",
  // "NO ANSWER" and "ERROR" fail without waiting for the time-out.
  Verdict add(std::string_view chunk);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool dialEcho_ = false;
};

}  // namespace tessaly::wire
