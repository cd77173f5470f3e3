// Times all N passes in the blocked order once, for the comparison with
// other programs in run-comparisons.sh: generates the matrix of the given
// kind (bench_matrices.h), writes it first to MATRIX when asked (N x N
// doubles, row after row, in the machine's byte order), and prints the
// seconds the passes took.
//
//   pass_time N KIND THREADS [MATRIX]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_matrices.h"
#include "compute/variant_drivers.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: pass_time N KIND THREADS [MATRIX]\n");
    return 2;
  }
  platform::StartUp();
  const std::size_t n = std::strtoull(argv[1], nullptr, 10);
  const auto kind = static_cast<bench::CostKind>(std::atoi(argv[2]));
  const unsigned threads = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  std::memcpy(matrix.data(), typed.data(), typed.size() * sizeof(double));
  if (argc == 5) {
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(typed.data(), sizeof(double), typed.size(), out) != typed.size() ||
        std::fclose(out) != 0) {
      std::perror(argv[4]);
      return 1;
    }
  }
  centro::BlockedPassOptions options(platform::SystemServices());
  options.threads = threads;
  const auto start = std::chrono::steady_clock::now();
  const int error = centro::RelaxAllPivots(centro::ChosenRelaxVariant(), matrix.data(), n, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  return error;
}
