// Test parameters shown as readable text: bytes outside printable ASCII are
// written as \xHH, so that test names and messages stay on one line.
#pragma once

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

}  // namespace printing
