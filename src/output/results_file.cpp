#include "output/results_file.h"

#include "output/banner.h"
#include "output/sections.h"
#include "output/whole_number_text.h"

namespace centro {

int ResultsFile::OpenResultsFile(const std::string& name, const CostData& data,
                                 MatrixRenderer& renderer) {
  if (name.size() > kMaxResultsFileName) return platform::NameTooLongError();
  // The system would stop reading the name at a NUL byte and create another
  // file than the one typed.
  if (name.find('\0') != std::string::npos) return platform::InvalidNameError();
  platform::FileKind kind;
  if (int error = platform::CreateResultsFile(name, handle_, kind); error != 0) return error;
  if (kind == platform::FileKind::Unknown) {
    platform::CloseHandle(handle_);
    return kUnknownFileKind;
  }
  // Only a device gets every line at once; a disk file or a pipe receives
  // whole 128-byte blocks and the rest at closing.
  sink_ = std::make_unique<BufferedSink>(handle_, kind == platform::FileKind::Device, write_);
  BufferedSink& sink = *sink_;
  if (int error = WriteBanner(sink); error != 0) return error;
  if (int error = sink.Line(WithWholeNumber("Nodi : ", data.node_count)); error != 0) return error;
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
  return platform::CloseHandle(handle_);
}

}  // namespace centro
