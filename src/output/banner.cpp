/*
 * Sends a fixed table of lines to the sink in order, the empty entries becoming bare line ends.
 */
#include "output/banner.h"

#include <string_view>

namespace centro {

int WriteBanner(BufferedSink& sink) {
  static constexpr std::string_view kRule = "+--------------------------------------------------------+";
  static constexpr std::string_view kLines[] = {
      "",
      kRule,
      "|         Ricerca centro di distribuzione    30-11-2009  |",
      kRule,
      "|                                                        |",
      "|  Realizzato da Tormelbrandocatellimurzon    582940     |",
      kRule,
      "",
      "",
  };
  for (std::string_view line : kLines) {
    // A block may hold several lines, so an error here can also lose earlier ones.
    if (int error = sink.Line(line); error != 0) return error;
  }
  return 0;
}

}  // namespace centro
