#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "demand_models.h"
#include "stochastic/demand.h"
#include "stochastic/erlang.h"
#include "stochastic/no_stockout.h"

namespace quendar {
namespace {

// One demand draw; the argument is 1000 a, the squared coefficient of variation times 1000.
void BM_DrawDemand(benchmark::State& state) {
    const Real a = static_cast<Real>(state.range(0)) / 1000;
    const DemandModel model = fixtures::TwoMomentModel(100, 100 * std::sqrt(a));
    DemandStreams streams = SeededDemandStreams(6);
    for (auto _ : state) benchmark::DoNotOptimize(DrawDemand(model, streams));
}
BENCHMARK(BM_DrawDemand)->Arg(1000)->Arg(300)->Arg(10)->Arg(2000);

// The no-stock-out probability of the design-time inputs: E[D] 100, s(D) 100, L 4.
void BM_NoStockoutProbability(benchmark::State& state) {
    const std::vector<Real> pipeline = {0, 100, 100, 100, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(NoStockoutProbability(pipeline, 4, 100, 100, 100, 120));
    }
}
BENCHMARK(BM_NoStockoutProbability);

}  // namespace
}  // namespace quendar
