// How the serial link reads a modem's answer to an AT command, chunk by chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/wire/modem_reply.h"

using tessaly::wire::ModemReply;
using Verdict = ModemReply::Verdict;

// Feeds each answer in pieces as a serial line may deliver them. Words and the dial echo are
// recognised across chunk borders, as "BU" and "SY" show, and CONNECT counts as success only if
// the echoed command was a dial.
TEST(ModemReply, VerdictsAsTheAnswerArrives) {
  const std::string noise(300, 'x');
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    Verdict verdict;  // after the last chunk
  } cases[] = {
      {"OK", {"ATQ0\r", "\r\nOK\r\n"}, Verdict::Done},
      {"nothing judged before a carriage return", {"O", "K"}, Verdict::Waiting},
      {"dial answered", {"ATD5551234\r", "\r\nCONNECT 9600\r\n"}, Verdict::Done},
      {"CONNECT counts only after a dial echo", {"ATS0=1\r\r\nCONNECT\r\n"}, Verdict::Waiting},
      {"dial echo in pieces", {"at", "d1\r", "\r\nCONNECT\r\n"}, Verdict::Done},
      {"busy", {"ATD1\r\r\nBU", "SY\r\n"}, Verdict::Failed},
      {"no dial tone", {"ATD1\r\r\nNO DIALTONE\r\n"}, Verdict::Failed},
      {"error", {"AT%E1\r\r\nERROR\r\n"}, Verdict::Failed},
      {"an answer after long noise is still seen", {noise, noise, "\r\nNO CARRIER\r\n"}, Verdict::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModemReply reply;
    Verdict last = Verdict::Waiting;
    for (const auto& chunk : c.chunks) {
      // The verdict must come with the last chunk and not sooner; a row that is judged early fails
      // here.
      ASSERT_EQ(last, Verdict::Waiting) << "judged before the last chunk";
      last = reply.add(chunk);
      // The kept text stays bounded however much noise arrives, yet the newest characters, which
      // hold the answer, must survive.
      EXPECT_LE(reply.text().size(), ModemReply::kKept);
    }
    EXPECT_EQ(last, c.verdict);
  }
}
