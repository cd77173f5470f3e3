// A 128-byte output buffer in front of a platform handle. The console and the
// results file are both one of these; they differ only in whether a line end
// (and, for the console, a prompt) writes the buffer out at once, and in
// whether a failed write cuts the file back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace centro {

class BufferedSink {
 public:
  static constexpr std::size_t kCapacity = 128;

  // What a failed write leaves behind. A write that fails may have put part
  // of its bytes on the handle first (a file-size limit or a full disk stops
  // it midway): a disk file is then cut back to the bytes written before
  // that write, so that it keeps only what was written whole.
  enum class AfterFailedWrite { kLeave, kCutBack };

  // Writes go to `handle` through `services`.
  BufferedSink(platform::Services& services, platform::Handle handle, bool write_out_each_line,
               AfterFailedWrite after_failed_write = AfterFailedWrite::kLeave)
      : services_(services),
        handle_(handle),
        write_out_each_line_(write_out_each_line),
        cut_back_(after_failed_write == AfterFailedWrite::kCutBack) {}

  // Appends bytes; every time the buffer becomes full its 128 bytes are
  // written in one write. Returns 0 or the error number of a failed write,
  // whose block is dropped; nothing more is appended after a failure.
  [[nodiscard]] int Append(std::string_view bytes) {
    // Most appends fit in the buffer without filling it: no write, and no
    // call.
    if (bytes.size() < kCapacity - fill_ && failure_ == 0) {
      CopyInto(buffer_ + fill_, bytes.data(), bytes.size());
      fill_ += bytes.size();
      return 0;
    }
    return AppendAcross(bytes);
  }

  // The text, a carriage return and a line feed. Returns 0 or an error number.
  [[nodiscard]] int Line(std::string_view text);

  // Text without a line end that must be visible before the program waits
  // for input: written out at once when the sink writes out every line.
  [[nodiscard]] int Prompt(std::string_view text) {
    if (int error = Append(text); error != 0) return error;
    return write_out_each_line_ ? WriteOut() : 0;
  }

  // Writes out whatever the buffer holds, in one write.
  [[nodiscard]] int WriteOut();

 private:
  // Copies `size` bytes. Texts of up to 32 bytes (a prompt, a line end)
  // take two fixed-size copies, which may overlap and which the compiler
  // does in registers, instead of a call; no byte outside the `size` bytes
  // of either side is touched.
  static void CopyInto(char* to, const char* from, std::size_t size) {
    if (size > 32) {
      std::memcpy(to, from, size);
    } else if (size >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size >= 2) {
      std::memcpy(to, from, 2);
      std::memcpy(to + size - 2, from + size - 2, 2);
    } else if (size == 1) {
      *to = *from;
    }
  }

  // Append for bytes that fill the buffer at least once, or after a
  // failure.
  [[nodiscard]] int AppendAcross(std::string_view bytes);

  // One write of `size` bytes from the buffer; on failure the sink fails
  // from then on and, when it cuts back, the handle is cut back to the
  // bytes written before this write.
  [[nodiscard]] int Write(std::size_t size);

  platform::Services& services_;
  platform::Handle handle_;
  bool write_out_each_line_;
  bool cut_back_;
  char buffer_[kCapacity];
  std::size_t fill_ = 0;
  // Bytes written whole through this sink so far.
  std::uint64_t written_ = 0;
  int failure_ = 0;
};

}  // namespace centro
