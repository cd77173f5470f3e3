// The run-stop line as a run must write it: "Runtime error ", the error
// number reduced to its low eight bits and right-aligned in three
// characters, " at ", the location in eight upper-case hexadecimal digits,
// then a carriage return and a line feed. Worked out here from that form
// alone, for every test that expects or recognises one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stop_line {

constexpr std::string_view kLead = "Runtime error ";
// The whole line, its line end included.
constexpr std::size_t kBytes = 31;

inline std::string StopLine(int error, std::uint32_t location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int number = static_cast<int>(static_cast<unsigned>(error) & 0xFFu);
  std::string line(kLead);
  line += number >= 100 ? static_cast<char>('0' + number / 100) : ' ';
  line += number >= 10 ? static_cast<char>('0' + number / 10 % 10) : ' ';
  line += static_cast<char>('0' + number % 10);
  line += " at ";
  for (int shift = 28; shift >= 0; shift -= 4) line += kHex[(location >> shift) & 0xFu];
  line += "\r\n";
  return line;
}

// True when `line` is a stop line of some number and some location.
inline bool IsStopLine(std::string_view line) {
  if (line.size() != kBytes || line.substr(0, kLead.size()) != kLead) return false;
  const std::string_view number = line.substr(kLead.size(), 3);
  if (number[2] < '0' || number[2] > '9') return false;
  for (std::size_t d = 0; d < 2; ++d) {
    const bool digit = number[d] >= '0' && number[d] <= '9';
    const bool lead_blank = number[d] == ' ' && (d == 0 || number[0] == ' ');
    if (!digit && !lead_blank) return false;
  }
  if (line.substr(kLead.size() + 3, 4) != " at " || line.substr(kBytes - 2) != "\r\n") return false;
  for (char c : line.substr(kLead.size() + 7, 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The number a stop line carries.
inline int NumberOf(std::string_view line) {
  int number = 0;
  for (char c : line.substr(kLead.size(), 3)) {
    if (c != ' ') number = number * 10 + (c - '0');
  }
  return number;
}

// True when `output` ends with a stop line.
inline bool EndsWithStopLine(std::string_view output) {
  return output.size() >= kBytes && IsStopLine(output.substr(output.size() - kBytes));
}

}  // namespace stop_line
