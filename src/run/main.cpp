// Program entry: fix the floating-point mode and the decimal separator for
// the whole run, then run the dialogue.
#include "platform/platform.h"
#include "run/run_dialogue.h"

int main() {
  platform::StartUp();
  const std::string setting = platform::RegionalDecimalSeparator();
  centro::RunDialogue(centro::ChooseDecimalSeparator(setting));
  platform::ExitProcess(0);
}
