// How a fuzz target reports a broken rule: what was expected and what came,
// on standard error, then an abort, which the fuzzer records as a crash
// together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_check {

// Bytes as printable text: \xHH for everything outside printable ASCII.
inline std::string Visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte >= 32 && byte < 127 && byte != '\\') {
      text.push_back(static_cast<char>(byte));
    } else {
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 15]);
    }
  }
  return text;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** rule broken: %s\n", what.c_str());
  std::abort();
}

// Fails with the text that `describe` gives, made only when the rule does
// not hold.
template <class Describe>
void Require(bool holds, Describe describe) {
  if (!holds) Fail(describe());
}

}  // namespace fuzz_check
