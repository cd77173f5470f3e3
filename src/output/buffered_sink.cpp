#include "output/buffered_sink.h"

#include <cstring>

namespace centro {

int BufferedSink::Write(std::size_t size) {
  if (int error = services_.WriteAll(handle_, buffer_, size); error != 0) {
    failure_ = error;
    // The write's own number is the one reported: should the cut fail too,
    // nothing more can be done about the bytes it left.
    if (cut_back_) static_cast<void>(services_.TruncateFile(handle_, written_));
    return error;
  }
  written_ += size;
  return 0;
}

int BufferedSink::AppendAcross(std::string_view bytes) {
  if (failure_ != 0) return failure_;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t room = kCapacity - fill_;
    const std::size_t take = left < room ? left : room;
    std::memcpy(buffer_ + fill_, at, take);
    fill_ += take;
    at += take;
    left -= take;
    if (fill_ == kCapacity) {
      fill_ = 0;  // a failed block is dropped, not retried
      if (int error = Write(kCapacity); error != 0) return error;
    }
  }
  return 0;
}

int BufferedSink::Line(std::string_view text) {
  if (int error = Append(text); error != 0) return error;
  if (int error = Append("\r\n"); error != 0) return error;
  return write_out_each_line_ ? WriteOut() : 0;
}

int BufferedSink::WriteOut() {
  if (fill_ == 0) return 0;
  const std::size_t size = fill_;
  fill_ = 0;
  return Write(size);
}

}  // namespace centro
