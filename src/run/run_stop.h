// The single way a failed step ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/buffered_sink.h"
#include "platform/platform.h"

namespace centro {

// "Runtime error NNN at XXXXXXXX": the number right-aligned in three
// characters, the location as eight upper-case hexadecimal digits; held in
// the object itself, so that a run that has run out of memory can still
// say why it stops.
class RunStopMessage {
 public:
  static constexpr std::size_t kLength = 29;
  RunStopMessage(int error, std::uint32_t location);
  // The message without its line end, and with it.
  std::string_view Text() const { return std::string_view(text_, kLength); }
  std::string_view Line() const { return std::string_view(text_, kLength + 2); }

 private:
  char text_[kLength + 2];
};

// Error numbers are reported reduced to their low eight bits.
[[nodiscard]] inline int ReducedErrorNumber(int error) { return static_cast<int>(static_cast<unsigned>(error) & 0xFFu); }

// Writes out pending console text, then the message and a line end on
// standard output, and ends the process with the (reduced) error number as
// exit status. An open results file is neither written out nor closed.
[[noreturn]] void RunStop(platform::Services& services, BufferedSink& console, int error,
                          std::uint32_t location);

}  // namespace centro
