/*
 * Gathers the pieces of a modem's answer in one text and judges that text again after each piece,
 * so a word split between two reads is still found.
 */
#include "links/wire/modem_reply.h"

#include <cctype>

namespace tessaly::wire {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

ModemReply::Verdict ModemReply::add(std::string_view chunk) {
  text_.append(chunk);
  // Noted before the text is trimmed and then kept, because the echo may be cut off long before
  // CONNECT arrives.
  dialEcho_ = dialEcho_ || startsWithNoCase(text_, "ATD");
  if (text_.size() > kKept) text_.erase(0, text_.size() - kKept);
  if (text_.find('\r') == std::string::npos) return Verdict::Waiting;
  if (text_.find("OK") != std::string::npos) return Verdict::Done;
  if (dialEcho_ && text_.find("CONNECT") != std::string::npos) return Verdict::Done;
  for (const char* failure : {"NO CARRIER", "BUSY", "NO DIALTONE", "NO ANSWER", "ERROR"})
    if (text_.find(failure) != std::string::npos) return Verdict::Failed;
  return Verdict::Waiting;
}

}  // namespace tessaly::wire
