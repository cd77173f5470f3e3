// The nine banner lines that open both the console run and the report.
#pragma once

#include "output/buffered_sink.h"

namespace centro {

// Returns 0 or the sink's error number; stops at the first failed line.
[[nodiscard]] int WriteBanner(BufferedSink& sink);

}  // namespace centro
