// The whole run: banner, dialogue, matrix entry, pivot passes, final screen,
// final pause.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace centro {

// The regional separator to use: the setting when it is one character, "."
// otherwise.
std::string_view ChooseDecimalSeparator(std::string_view setting);

// Runs the dialogue on the standard input and output of `services`, with
// the decimal separator of their regional settings; returns normally only
// after a complete run (exit status 0). A failed step ends the process
// through RunStop; so do settings that cannot be read for lack of memory
// (203), before anything is shown.
void RunDialogue(platform::Services& services);

// The same with a decimal separator given (one character).
void RunDialogue(platform::Services& services, std::string_view decimal_separator);

}  // namespace centro
