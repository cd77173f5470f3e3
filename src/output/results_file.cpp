#include "output/results_file.h"

#include "error_numbers.h"
#include "output/banner.h"
#include "output/sections.h"
#include "output/whole_number_text.h"

namespace centro {

int ResultsFile::OpenResultsFile(const TypedText& name, const CostData& data,
                                 MatrixRenderer& renderer) {
  if (name.Length() > kMaxResultsFileName) return platform::NameTooLongError();
  // The system would stop reading the name at a NUL byte and create another
  // file than the one typed.
  if (name.Kept().find('\0') != std::string_view::npos) return platform::InvalidNameError();
  platform::Handle handle = platform::kNoHandle;
  platform::FileKind kind = platform::FileKind::Unknown;
  if (int error = services_.CreateResultsFile(name.Kept(), handle, kind); error != 0) return error;
  if (kind == platform::FileKind::Unknown) {
    // The kind is what stops the run; a failed closing adds nothing to it.
    static_cast<void>(services_.CloseHandle(handle));
    return error::kUnknownFileKind;
  }
  handle_ = handle;
  // Only a device gets every line at once; a disk file or a pipe receives
  // whole 128-byte blocks and the rest at closing. A disk file that a failed
  // write has left with part of a block is cut back to its whole blocks.
  BufferedSink& sink = sink_.emplace(services_, handle_, kind == platform::FileKind::Device,
                                     kind == platform::FileKind::Disk
                                         ? BufferedSink::AfterFailedWrite::kCutBack
                                         : BufferedSink::AfterFailedWrite::kLeave);
  if (int error = WriteBanner(sink); error != 0) return error;
  if (int error = sink.Line(TextWithNumber("Nodi : ", data.node_count).View()); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = sink.Line("Matrice costi iniziale"); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = renderer.RenderMatrixRows(sink, data); error != 0) return error;
  if (int error = sink.Line(""); error != 0) return error;
  if (int error = sink.Line("******************************ITERAZIONI**********"); error != 0) return error;
  return sink.Line("");
}

int ResultsFile::WriteResultsPivotBlock(std::int32_t pivot, const CostData& data,
                                        MatrixRenderer& renderer) {
  return WritePivotBlock(*sink_, pivot, data, renderer);
}

int ResultsFile::WriteResultsClosing(const CostData& data, std::int32_t centre_node,
                                     MatrixRenderer& renderer) {
  return WriteFinalResults(*sink_, data, centre_node, renderer);
}

int ResultsFile::CloseResultsFile() {
  if (int error = sink_->WriteOut(); error != 0) return error;
  const platform::Handle handle = handle_;
  handle_ = platform::kNoHandle;
  return services_.CloseHandle(handle);
}

}  // namespace centro
