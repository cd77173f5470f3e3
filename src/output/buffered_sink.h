// A 128-byte output buffer in front of a platform handle. The console and the
// results file are both one of these; they differ only in whether a line end
// (and, for the console, a prompt) writes the buffer out at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace centro {

class BufferedSink {
 public:
  static constexpr std::size_t kCapacity = 128;

  // Writes go to `handle` through `services`.
  BufferedSink(platform::Services& services, platform::Handle handle, bool write_out_each_line)
      : services_(services), handle_(handle), write_out_each_line_(write_out_each_line) {}

  // Appends bytes; every time the buffer becomes full its 128 bytes are
  // written in one write. Returns 0 or the error number of a failed write,
  // whose block is dropped; nothing more is appended after a failure.
  int Append(std::string_view bytes);

  // The text, a carriage return and a line feed. Returns 0 or an error number.
  int Line(std::string_view text);

  // Text without a line end that must be visible before the program waits
  // for input: written out at once when the sink writes out every line.
  int Prompt(std::string_view text);

  // Writes out whatever the buffer holds, in one write.
  int WriteOut();

  std::size_t Pending() const { return fill_; }

 private:
  platform::Services& services_;
  platform::Handle handle_;
  bool write_out_each_line_;
  char buffer_[kCapacity];
  std::size_t fill_ = 0;
  int failure_ = 0;
};

}  // namespace centro
