#include "run/run_stop.h"

#include <cstdlib>
#include <cstring>

namespace centro {

RunStopMessage::RunStopMessage(int error, std::uint32_t location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kLead = "Runtime error ";
  const int number = ReducedErrorNumber(error);
  char* at = text_;
  std::memcpy(at, kLead.data(), kLead.size());
  at += kLead.size();
  *at++ = number >= 100 ? static_cast<char>('0' + number / 100) : ' ';
  *at++ = number >= 10 ? static_cast<char>('0' + number / 10 % 10) : ' ';
  *at++ = static_cast<char>('0' + number % 10);
  std::memcpy(at, " at ", 4);
  at += 4;
  for (int shift = 28; shift >= 0; shift -= 4) *at++ = kHex[(location >> shift) & 0xF];
  *at++ = '\r';
  *at++ = '\n';
}

void RunStop(platform::Services& services, BufferedSink& console, int error, std::uint32_t location) {
  // Whatever fails here can no longer be reported: the run is ending with
  // the first failure's number.
  static_cast<void>(console.WriteOut());
  const RunStopMessage message(error, location);
  services.WriteAll(services.StandardOutput(), message.Line().data(), message.Line().size());
  services.ExitProcess(ReducedErrorNumber(error));
  // Ending the process never returns; should a system's services fail to
  // end it, the run must still not go on.
  std::abort();
}

}  // namespace centro
