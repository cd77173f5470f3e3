// The optional report of the run: the banner and node count, the matrix as
// typed, the matrix after every pivot, the final matrix with its sums and the
// centre, through its own 128-byte buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"
#include "output/render.h"
#include "platform/platform.h"
#include "typed_text.h"

namespace centro {

// The longest file name accepted, ".txt" included.
constexpr std::size_t kMaxResultsFileName = 259;

class ResultsFile {
 public:
  explicit ResultsFile(platform::Services& services) : services_(services) {}

  // Each returns 0 or the error number of the failed step.

  // Creates the file and writes the opening section.
  [[nodiscard]] int OpenResultsFile(const TypedText& name, const CostData& data, MatrixRenderer& renderer);
  [[nodiscard]] int WriteResultsPivotBlock(std::int32_t pivot, const CostData& data, MatrixRenderer& renderer);
  [[nodiscard]] int WriteResultsClosing(const CostData& data, std::int32_t centre_node, MatrixRenderer& renderer);
  // Writes out the rest of the buffer and closes the file; after a failed
  // final write (the file cut back to its whole blocks) the file is left
  // open for the system to release.
  [[nodiscard]] int CloseResultsFile();

 private:
  platform::Services& services_;
  // The open file: kNoHandle before it is created and after it is closed.
  platform::Handle handle_ = platform::kNoHandle;
  std::optional<BufferedSink> sink_;
};

}  // namespace centro
