#include "run/run_dialogue.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "compute/centre.h"
#include "compute/cost_matrix.h"
#include "compute/relax.h"
#include "error_numbers.h"
#include "output/banner.h"
#include "output/buffered_sink.h"
#include "output/cost_prompt.h"
#include "output/render.h"
#include "output/results_file.h"
#include "output/sections.h"
#include "input/console_input.h"
#include "run/locations.h"
#include "run/run_stop.h"
#include "typed_text.h"

namespace centro {

namespace {

// Compared byte for byte: "SI", " si" or "si " counts as no, as does an empty line.
constexpr std::string_view kYesAnswer = "si";

}  // namespace

std::string_view ChooseDecimalSeparator(std::string_view setting) {
  // A setting that is not one character (the platform gives an empty text
  // then) or is too long for a cost text's room gives ".".
  if (setting.empty() || setting.size() > platform::kMaxSeparatorBytes) return ".";
  // The view still points into the caller's storage, which must outlive its use.
  return setting;
}

void RunDialogue(platform::Services& services) {
  const platform::SeparatorText setting = services.RegionalDecimalSeparator();
  if (setting.out_of_memory) {
    // Settings that may exist but could not be read: the run cannot know
    // which separator they give, and stops as for any memory it cannot
    // have. Nothing has been shown yet; the stop line is all there is.
    BufferedSink console(services, services.StandardOutput(),
                         services.IsCharacterDevice(services.StandardOutput()));
    RunStop(services, console, error::kMemoryCannotBeObtained, location::kRegionalSettings);
  }
  RunDialogue(services, ChooseDecimalSeparator(setting.View()));
}

void RunDialogue(platform::Services& services, std::string_view decimal_separator) {
  BufferedSink console(services, services.StandardOutput(),
                       services.IsCharacterDevice(services.StandardOutput()));
  ConsoleInput input(services, services.StandardInput());
  // Every step is checked at once; the first failure ends the run here.
  auto check = [&services, &console](int error, std::uint32_t location) {
    if (error != 0) RunStop(services, console, error, location);
  };

  check(WriteBanner(console), location::kBanner);

  check(console.Prompt("Nodi : "), location::kNodeCountPrompt);
  const std::int32_t node_count = input.ReadWholeNumber();
  input.SkipRestOfLine();
  check(input.TakeError(), location::kNodeCountRead);

  bool save_to_file = false;
  TypedText results_file_name;
  check(console.Prompt("Salvare i risultati su file (si/no) : "), location::kSavePrompt);
  TypedText answer = input.ReadLineText();
  input.SkipRestOfLine();
  check(input.TakeError(), location::kSaveAnswerRead);
  if (answer.Equals(kYesAnswer)) {
    check(console.Prompt("NomeFile : "), location::kFileNamePrompt);
    results_file_name = input.ReadLineText();
    input.SkipRestOfLine();
    check(input.TakeError(), location::kFileNameRead);
    results_file_name.Append(".txt");
    save_to_file = true;
  }

  check(console.Prompt("Mostrare passaggi intermedi (si/no) : "), location::kStepsPrompt);
  answer = input.ReadLineText();
  input.SkipRestOfLine();
  check(input.TakeError(), location::kStepsAnswerRead);
  const bool show_steps = answer.Equals(kYesAnswer);

  CostData data;
  check(AllocateCostData(services, node_count, data), location::kAllocation);
  const std::size_t n = data.Size();
  MatrixRenderer renderer(services, decimal_separator);
  check(renderer.Reserve(n), location::kLineBuffer);

  check(WriteEntryHeading(console), location::kEntryHeading);

  CostPrompt prompt;  // " Costo[1,1] : ", moved on cell by cell
  for (std::size_t i = 0; i < n; ++i) {
    double* row = data.Row(i);
    for (std::size_t j = 0; j < n; ++j) {
      check(console.Prompt(prompt.Text()), location::kCostPrompt);
      const double cost = static_cast<double>(input.ReadRealNumber());
      input.SkipRestOfLine();
      check(input.TakeError(), location::kCostRead);
      if (std::isinf(cost)) check(error::kBeyondDoubleRange, location::kCostRange);
      row[j] = cost;
      prompt.NextColumn();
    }
    prompt.NextRow();
  }

  ResultsFile results(services);
  if (save_to_file) {
    check(results.OpenResultsFile(results_file_name, data, renderer), location::kResultsOpen);
  }

  const unsigned processors = services.UsableProcessorCount();
  if (!show_steps && !save_to_file) {
    // Nothing is shown or saved between the passes: all of them at once.
    check(RelaxAllPivots(data.cost_matrix, n, processors, services), location::kPivotPass);
  } else {
    for (std::int32_t k = 0; k < node_count; ++k) {
      check(RelaxThroughPivot(data.cost_matrix, n, static_cast<std::size_t>(k), processors, services),
            location::kPivotPass);
      if (show_steps) check(WritePivotBlock(console, k, data, renderer), location::kPivotDisplay);
      if (save_to_file) {
        check(results.WriteResultsPivotBlock(k, data, renderer), location::kResultsPivotBlock);
      }
    }
  }

  check(ComputeSums(data), location::kSums);
  std::int32_t centre_node = 0;
  check(ChooseCentre(data, centre_node), location::kCentre);

  if (save_to_file) {
    check(results.WriteResultsClosing(data, centre_node, renderer), location::kResultsClosing);
  }
  check(WriteFinalResults(console, data, centre_node, renderer), location::kFinalScreen);
  if (save_to_file) check(results.CloseResultsFile(), location::kResultsClose);

  input.SkipRestOfLine();
  check(input.TakeError(), location::kFinalPause);
  check(console.WriteOut(), location::kConsoleEnd);
}

}  // namespace centro
