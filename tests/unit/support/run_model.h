// A second, plain account of a whole run, written from the rules of the
// dialogue, the console reading, the 128-byte buffers, the report and the
// run stop, without the tool's own driver, reader, sinks or results file.
// Over a system kept in memory it makes the same calls, in the same order,
// with the same bytes, as the tool must; a test runs both on the same input
// and the same faults and compares what the two systems saw. Only the
// number rules are borrowed from the tool (the syntax and value of a typed
// number, the pivot pass, the sums, the text of a cost), which their own
// tests prove against exact arithmetic.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace model {

// The whole run on the standard input and output of `services`: returns
// after a complete run; a stop ends it through services.ExitProcess. The
// checks name the tool's own location codes for the steps they follow.
void RunDialogue(platform::Services& services, std::string_view decimal_separator);

}  // namespace model
