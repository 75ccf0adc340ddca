#include <benchmark/benchmark.h>

#include <vector>

#include "design_time.h"
#include "experiment/experiment.h"
#include "model/inputs.h"
#include "policies/order_rules.h"

namespace quendar {
namespace {

// One period of the experiment: three policies, the display texts included.
void BM_AdvanceOnePeriod(benchmark::State& state) {
    Experiment experiment = InitiateExperiment(fixtures::DesignTimeInputs());
    for (auto _ : state) benchmark::DoNotOptimize(AdvanceOnePeriod(experiment));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvanceOnePeriod);

// The fixed-P3 order rule alone, on the state of the design-time inputs after initiation.
void BM_FixedP3Order(benchmark::State& state) {
    const std::vector<Real> pipeline = {0, 100, 100, 100, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FixedP3Order(pipeline, 4, 0.913L, 100, 100, 100));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedP3Order);

}  // namespace
}  // namespace quendar
