/*
 * Writes fixed headings and matrix blocks to whichever sink the caller passes, keeping no state
 * between calls. Each step runs only if the one before returned 0, and the first error number goes
 * back unchanged, leaving earlier lines with the sink. Matrix lines use the renderer's buffer, so
 * its Reserve must have succeeded beforehand.
 */
#include "output/sections.h"

#include "output/whole_number_text.h"

namespace centro {

int WriteEntryHeading(BufferedSink& sink) {
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = sink.Line("Matrice dei Costi"); error != 0) return error;
  return sink.Line("");
}

int WritePivotBlock(BufferedSink& sink, std::int32_t pivot, const CostData& data,
                    MatrixRenderer& renderer) {
  if (int error = sink.Line(""); error != 0) return error;
  // Widened to 64 bits before adding 1, so even the largest 32-bit index cannot overflow; pivot 0
  // is shown as 1. The temporary text lives until Line returns.
  if (int error = sink.Line(TextWithNumber("Nodo in esame :", std::int64_t{pivot} + 1).View()); error != 0) {
    return error;
  }
  if (int error = sink.Line(""); error != 0) return error;
  return renderer.RenderMatrixRows(sink, data);
}

int WriteFinalResults(BufferedSink& sink, const CostData& data, std::int32_t centre_node,
                      MatrixRenderer& renderer) {
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = sink.Line("Matrice dei minimi Costi"); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  // Row and column sums are read from the data, not computed here, so they must be filled in
  // first.
  if (int error = renderer.RenderMatrixRowsWithSums(sink, data); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = renderer.RenderColumnSumsRow(sink, data); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  return sink.Line(TextWithNumber("Centro di distribuzione da mettere nel nodo : ",
                                  std::int64_t{centre_node} + 1)
                       .View());
}

}  // namespace centro
