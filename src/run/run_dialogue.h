// The whole run: banner, dialogue, matrix entry, pivot passes, final screen,
// final pause.
#pragma once

#include <string_view>

namespace centro {

// The regional separator to use: the setting when it is one character, "."
// otherwise.
std::string_view ChooseDecimalSeparator(std::string_view setting);

// Runs the dialogue with standard input and output; returns normally only
// after a complete run (exit status 0). A failed step ends the process
// through RunStop.
void RunDialogue(std::string_view decimal_separator);

}  // namespace centro
