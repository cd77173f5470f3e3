// The console reader against the reading rules: a sequence of reading
// operations over console input kept in memory, with short reads and read
// faults, each result compared with the exact model of the rules.
//
// Input: byte 0 caps every read (value mod 129; 0: no cap), byte 1 is the
// read that fails (0: none), byte 2 holds the number of operations (low
// seven bits) and whether the fault persists (top bit); then one byte per
// operation (low two bits: 0 ReadWholeNumber, 1 ReadRealNumber,
// 2 ReadLineText, 3 SkipRestOfLine; bit 2 set: the error is not taken after
// it); the remaining bytes are the console input. After the operations the
// rest of the input is read line by line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "platform/platform.h"
#include "reading_rules_model.h"
#include "input/console_input.h"
#include "support/fault_services.h"

namespace {

using reading_model::ConsoleModel;
using reading_model::RealReading;

constexpr std::size_t kHeaderBytes = 3;

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string Hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// The reader and the model, fed alike: each operation is made on both and
// what they give is compared.
class ReaderAndModel {
 public:
  ReaderAndModel(const std::string& input, std::size_t read_limit, int fault_nth, bool persistent)
      : services_(input),
        reader_(services_, services_.StandardInput()),
        model_(reading_model::ConsoleReads(reading_model::Console{
            input, read_limit, fault_nth, persistent, faults::FaultError(faults::Kind::kRead)})) {
    services_.read_limit = read_limit;
    if (fault_nth != 0) services_.FailCall(faults::Kind::kRead, fault_nth, persistent);
  }

  void WholeNumber() {
    const std::optional<std::int32_t> value = model_.ReadWholeNumber();
    const std::string& token = model_.LastToken();
    const std::int32_t got = reader_.ReadWholeNumber();
    if (token.empty()) {
      Expect(got == 0, [&] { return "a whole number at end of input is 0, got " + std::to_string(got); });
    } else if (value) {
      Expect(got == *value, [&] {
        return "whole number of token \"" + fuzz_check::Visible(token) + "\": expected " +
               std::to_string(*value) + ", got " + std::to_string(got);
      });
    }
    After("ReadWholeNumber");
  }

  void RealNumber() {
    const std::optional<RealReading> value = model_.ReadRealNumber();
    const std::string& token = model_.LastToken();
    const double got = static_cast<double>(reader_.ReadRealNumber());
    auto what = [&] { return "real of token \"" + fuzz_check::Visible(token) + "\": "; };
    if (token.empty()) {
      Expect(Bits(got) == Bits(0.0), [&] { return "a real at end of input is +0, got " + Hex(Bits(got)); });
    } else if (value) {
      const RealReading& reading = *value;
      switch (reading.kind) {
        case RealReading::kMalformed: break;  // not given: the parser refuses the token
        case RealReading::kValue:
          Expect(Bits(got) == Bits(reading.value),
                 [&] { return what() + "expected " + Hex(Bits(reading.value)) + ", got " + Hex(Bits(got)); });
          break;
        case RealReading::kZeroOrInfinity: {
          const double zero = reading.negative ? -0.0 : 0.0;
          const double infinity = (reading.negative ? -1 : 1) * std::numeric_limits<double>::infinity();
          Expect(Bits(got) == Bits(zero) || Bits(got) == Bits(infinity),
                 [&] { return what() + "expected zero or infinity of its sign, got " + Hex(Bits(got)); });
          break;
        }
        case RealReading::kAnyValue: break;
      }
    }
    After("ReadRealNumber");
  }

  void LineText() {
    const std::string expected = model_.ReadLineText();
    const centro::TypedText got = reader_.ReadLineText();
    const std::string kept = expected.substr(0, centro::TypedText::kKeptBytes);
    Expect(got.Length() == expected.size() && got.Kept() == kept, [&] {
      return "line text: expected \"" + fuzz_check::Visible(kept) + "\" (" + std::to_string(expected.size()) +
             " bytes), got \"" + fuzz_check::Visible(got.Kept()) + "\" (" + std::to_string(got.Length()) +
             " bytes)";
    });
    After("ReadLineText");
  }

  void SkipRestOfLine() {
    model_.SkipRestOfLine();
    reader_.SkipRestOfLine();
    After("SkipRestOfLine");
  }

  void TakeError() {
    const int expected = model_.TakeError();
    const int got = reader_.TakeError();
    Expect(got == expected, [&] {
      return "error taken: expected " + std::to_string(expected) + ", got " + std::to_string(got);
    });
  }

  // The rest of the input, one line text and one skip at a time, until the
  // model has examined every byte (or a persistent fault keeps it from it).
  void Drain(std::size_t input_size) {
    for (std::size_t round = 0; round < input_size + 2 && !Drained(); ++round) {
      LineText();
      SkipRestOfLine();
      TakeError();
    }
  }

 private:
  template <class Describe>
  void Expect(bool holds, Describe describe) {
    fuzz_check::Require(holds, [&] { return "operation " + std::to_string(operation_) + ", " + describe(); });
  }

  // Every byte of the input has been delivered and examined.
  bool Drained() { return model_.source().AllDelivered() && model_.BufferSpent(); }

  // Every operation reads exactly when the rules say so: the bytes taken
  // from the system and the reads made so far agree with the model's.
  void After(const char* name) {
    Expect(services_.InputTaken() == model_.Delivered(), [&] {
      return std::string(name) + ": bytes read from the system: expected " +
             std::to_string(model_.Delivered()) + ", got " + std::to_string(services_.InputTaken());
    });
    Expect(services_.Calls(faults::Kind::kRead) == model_.Reads(), [&] {
      return std::string(name) + ": reads: expected " + std::to_string(model_.Reads()) + ", got " +
             std::to_string(services_.Calls(faults::Kind::kRead));
    });
    ++operation_;
  }

  faults::FaultServices services_;
  centro::ConsoleInput reader_;
  ConsoleModel model_;
  int operation_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::size_t read_limit = data[0] % 129;
  const int fault_nth = data[1];
  const bool persistent = (data[2] & 0x80) != 0;
  const std::size_t operations = data[2] & 0x7F;
  if (size < kHeaderBytes + operations) return 0;
  const std::uint8_t* operation = data + kHeaderBytes;
  const std::string input(reinterpret_cast<const char*>(operation + operations),
                          size - kHeaderBytes - operations);

  ReaderAndModel pair(input, read_limit, fault_nth, persistent);
  for (std::size_t i = 0; i < operations; ++i) {
    switch (operation[i] & 3) {
      case 0: pair.WholeNumber(); break;
      case 1: pair.RealNumber(); break;
      case 2: pair.LineText(); break;
      default: pair.SkipRestOfLine(); break;
    }
    if ((operation[i] & 4) == 0) pair.TakeError();
  }
  pair.TakeError();
  pair.Drain(input.size());
  return 0;
}
