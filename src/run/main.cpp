// Program entry: fix the floating-point mode and the decimal separator for
// the whole run, then run the dialogue.
#include "platform/platform.h"
#include "run/run_dialogue.h"

int main() {
  platform::StartUp();
  const platform::SeparatorText setting = platform::RegionalDecimalSeparator();
  platform::Services& services = platform::SystemServices();
  centro::RunDialogue(services, centro::ChooseDecimalSeparator(setting.View()));
  services.ExitProcess(0);
}
