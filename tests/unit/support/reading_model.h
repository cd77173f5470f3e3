// The console's reading rules carried out one byte at a time, as they are
// stated, over input bytes that arrive in reads of known sizes: the oracle
// the console reader is compared with. One 128-byte buffer with a read
// position and an end; TakeInputByte refills it by one read once it has run
// empty, places the end mark (byte 26) after a read of no bytes, and never
// takes a byte 26; the number reads skip blanks (bytes 0 to 32), take a
// token of at most 32 or 64 bytes and put back the blank that ends it. The
// token's syntax and value come from the number functions, which have their
// own tests against the exact model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/number_syntax.h"

namespace reading {

class Model {
 public:
  static constexpr std::size_t kCapacity = 128;

  // `reads` are the bytes each read delivers, in order (none empty, none
  // longer than 128 bytes); every read after them delivers no bytes.
  explicit Model(std::vector<std::string> reads) : reads_(std::move(reads)) {}

  // A file holding `bytes`: every read delivers 128 bytes while there are.
  static Model OfFile(std::string_view bytes) {
    std::vector<std::string> reads;
    for (std::size_t at = 0; at < bytes.size(); at += kCapacity) {
      reads.emplace_back(bytes.substr(at, kCapacity));
    }
    return Model(std::move(reads));
  }

  // How many bytes the reads have delivered: a file's offset.
  std::size_t Delivered() const { return delivered_; }

  int TakeError() {
    const int error = error_;
    error_ = 0;
    return error;
  }

  std::int32_t ReadWholeNumber() {
    const std::string token = ReadToken(32);
    if (token.empty()) return 0;
    std::int32_t value = 0;
    if (!centro::ParseWholeNumber(token, value)) {
      error_ = 106;
      return 0;
    }
    return value;
  }

  centro::Extended ReadRealNumber() {
    const std::string token = ReadToken(64);
    if (token.empty()) return centro::Extended::Zero();
    centro::Extended value;
    if (!centro::ParseRealNumber(token, value)) {
      error_ = 106;
      return centro::Extended::Zero();
    }
    return value;
  }

  // A line feed ends the text and stays in the input; a carriage return is
  // never part of it (before a line feed it ends the text, which the line
  // feed does anyway).
  std::string ReadLineText() {
    std::string text;
    for (;;) {
      int byte;
      if (position_ < end_) {
        byte = buffer_[position_++];  // examined in the buffer
        if (byte == 26) break;        // and removed
      } else {
        byte = TakeInputByte();
        if (byte < 0) break;
      }
      if (byte == 10) {
        --position_;
        break;
      }
      if (byte != 13) text.push_back(static_cast<char>(byte));
    }
    return text;
  }

  void SkipRestOfLine() {
    for (;;) {
      const int byte = TakeInputByte();
      if (byte < 0 || byte == 10) return;
    }
  }

 private:
  // The next byte, or -1 for end of input.
  int TakeInputByte() {
    if (position_ >= end_) {
      position_ = 0;
      const std::string read = next_ < reads_.size() ? reads_[next_++] : std::string();
      delivered_ += read.size();
      if (read.empty()) {
        buffer_[0] = 26;
        end_ = 1;
        return -1;
      }
      for (std::size_t i = 0; i < read.size(); ++i) buffer_[i] = static_cast<unsigned char>(read[i]);
      end_ = read.size();
    }
    if (buffer_[position_] == 26) return -1;
    return buffer_[position_++];
  }

  std::string ReadToken(std::size_t limit) {
    int byte;
    do {
      byte = TakeInputByte();
      if (byte < 0) return std::string();
    } while (byte <= 32);
    std::string token(1, static_cast<char>(byte));
    while (token.size() < limit) {
      byte = TakeInputByte();
      if (byte < 0) break;
      if (byte <= 32) {
        --position_;  // the blank is put back
        break;
      }
      token.push_back(static_cast<char>(byte));
    }
    return token;
  }

  std::vector<std::string> reads_;
  std::size_t next_ = 0;
  std::size_t delivered_ = 0;
  unsigned char buffer_[kCapacity] = {};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace reading
