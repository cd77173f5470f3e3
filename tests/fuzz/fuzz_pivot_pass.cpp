// The pivot pass: every vector variant this processor runs against the
// scalar extended-precision reference, bit for bit, with the same overflow
// verdict, on matrices of 1 to 80 nodes of any finite values, so that rows
// of whole vectors of every variant, of groups of eight vectors and of a
// cut-short last vector all occur.
//
// Input: byte 0 gives N (1 + value mod 80), byte 1 the pivot (value mod
// N + 1, where N stands for every pivot in turn, as a run makes them; value
// mod N above 40 nodes, so that no input takes long), byte 2 how the cells
// are made from the bytes that follow (its low two bits):
//   0 or 3: each cell is eight bytes, any bit pattern (one that is not
//     finite has its top exponent bit cleared);
//   1: a palette of 1 + (value / 4) mod 16 such doubles, then one byte a
//     cell choosing from it (few distinct values: ties, repeated sums);
//   2: the next byte s, then two bytes a cell: a signed 16-bit count of
//     units 2^(8 * (s as a signed byte)), the largest finite double where
//     that overflows (costs of a few digits, at any scale).
// When the bytes run out they are used again from the start. With every
// pivot in turn, every variant (the reference too) also runs all passes in
// the blocked order, with 1 + (byte 2 / 4) mod 24 pivots a block.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "pivot_pass_calls.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kLargestN = 80;
constexpr std::size_t kLargestAllPivotsN = 40;

// The bytes after the header, read in a circle. (This and the making of
// the cells are left out of the coverage that steers the fuzzer.)
class Source {
 public:
  Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    const std::uint8_t byte = data_[at_];
    if (++at_ == size_) at_ = 0;
    return byte;
  }
  std::uint64_t Word(int bytes) {
    std::uint64_t word = 0;
    for (int i = 0; i < bytes; ++i) word |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return word;
  }
  double AnyFinite() {
    std::uint64_t bits = Word(8);
    if (((bits >> 52) & 0x7FF) == 0x7FF) bits &= ~(std::uint64_t{1} << 62);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<double> MakeCells(std::uint8_t how, std::size_t cells, Source& source) {
  std::vector<double> matrix(cells);
  switch (how & 3) {
    case 1: {
      std::vector<double> palette(1 + (how / 4) % 16);
      for (double& value : palette) value = source.AnyFinite();
      for (double& cell : matrix) cell = palette[source.Byte() % palette.size()];
      break;
    }
    case 2: {
      const int scale = 8 * static_cast<std::int8_t>(source.Byte());
      for (double& cell : matrix) {
        const double units = static_cast<double>(static_cast<std::int16_t>(source.Word(2)));
        double value = std::ldexp(units, scale);
        if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
        cell = value;
      }
      break;
    }
    default:
      for (double& cell : matrix) cell = source.AnyFinite();
      break;
  }
  return matrix;
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::string HexOf(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Bits(value)));
  return text;
}

// The first cell whose bits differ, or `count`. (Its loop is left out of the
// coverage that steers the fuzzer.)
std::size_t FirstDifference(const double* a, const double* b, std::size_t count) {
  std::size_t cell = 0;
  while (cell < count && Bits(a[cell]) == Bits(b[cell])) ++cell;
  return cell;
}

// The pass (or all passes) on a copy of `cells` in a block of exactly N x N
// doubles, so that a read or write past the matrix is caught.
struct Outcome {
  int error;
  std::unique_ptr<double[]> matrix;
};

// A block size of 0 runs the per-pass order.
Outcome Run(const pass_calls::Variant& variant, const std::vector<double>& cells, std::size_t n,
            std::size_t pivot, std::size_t block_size = 0) {
  Outcome outcome{0, std::unique_ptr<double[]>(new double[cells.size()])};
  std::memcpy(outcome.matrix.get(), cells.data(), cells.size() * sizeof(double));
  if (pivot < n) {
    outcome.error = pass_calls::PassThroughPivot(variant, outcome.matrix.get(), n, pivot);
  } else if (block_size == 0) {
    outcome.error = pass_calls::PassAllPivots(variant, outcome.matrix.get(), n);
  } else {
    outcome.error = pass_calls::BlockedAllPivots(variant, outcome.matrix.get(), n, block_size);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t n = 1 + data[0] % kLargestN;
  const std::size_t pivot = data[1] % (n <= kLargestAllPivotsN ? n + 1 : n);
  Source source(data + 3, size - 3);
  const std::vector<double> cells = MakeCells(data[2], n * n, source);

  const auto variants = pass_calls::Variants();
  const Outcome reference = Run(variants[0], cells, n, pivot);
  const std::string where = "N = " + std::to_string(n) + ", pivot " +
                            (pivot == n ? std::string("all") : std::to_string(pivot)) + ": ";
  if (reference.error == 0 && pivot < n) {
    // Row k and column k are read, never written.
    for (std::size_t t = 0; t < n; ++t) {
      const std::size_t row = pivot * n + t;
      const std::size_t column = t * n + pivot;
      if (Bits(reference.matrix[row]) != Bits(cells[row]) ||
          Bits(reference.matrix[column]) != Bits(cells[column])) {
        fuzz_check::Fail(where + "the reference wrote the pivot's row or column at " + std::to_string(t));
      }
    }
  }
  const auto compare = [&](const Outcome& outcome, const std::string& name) {
    if (outcome.error != reference.error) {
      fuzz_check::Fail(where + name + " gives " + std::to_string(outcome.error) + ", the reference " +
                       std::to_string(reference.error));
    }
    // After an overflow the matrix holds no meaningful values.
    if (reference.error != 0) return;
    const std::size_t cell = FirstDifference(outcome.matrix.get(), reference.matrix.get(), cells.size());
    if (cell != cells.size()) {
      fuzz_check::Fail(where + name + " differs at [" + std::to_string(cell / n) + "][" +
                       std::to_string(cell % n) + "]: " + HexOf(outcome.matrix[cell]) + ", the reference " +
                       HexOf(reference.matrix[cell]) + " (typed " + HexOf(cells[cell]) + ")");
    }
  };
  for (std::size_t v = 1; v < variants.size(); ++v) {
    compare(Run(variants[v], cells, n, pivot), pass_calls::NameOf(variants[v]));
  }
  if (pivot == n) {
    const std::size_t block_size = 1 + data[2] / 4 % 24;
    for (const pass_calls::Variant& variant : variants) {
      compare(Run(variant, cells, n, pivot, block_size),
              std::string(pass_calls::NameOf(variant)) + " in blocks of " + std::to_string(block_size));
    }
  }
  return 0;
}
