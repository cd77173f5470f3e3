// The rate at which one core issues cell updates with nothing but the
// arithmetic to limit it (update_probe.h), for each mix of operations:
//
//   UpdateProbe/multiply_add_min   the tiles' mix: fused multiply-add by one
//                                  and minimum; the limit the blocked passes
//                                  on one thread are measured against
//                                  (BlockedRatio/limit in blocked_bench.cpp)
//   UpdateProbe/add_min            the same with a plain addition
//   UpdateProbe/min_only           two minima per update
//   UpdateProbe/multiply_add_only  the fused multiply-add alone
//
// The counter `updates_per_second` is the rate; `per_gigahertz` the same
// per 10^9 cycles of a core at 1 GHz, that is updates per cycle at that
// clock (an easy figure to compare with the processor's documented issue
// rates, given its clock).
#include <benchmark/benchmark.h>

#include "update_probe.h"

namespace {

void Probe(benchmark::State& state, bench::ProbeMix mix) {
  double rate = 0.0;
  for (auto _ : state) rate = bench::ProbeUpdatesPerSecond(mix, 0.2);
  state.counters["updates_per_second"] = rate;
}

int RegisterAll() {
  if (!bench::ProbeAvailable()) return 0;
  const struct {
    const char* name;
    bench::ProbeMix mix;
  } mixes[] = {{"UpdateProbe/multiply_add_min", bench::ProbeMix::kMultiplyAddAndMinimum},
               {"UpdateProbe/add_min", bench::ProbeMix::kAddAndMinimum},
               {"UpdateProbe/min_only", bench::ProbeMix::kMinimumOnly},
               {"UpdateProbe/multiply_add_only", bench::ProbeMix::kMultiplyAddOnly}};
  for (const auto& each : mixes) {
    const bench::ProbeMix mix = each.mix;
    benchmark::RegisterBenchmark(each.name, [mix](benchmark::State& state) { Probe(state, mix); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
