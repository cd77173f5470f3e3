// The location codes of the check sites, one per place where the run can
// stop; a run-stop message names the check that failed. Each code belongs
// to exactly one check in the run driver.
#pragma once

#include <cstdint>

namespace centro::location {

constexpr std::uint32_t kRegionalSettings = 0x00401008;
constexpr std::uint32_t kBanner = 0x00401010;
constexpr std::uint32_t kNodeCountPrompt = 0x00401020;
constexpr std::uint32_t kNodeCountRead = 0x00401030;
constexpr std::uint32_t kSavePrompt = 0x00401040;
constexpr std::uint32_t kSaveAnswerRead = 0x00401050;
constexpr std::uint32_t kFileNamePrompt = 0x00401060;
constexpr std::uint32_t kFileNameRead = 0x00401070;
constexpr std::uint32_t kStepsPrompt = 0x00401080;
constexpr std::uint32_t kStepsAnswerRead = 0x00401090;
constexpr std::uint32_t kAllocation = 0x004010A0;
constexpr std::uint32_t kLineBuffer = 0x004010A8;
constexpr std::uint32_t kEntryHeading = 0x004010B0;
constexpr std::uint32_t kCostPrompt = 0x004010C0;
constexpr std::uint32_t kCostRead = 0x004010D0;
constexpr std::uint32_t kCostRange = 0x004010E0;
constexpr std::uint32_t kResultsOpen = 0x00402010;
constexpr std::uint32_t kPivotPass = 0x00402020;
constexpr std::uint32_t kPivotDisplay = 0x00402030;
constexpr std::uint32_t kResultsPivotBlock = 0x00402040;
constexpr std::uint32_t kSums = 0x00402050;
constexpr std::uint32_t kCentre = 0x00402060;
constexpr std::uint32_t kResultsClosing = 0x00402070;
constexpr std::uint32_t kFinalScreen = 0x00402080;
constexpr std::uint32_t kResultsClose = 0x00402090;
constexpr std::uint32_t kFinalPause = 0x004020A0;
constexpr std::uint32_t kConsoleEnd = 0x004020B0;

}  // namespace centro::location
