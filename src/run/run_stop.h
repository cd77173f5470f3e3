// The single way a failed step ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "output/buffered_sink.h"

namespace centro {

// "Runtime error NNN at XXXXXXXX": the number right-aligned in three
// characters, the location as eight upper-case hexadecimal digits.
std::string RunStopMessage(int error, std::uint32_t location);

// Error numbers are reported reduced to their low eight bits.
inline int ReducedErrorNumber(int error) { return static_cast<int>(static_cast<unsigned>(error) & 0xFFu); }

// Writes out pending console text, then the message and a line end, and ends
// the process with the (reduced) error number as exit status. An open results
// file is neither written out nor closed.
[[noreturn]] void RunStop(BufferedSink& console, int error, std::uint32_t location);

}  // namespace centro
