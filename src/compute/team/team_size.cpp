#include "compute/team/team_size.h"

#include <cstdint>

#include "compute/team/worker_team.h"

namespace centro {

namespace {

// One pass is shared among threads only when each has at least this many
// cells (some milliseconds of work): below it, starting a thread, which
// takes up to a fraction of a millisecond on some systems, costs more than
// it saves.
constexpr std::size_t kPassCellsPerThread = std::size_t{1} << 21;

// The blocked order gains from threads only when each has at least this
// many cell updates (n^3 in all; some milliseconds of work): below it,
// starting threads and waking them costs more than it saves.
constexpr std::size_t kUpdatesPerThread = std::size_t{1} << 26;

// From this n on every processor is useful to the blocked order (n^3 /
// kUpdatesPerThread is then above kMaxTeamSize), and n^3 is not formed,
// so that it cannot overflow.
constexpr std::size_t kEveryProcessorFrom = 4096;

}  // namespace

unsigned TeamSizeFor(PassOrder order, std::size_t n, unsigned processors) {
  // In 64-bit arithmetic whatever the width of the system's sizes: on a
  // 32-bit system n^3 would wrap long before kEveryProcessorFrom.
  const std::uint64_t nodes = n;
  std::uint64_t useful;
  if (order == PassOrder::kOnePass) {
    useful = nodes * nodes / kPassCellsPerThread;
  } else {
    useful = n >= kEveryProcessorFrom ? kMaxTeamSize : nodes * nodes * nodes / kUpdatesPerThread;
  }
  std::uint64_t members = useful < processors ? useful : processors;
  if (members > kMaxTeamSize) members = kMaxTeamSize;
  return members < 1 ? 1u : static_cast<unsigned>(members);
}

}  // namespace centro
