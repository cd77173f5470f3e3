// The reading rules of the console, worked out on their own, apart from the
// reader: the shared 128-byte input buffer and when it is refilled, the
// byte 26 end mark, blanks and tokens, the whole-number syntax and range in
// big integers, the real syntax with its value from the exact
// gather-and-scale model, and the text of a line. Fed the same input, the
// same short reads and the same read faults as the reader, it says what
// every reading operation must give, which error it must record, and how
// many bytes must have been taken from the system by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "support/exact.h"
#include "support/real_model.h"

namespace reading_model {

constexpr std::size_t kBufferBytes = 128;
constexpr std::size_t kLongestWholeToken = 32;
constexpr std::size_t kLongestRealToken = 64;
constexpr int kMalformedNumber = 106;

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

class ConsoleModel {
 public:
  explicit ConsoleModel(Console console) : console_(std::move(console)) {}

  // The token of a number read: blanks skipped across lines, then the bytes
  // up to the next blank (which stays in the input), end of input or the
  // `limit`-th byte. Empty when end of input comes before any token.
  std::string ReadToken(std::size_t limit) {
    int byte;
    do {
      byte = TakeInputByte();
      if (byte == kEndOfInput) return std::string();
    } while (IsBlank(byte));
    std::string token(1, static_cast<char>(byte));
    while (token.size() < limit) {
      byte = TakeInputByte();
      if (byte == kEndOfInput) break;
      if (IsBlank(byte)) {
        --position_;  // put back
        break;
      }
      token.push_back(static_cast<char>(byte));
    }
    return token;
  }

  // The rest of the line. Bytes still in the buffer are examined there, so a
  // byte 26 among them ends the text and is removed; once the buffer is
  // empty the next byte comes from TakeInputByte, whose end of input ends
  // the text and removes nothing. A line feed ends the text and stays. A
  // carriage return is never part of the text: before a line feed it ends
  // the text because the line feed does, and otherwise it is dropped. (It
  // is taken from the input either way; nothing that reads on can tell.)
  std::string ReadLineText() {
    std::string text;
    for (;;) {
      int byte;
      if (position_ < buffer_.size()) {
        byte = static_cast<unsigned char>(buffer_[position_++]);
        if (byte == kEndMark) break;
      } else {
        byte = TakeInputByte();
        if (byte == kEndOfInput) break;
      }
      if (byte == kLineFeed) {
        --position_;
        break;
      }
      if (byte != kCarriageReturn) text.push_back(static_cast<char>(byte));
    }
    return text;
  }

  // Bytes up to and including the next line feed; nothing at end of input.
  void SkipRestOfLine() {
    for (;;) {
      const int byte = TakeInputByte();
      if (byte == kEndOfInput || byte == kLineFeed) return;
    }
  }

  // An error number for the current step; the later one wins.
  void Record(int error) { error_ = error; }
  int TakeError() { return std::exchange(error_, 0); }

  // Bytes of the input delivered by the reads so far, and the reads made.
  std::size_t Delivered() const { return delivered_; }
  int Reads() const { return reads_; }
  // Every byte of the input has been delivered and examined: what is left
  // in the buffer is at most the end mark.
  bool Drained() const {
    return delivered_ == console_.input.size() && buffer_.size() - position_ <= 1 &&
           (position_ == buffer_.size() || static_cast<unsigned char>(buffer_[position_]) == kEndMark);
  }

 private:
  static constexpr int kEndOfInput = -1;
  static constexpr unsigned char kEndMark = 26;
  static constexpr unsigned char kLineFeed = 10;
  static constexpr unsigned char kCarriageReturn = 13;

  static bool IsBlank(int byte) { return byte >= 0 && byte <= 32; }

  // The next byte, refilling the buffer by one read when it has been used up.
  int TakeInputByte() {
    if (position_ >= buffer_.size()) {
      ++reads_;
      position_ = 0;
      buffer_.clear();
      const bool fails = console_.fault_nth != 0 && (reads_ == console_.fault_nth ||
                                                     (console_.persistent && reads_ > console_.fault_nth));
      if (fails) {
        error_ = console_.fault_error;  // the buffer stays empty: the next request reads again
        return kEndOfInput;
      }
      std::size_t size = console_.input.size() - delivered_;
      if (size > kBufferBytes) size = kBufferBytes;
      if (console_.read_limit != 0 && size > console_.read_limit) size = console_.read_limit;
      if (size == 0) {
        buffer_.assign(1, static_cast<char>(kEndMark));
        return kEndOfInput;
      }
      buffer_ = console_.input.substr(delivered_, size);
      delivered_ += size;
    }
    const unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
    if (byte == kEndMark) return kEndOfInput;  // not taken: every later request meets it
    ++position_;
    return byte;
  }

  Console console_;
  std::string buffer_;  // the bytes of the last refill: its size is the buffer's end
  std::size_t position_ = 0;
  std::size_t delivered_ = 0;
  int reads_ = 0;
  int error_ = 0;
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

}  // namespace reading_model
