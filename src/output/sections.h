// Blocks of lines that the console and the report share word for word.
#pragma once

#include <cstdint>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"
#include "output/render.h"

namespace centro {

// The heading of the matrix entry: an empty line, "Matrice dei Costi", an
// empty line.
[[nodiscard]] int WriteEntryHeading(BufferedSink& sink);

// An empty line, "Nodo in esame :" and the 1-based pivot, an empty line, the
// current matrix.
[[nodiscard]] int WritePivotBlock(BufferedSink& sink, std::int32_t pivot, const CostData& data,
                    MatrixRenderer& renderer);

// The final matrix with its row sums, the column sums and the centre.
[[nodiscard]] int WriteFinalResults(BufferedSink& sink, const CostData& data, std::int32_t centre_node,
                      MatrixRenderer& renderer);

}  // namespace centro
