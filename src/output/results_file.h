// The optional report of the run: the banner and node count, the matrix as
// typed, the matrix after every pivot, the final matrix with its sums and the
// centre, through its own 128-byte buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"
#include "output/render.h"

namespace centro {

// Returned when the opened object is neither a disk file, a device nor a pipe.
constexpr int kUnknownFileKind = 105;
// The longest file name accepted, ".txt" included.
constexpr std::size_t kMaxResultsFileName = 259;

class ResultsFile {
 public:
  // `write` is the block writer, replaceable so that tests can see the writes.
  explicit ResultsFile(BufferedSink::WriteFunction write = &platform::WriteAll) : write_(write) {}

  // Each returns 0 or the error number of the failed step.

  // Creates the file and writes the opening section.
  int OpenResultsFile(const std::string& name, const CostData& data, MatrixRenderer& renderer);
  int WriteResultsPivotBlock(std::int32_t pivot, const CostData& data, MatrixRenderer& renderer);
  int WriteResultsClosing(const CostData& data, std::int32_t centre_node, MatrixRenderer& renderer);
  // Writes out the rest of the buffer and closes the file; after a failed
  // final write the file is left open for the system to release.
  int CloseResultsFile();

 private:
  BufferedSink::WriteFunction write_;
  platform::Handle handle_ = 0;
  std::unique_ptr<BufferedSink> sink_;
};

}  // namespace centro
