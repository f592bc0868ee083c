#pragma once
// Text between UTF-8 (the automation layer's BSTR) and GB2312/CP936 bytes (what the terminals
// keep), through iconv.

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::glyphs {

// Strict: nullopt when a character has no CP936 form or the input is not valid UTF-8.
std::optional<std::string> utf8ToCp936(std::string_view utf8);
std::optional<std::string> cp936ToUtf8(std::string_view cp936);

// Lossy: every character or byte that does not convert becomes '?', as the platform's own
// conversion of a BSTR to the ANSI code page does.
std::string utf8ToCp936Lossy(std::string_view utf8);
std::string cp936ToUtf8Lossy(std::string_view cp936);

// A byte of 0x80 or above starts a double-byte character.
inline bool isLeadByte(unsigned char b) { return b >= 0x80; }

// The longest prefix of at most maxBytes bytes that ends on a character boundary.
size_t cutAtCharacter(std::string_view cp936, size_t maxBytes);

}  // namespace tessaly::glyphs
