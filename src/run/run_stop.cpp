#include "run/run_stop.h"

#include "platform/platform.h"

namespace centro {

std::string RunStopMessage(int error, std::uint32_t location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int number = ReducedErrorNumber(error);
  std::string text = "Runtime error ";
  text.push_back(number >= 100 ? static_cast<char>('0' + number / 100) : ' ');
  text.push_back(number >= 10 ? static_cast<char>('0' + number / 10 % 10) : ' ');
  text.push_back(static_cast<char>('0' + number % 10));
  text += " at ";
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kHex[(location >> shift) & 0xF]);
  return text;
}

void RunStop(BufferedSink& console, int error, std::uint32_t location) {
  // Whatever fails here can no longer be reported: the run is ending with
  // the first failure's number.
  console.WriteOut();
  const std::string message = RunStopMessage(error, location) + "\r\n";
  platform::WriteAll(platform::StandardOutput(), message.data(), message.size());
  platform::ExitProcess(ReducedErrorNumber(error));
}

}  // namespace centro
