// Test parameters shown as readable text: bytes outside printable ASCII are
// written as \xHH, so that test names and messages stay on one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace printing {

inline std::string Visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (unsigned char byte : bytes) {
    if (byte > 32 && byte < 127 && byte != '\\' && byte != '"') {
      text.push_back(static_cast<char>(byte));
    } else if (byte == ' ') {
      text += "\\s";
    } else {
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 15]);
    }
  }
  text += "\"";
  return text;
}

// An extended value of either implementation as its bit fields and,
// roughly, as a double: "-0x3FFF:C000000000000000 (-1.5)".
template <class E>
std::string ExtendedText(E value) {
  const auto bits = BitsOf(value);
  char text[64];
  std::snprintf(text, sizeof text, "%c0x%04X:%016llX (%.17g)", bits.negative ? '-' : '+',
                static_cast<unsigned>(bits.exponent), static_cast<unsigned long long>(bits.significand),
                static_cast<double>(value));
  return text;
}

}  // namespace printing
