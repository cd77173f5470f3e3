#include "support/run_model.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "arithmetic/extended_add.h"
#include "compute/relax.h"
#include "output/format_cost.h"
#include "run/locations.h"
#include "support/reading_model.h"
#include "support/stop_line.h"

namespace model {

namespace {

namespace location = centro::location;

// A check failed: the run stops with this number at this location.
struct Stop {
  int error;
  std::uint32_t location;
};

// Text out through a 128-byte buffer: a full buffer is written at once in
// one write; when the sink writes out every line, each line end and each
// prompt write out what the buffer holds. A failed write drops its block;
// a report on disk is then cut back to the bytes written before that write,
// whatever part of it reached the file.
class Sink {
 public:
  Sink(platform::Services& services, platform::Handle handle, bool every_line, bool cut_back = false)
      : services_(services), handle_(handle), every_line_(every_line), cut_back_(cut_back) {}

  // The test comes after each byte, so a block goes out as soon as it is full, not when the next
  // byte arrives: 130 bytes into an empty buffer make one write of 128 and leave 2 pending. After
  // a failed write the remaining bytes are not taken in.
  int Append(std::string_view bytes) {
    for (char byte : bytes) {
      pending_.push_back(byte);
      if (pending_.size() == 128) {
        // The buffer is emptied before the write, so a block that fails is not sent again by the
        // WriteOut in Check. The clear is needed because a moved-from string may hold anything.
        const std::string block = std::move(pending_);
        pending_.clear();
        if (int error = Write(block)) return error;
      }
    }
    return 0;
  }

  int WriteOut() {
    // With nothing pending no call is made, which keeps the count of writes exact: a line that
    // fills the buffer to 128 bytes with its line end has already gone out.
    if (pending_.empty()) return 0;
    const std::string rest = std::move(pending_);
    pending_.clear();
    return Write(rest);
  }

  int Line(std::string_view text) {
    if (int error = Append(text)) return error;
    if (int error = Append("\r\n")) return error;
    return every_line_ ? WriteOut() : 0;
  }

  int Prompt(std::string_view text) {
    if (int error = Append(text)) return error;
    return every_line_ ? WriteOut() : 0;
  }

 private:
  // Only successful writes count in written_, so it is the size to cut back to. If two blocks of
  // 128 went out and the third fails partway, the file is cut to 256. The result of the cut is
  // dropped, so the caller gets the write's own error.
  int Write(const std::string& bytes) {
    if (int error = services_.WriteAll(handle_, bytes.data(), bytes.size())) {
      if (cut_back_) static_cast<void>(services_.TruncateFile(handle_, written_));
      return error;
    }
    written_ += bytes.size();
    return 0;
  }

  platform::Services& services_;
  platform::Handle handle_;
  bool every_line_;
  bool cut_back_;
  std::string pending_;
  std::uint64_t written_ = 0;
};

// The console input: the reading rules byte by byte (reading_model.h),
// reading through the services' standard input, with the tool's number
// functions.
class ConsoleReads {
 public:
  ConsoleReads(platform::Services& services, platform::Handle handle) : services_(&services), handle_(handle) {}
  int Read(char* buffer, std::size_t capacity, std::size_t& delivered) {
    return services_->ReadSome(handle_, buffer, capacity, delivered);
  }

 private:
  platform::Services* services_;
  platform::Handle handle_;
};

// Gives plain values and leaves errors recorded in the byte model until TakeError collects them,
// so a caller must ask for the error before using a value.
class Reader {
 public:
  Reader(platform::Services& services, platform::Handle handle) : rules_(ConsoleReads(services, handle)) {}

  int TakeError() { return rules_.TakeError(); }
  // End of input before a token records no error and gives 0, which Allocate later refuses with
  // 201.
  std::int32_t WholeNumber() { return rules_.ReadWholeNumber().value_or(0); }
  // A number that breaks the rules stops the run; what it stores is never seen.
  double RealNumber() {
    const auto value = rules_.ReadRealNumber();
    // End of input before a token also gives 0.0 without an error, so the remaining costs are then
    // read as zeros.
    return value ? static_cast<double>(*value) : 0.0;
  }
  std::string LineText() { return rules_.ReadLineText(); }
  void SkipRestOfLine() { rules_.SkipRestOfLine(); }

 private:
  reading::ByteModel<ConsoleReads, reading::ToolNumbers> rules_;
};

class Run {
 public:
  Run(platform::Services& services, std::string_view separator)
      : services_(services),
        separator_(separator),
        console_(services, services.StandardOutput(), services.IsCharacterDevice(services.StandardOutput())),
        input_(services, services.StandardInput()) {}

  void Whole() {
    Check(Banner(console_), location::kBanner);
    Check(console_.Prompt("Nodi : "), location::kNodeCountPrompt);
    const std::int32_t n = input_.WholeNumber();
    input_.SkipRestOfLine();
    Check(input_.TakeError(), location::kNodeCountRead);

    Check(console_.Prompt("Salvare i risultati su file (si/no) : "), location::kSavePrompt);
    std::string answer = input_.LineText();
    input_.SkipRestOfLine();
    Check(input_.TakeError(), location::kSaveAnswerRead);
    const bool save = answer == "si";
    std::string name;
    if (save) {
      Check(console_.Prompt("NomeFile : "), location::kFileNamePrompt);
      name = input_.LineText();
      input_.SkipRestOfLine();
      Check(input_.TakeError(), location::kFileNameRead);
      name += ".txt";
    }
    Check(console_.Prompt("Mostrare passaggi intermedi (si/no) : "), location::kStepsPrompt);
    answer = input_.LineText();
    input_.SkipRestOfLine();
    Check(input_.TakeError(), location::kStepsAnswerRead);
    const bool steps = answer == "si";

    Check(Allocate(n), location::kAllocation);
    n_ = static_cast<std::size_t>(n);
    Check(AllocateLineBuffer(), location::kLineBuffer);
    matrix_.assign(n_ * n_, 0.0);

    Check(Lines(console_, {"", "Matrice dei Costi", ""}), location::kEntryHeading);
    for (std::size_t i = 0; i < n_; ++i) {
      for (std::size_t j = 0; j < n_; ++j) {
        const std::string prompt = " Costo[" + std::to_string(i + 1) + "," + std::to_string(j + 1) + "] : ";
        Check(console_.Prompt(prompt), location::kCostPrompt);
        const double cost = input_.RealNumber();
        input_.SkipRestOfLine();
        Check(input_.TakeError(), location::kCostRead);
        if (std::isinf(cost)) Check(205, location::kCostRange);
        matrix_[i * n_ + j] = cost;
      }
    }

    if (save) Check(OpenFile(name), location::kResultsOpen);
    // With nothing shown or saved between the passes, they go in the blocked
    // order, whose panels are asked of the system (their size is the
    // tool's); without them the passes go one by one, to the same values.
    if (!steps && !save) services_.Release(services_.AllocateZeroed(centro::BlockedPassPanelBytes(n_)));
    for (std::size_t k = 0; k < n_; ++k) {
      Check(Pass(k), location::kPivotPass);
      if (steps) Check(PivotBlock(console_, k), location::kPivotDisplay);
      if (save) Check(PivotBlock(*file_, k), location::kResultsPivotBlock);
    }
    Check(Sums(), location::kSums);
    Check(Centre(), location::kCentre);
    if (save) Check(Final(*file_), location::kResultsClosing);
    Check(Final(console_), location::kFinalScreen);
    if (save) Check(CloseFile(), location::kResultsClose);
    input_.SkipRestOfLine();
    Check(input_.TakeError(), location::kFinalPause);
    Check(console_.WriteOut(), location::kConsoleEnd);
  }

 private:
  void Check(int error, std::uint32_t location) {
    if (error == 0) return;
    // Pending console text first, then the message, then the end; what
    // fails here can no longer be reported.
    console_.WriteOut();
    const std::string message = stop_line::StopLine(error, location);
    static_cast<void>(services_.WriteAll(services_.StandardOutput(), message.data(), message.size()));
    services_.ExitProcess(error & 0xFF);
  }

  // The views may point into temporary strings built in the call, which live until the call's full
  // expression ends, so they must not be kept.
  static int Lines(Sink& sink, std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
      if (int error = sink.Line(line)) return error;
    }
    return 0;
  }

  static int Banner(Sink& sink) {
    const std::string rule = "+" + std::string(56, '-') + "+";
    return Lines(sink, {"", rule, "|         Ricerca centro di distribuzione    30-11-2009  |", rule,
                        "|" + std::string(56, ' ') + "|",
                        "|  Realizzato da Tormelbrandocatellimurzon    582940     |", rule, "", ""});
  }

  // The three arrays, in the order matrix, row sums, column sums; the
  // first that cannot be had stops the run.
  int Allocate(std::int32_t n) {
    if (n <= 0) return 201;
    const std::size_t count = static_cast<std::size_t>(n);
    // Dividing avoids the overflow that multiplying could cause. With a 32-bit size_t, 23170 nodes
    // pass and 23171 give 201.
    if (count > (SIZE_MAX - 64) / count / sizeof(double)) return 201;  // a size that cannot be expressed
    // The matrix with room to start it on a 64-byte boundary.
    for (std::size_t bytes : {count * count * sizeof(double) + 64, count * sizeof(double), count * sizeof(double)}) {
      // For 3 nodes the requests are 136, 24 and 24 bytes. Blocks obtained before a failure stay
      // in held_ for the destructor.
      void* memory = services_.AllocateZeroed(bytes);
      if (memory == nullptr) return 203;
      held_.push_back(memory);
    }
    return 0;
  }

  // Room for the longest line: N + 1 fields of a lead (up to "\t : ") and
  // the longest cost text.
  int AllocateLineBuffer() {
    void* memory = services_.AllocateZeroed((n_ + 1) * (4 + centro::kMaxCostTextBytes));
    if (memory == nullptr) return 203;
    held_.push_back(memory);
    return 0;
  }

  // The text of a cost; false when it cannot be written.
  bool Cost(double value, std::string& line) {
    char text[centro::kMaxCostTextBytes];
    const std::size_t size = centro::FormatCost(value, separator_, text);
    if (size == 0) return false;
    line.append(text, size);
    return true;
  }

  // The line is built in full before it reaches the sink, so a row with a cost that cannot be
  // written gives 207 and puts out nothing of itself.
  int Row(Sink& sink, std::size_t i, bool with_sum) {
    std::string line;
    for (std::size_t j = 0; j < n_; ++j) {
      line += '\t';
      if (!Cost(matrix_[i * n_ + j], line)) return 207;
    }
    if (with_sum) {
      line += "\t : ";
      if (!Cost(row_sums_[i], line)) return 207;
    }
    return sink.Line(line);
  }

  int Rows(Sink& sink, bool with_sums) {
    for (std::size_t i = 0; i < n_; ++i) {
      if (int error = Row(sink, i, with_sums)) return error;
    }
    return 0;
  }

  int PivotBlock(Sink& sink, std::size_t k) {
    if (int error = Lines(sink, {"", "Nodo in esame :" + std::to_string(k + 1), ""})) return error;
    return Rows(sink, false);
  }

  // Needs Sums and Centre to have run. The last lines may stay in the sink's buffer until a later
  // WriteOut.
  int Final(Sink& sink) {
    if (int error = Lines(sink, {"", "Matrice dei minimi Costi", ""})) return error;
    if (int error = Rows(sink, true)) return error;
    if (int error = sink.Line("")) return error;
    std::string line;
    for (std::size_t j = 0; j < n_; ++j) {
      line += '\t';
      if (!Cost(column_sums_[j], line)) return 207;
    }
    if (int error = sink.Line(line)) return error;
    return Lines(sink, {"", "Centro di distribuzione da mettere nel nodo : " + std::to_string(centre_ + 1)});
  }

  int OpenFile(const std::string& name) {
    if (name.size() > 259) return platform::NameTooLongError();
    if (name.find('\0') != std::string::npos) return platform::InvalidNameError();
    platform::FileKind kind = platform::FileKind::Unknown;
    if (int error = services_.CreateResultsFile(name, file_handle_, kind)) return error;
    if (kind == platform::FileKind::Unknown) {
      // The kind is what stops the run; a failed closing adds nothing to it.
      static_cast<void>(services_.CloseHandle(file_handle_));
      return 105;
    }
    file_.emplace(services_, file_handle_, kind == platform::FileKind::Device, kind == platform::FileKind::Disk);
    if (int error = Banner(*file_)) return error;
    if (int error = Lines(*file_, {"Nodi : " + std::to_string(n_), "", "Matrice costi iniziale", ""})) {
      return error;
    }
    if (int error = Rows(*file_, false)) return error;
    return Lines(*file_, {"", std::string(30, '*') + "ITERAZIONI" + std::string(10, '*'), ""});
  }

  int CloseFile() {
    if (int error = file_->WriteOut()) return error;
    return services_.CloseHandle(file_handle_);
  }

  // One Floyd pass through pivot k, the detour cost rounded twice, a tie
  // keeping the cell.
  int Pass(std::size_t k) {
    bool overflow = false;
    for (std::size_t i = 0; i < n_; ++i) {
      // Skipping the pivot's row and column keeps the legs of every detour unchanged during the
      // pass, even when the pivot's own diagonal cost is negative.
      if (i == k) continue;
      for (std::size_t j = 0; j < n_; ++j) {
        if (j == k) continue;
        const double path = centro::AddTwiceRounded(matrix_[i * n_ + k], matrix_[k * n_ + j]);
        // An overflow is remembered while the pass goes on, and is reported once all cells are
        // done.
        overflow = overflow || std::isinf(path);
        // With legs of 3 and 4, a cell of 9 becomes 7, while a cell of 7 is left alone.
        if (matrix_[i * n_ + j] > path) matrix_[i * n_ + j] = path;
      }
    }
    return overflow ? 205 : 0;
  }

  // Each sum is added in rising index order; rounding makes the result depend on that order, so it
  // must be kept.
  int Sums() {
    row_sums_.assign(n_, 0.0);
    column_sums_.assign(n_, 0.0);
    bool overflow = false;
    for (std::size_t i = 0; i < n_; ++i) {
      for (std::size_t j = 0; j < n_; ++j) {
        row_sums_[i] = centro::AddTwiceRounded(row_sums_[i], matrix_[i * n_ + j]);
        overflow = overflow || std::isinf(row_sums_[i]);
      }
    }
    for (std::size_t j = 0; j < n_; ++j) {
      for (std::size_t i = 0; i < n_; ++i) {
        column_sums_[j] = centro::AddTwiceRounded(column_sums_[j], matrix_[i * n_ + j]);
        overflow = overflow || std::isinf(column_sums_[j]);
      }
    }
    return overflow ? 205 : 0;
  }

  int Centre() {
    // Reading element 0 relies on Allocate having refused counts below 1.
    double best = centro::AddTwiceRounded(row_sums_[0], column_sums_[0]);
    if (std::isinf(best)) return 205;
    centre_ = 0;
    for (std::size_t i = 1; i < n_; ++i) {
      const double total = centro::AddTwiceRounded(row_sums_[i], column_sums_[i]);
      if (std::isinf(total)) return 205;
      // Strictly less, so the lowest index wins a tie: totals 12, 9, 9 give centre_ 1, shown as
      // node 2.
      if (total < best) {
        best = total;
        centre_ = i;
      }
    }
    return 0;
  }

 public:
  // Also runs when ExitProcess leaves by an exception, as in the test services, so a stopped run
  // gives its blocks back too.
  ~Run() {
    for (void* memory : held_) services_.Release(memory);
  }

 private:
  platform::Services& services_;
  std::string_view separator_;
  Sink console_;
  Reader input_;
  std::optional<Sink> file_;
  platform::Handle file_handle_ = platform::kNoHandle;
  // Blocks asked for so that the services see the requests; the numbers themselves live in the
  // vectors below.
  std::vector<void*> held_;
  std::size_t n_ = 0;
  std::vector<double> matrix_;
  std::vector<double> row_sums_;
  std::vector<double> column_sums_;
  std::size_t centre_ = 0;
};

}  // namespace

// The separator is held as a view, so its text must outlast the call.
void RunDialogue(platform::Services& services, std::string_view decimal_separator) {
  Run run(services, decimal_separator);
  run.Whole();
}

}  // namespace model
