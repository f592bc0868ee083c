#include "tessaly/glyphs/cp936.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace tessaly::glyphs {

namespace {

// Converts with iconv; in lossy mode an unconvertible sequence of the input becomes '?' and the
// walk goes on after it (one byte, or one whole UTF-8 character).
std::optional<std::string> convert(const char* to, const char* from, std::string_view in, bool lossy,
                                   bool fromUtf8) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    const size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (!lossy) {
      ok = false;
      break;
    }
    // EILSEQ or EINVAL (a cut sequence at the end): skip one character of the input.
    size_t skip = 1;
    if (fromUtf8) {
      const unsigned char c = static_cast<unsigned char>(*src);
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      // Stop at the next byte that cannot continue the sequence.
      for (size_t i = 1; i < skip; ++i)
        if (i >= srcLeft || (static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) {
          skip = i;
          break;
        }
    }
    if (skip > srcLeft) skip = srcLeft;
    out += '?';
    src += skip;
    srcLeft -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> utf8ToCp936(std::string_view utf8) { return convert("CP936", "UTF-8", utf8, false, true); }
std::optional<std::string> cp936ToUtf8(std::string_view cp936) { return convert("UTF-8", "CP936", cp936, false, false); }
std::string utf8ToCp936Lossy(std::string_view utf8) {
  return convert("CP936", "UTF-8", utf8, true, true).value_or(std::string());
}
std::string cp936ToUtf8Lossy(std::string_view cp936) {
  return convert("UTF-8", "CP936", cp936, true, false).value_or(std::string());
}

size_t cutAtCharacter(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size() && i < maxBytes) {
    const size_t len = isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + len > maxBytes || i + len > text.size()) break;
    i += len;
  }
  return i;
}

}  // namespace tessaly::glyphs
