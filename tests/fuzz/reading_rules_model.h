// The reading rules of the console with the exact value of every token,
// apart from the reader and from the tool's number functions: the byte rules
// of support/reading_model.h over a console with short reads and read
// faults, with the whole-number syntax and range worked out in big integers
// and the real syntax with its value from the exact gather-and-scale model
// as the token parser. Fed the same input, the same short reads and the
// same read faults as the reader, it says what every reading operation must
// give, which error it must record, and how many bytes must have been taken
// from the system by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "support/exact.h"
#include "support/reading_model.h"
#include "support/real_model.h"

namespace reading_model {

// What standard input does: it delivers `input` and then ends, at most
// `read_limit` bytes a read (0: as many as the buffer has room for), and the
// fault_nth-th read (1-based; 0: none) fails with `fault_error`, or with
// `persistent` every read from then on.
struct Console {
  std::string input;
  std::size_t read_limit = 0;
  int fault_nth = 0;
  bool persistent = false;
  int fault_error = 0;
};

// The reads of such a console, as the reading rules make them.
class ConsoleReads {
 public:
  explicit ConsoleReads(Console console) : console_(std::move(console)) {}

  int Read(char* buffer, std::size_t capacity, std::size_t& delivered) {
    ++reads_;
    delivered = 0;
    if (console_.fault_nth != 0 &&
        (reads_ == console_.fault_nth || (console_.persistent && reads_ > console_.fault_nth))) {
      return console_.fault_error;
    }
    std::size_t size = console_.input.size() - taken_;
    if (size > capacity) size = capacity;
    if (console_.read_limit != 0 && size > console_.read_limit) size = console_.read_limit;
    console_.input.copy(buffer, size, taken_);
    taken_ += size;
    delivered = size;
    return 0;
  }

  // Every byte of the input has been delivered.
  bool AllDelivered() const { return taken_ == console_.input.size(); }

 private:
  Console console_;
  int reads_ = 0;
  std::size_t taken_ = 0;
};

using TokenMatch = std::match_results<std::string_view::const_iterator>;

// A whole-number token's value, or nullopt when it breaks the syntax (a
// sign, then decimal digits, or "$", "x", "X", "0x" or "0X" and hexadecimal
// digits) or the range (at most 2147483647, 2147483648 after "-"; at most
// eight hexadecimal digits after leading zeros, which give the 32 bits).
inline std::optional<std::int32_t> WholeNumberOf(std::string_view token) {
  static const std::regex kSyntax("([+-]?)(?:([0-9]+)|(?:\\$|x|X|0x|0X)([0-9A-Fa-f]+))");
  TokenMatch match;
  if (!std::regex_match(token.begin(), token.end(), match, kSyntax)) return std::nullopt;
  const bool negative = match.length(1) == 1 && *match[1].first == '-';
  if (match[2].matched) {
    const exact::BigUint magnitude = exact::BigUint::FromDecimal(match[2].str());
    if (magnitude > exact::BigUint(negative ? 2147483648u : 2147483647u)) return std::nullopt;
    const std::int64_t value = static_cast<std::int64_t>(magnitude.Low64());
    return static_cast<std::int32_t>(negative ? -value : value);
  }
  std::string digits = match[3].str();
  const std::size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
  if (digits.size() > 8) return std::nullopt;
  std::uint64_t bits = 0;
  for (char c : digits) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    bits = bits * 16 + static_cast<std::uint64_t>(digit);
  }
  if (negative) bits = (std::uint64_t{1} << 32) - bits;  // two's complement of the 32 bits
  const std::uint32_t low = static_cast<std::uint32_t>(bits);
  return low >= 0x80000000u
             ? static_cast<std::int32_t>(static_cast<std::int64_t>(low) - (std::int64_t{1} << 32))
             : static_cast<std::int32_t>(low);
}

// What a real token gives.
struct RealReading {
  enum Kind {
    kMalformed,
    // `value` is the double the run stores.
    kValue,
    // Digits that are all zero with p of 5120 or more: zero or infinity,
    // with the token's sign; which one is open.
    kZeroOrInfinity,
    // An exponent of more than nine digits after its leading zeros: any
    // value, since such an exponent leaves the range the rules are made for.
    kAnyValue,
  };
  Kind kind = kMalformed;
  double value = 0.0;
  bool negative = false;
};

// A real token: an optional sign, then at least one more character: digits,
// optionally "." and digits, optionally "e" or "E", an optional sign and at
// least one digit. Its value is the exact model's extended value, rounded to
// a double as the run stores it.
inline RealReading RealOf(std::string_view token) {
  static const std::regex kSyntax("([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?)([0-9]+))?");
  RealReading reading;
  TokenMatch match;
  if (!std::regex_match(token.begin(), token.end(), match, kSyntax)) return reading;
  if (static_cast<std::size_t>(match.length(1)) == token.size()) return reading;  // a sign alone
  reading.negative = match.length(1) == 1 && *match[1].first == '-';
  const std::string digits = match[2].str() + match[3].str();
  std::int64_t exponent = 0;
  if (match[5].matched) {
    const std::string written = match[5].str();
    const std::size_t first = written.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? std::string() : written.substr(first);
    if (significant.size() > 9) {
      reading.kind = RealReading::kAnyValue;
      return reading;
    }
    exponent = static_cast<std::int64_t>(exact::BigUint::FromDecimal(significant).Low64());
    if (match.length(4) == 1 && *match[4].first == '-') exponent = -exponent;
  }
  const std::int64_t p = exponent - static_cast<std::int64_t>(match.length(3));
  if (digits.find_first_not_of('0') == std::string::npos && p >= 5120) {
    reading.kind = RealReading::kZeroOrInfinity;
    return reading;
  }
  const exact::Binary extended = exact::ModelRealValue(digits, p, reading.negative);
  reading.kind = RealReading::kValue;
  reading.value = extended.infinite ? exact::ToDouble(extended)
                                    : exact::ToDouble(exact::Round(extended.ToRational(), exact::kDouble));
  return reading;
}

// The tokens' values from the exact models above: a whole number, or what
// a real token gives (a RealReading, never kMalformed).
struct ExactNumbers {
  std::optional<std::int32_t> Whole(std::string_view token) const { return WholeNumberOf(token); }
  std::optional<RealReading> Real(std::string_view token) const {
    const RealReading reading = RealOf(token);
    if (reading.kind == RealReading::kMalformed) return std::nullopt;
    return reading;
  }
};

// The reading rules over this console, with the exact values.
using ConsoleModel = reading::ByteModel<ConsoleReads, ExactNumbers>;

}  // namespace reading_model
