// Program entry: prepare the process (the floating-point mode among it),
// then run the dialogue, which takes the decimal separator for the whole run
// from the same services.
#include "platform/platform.h"
#include "run/run_dialogue.h"

int main() {
  platform::Services& services = platform::SystemServices();
  services.StartUp();
  centro::RunDialogue(services);
  services.ExitProcess(0);
}
