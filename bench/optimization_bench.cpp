#include <benchmark/benchmark.h>

#include "optimization/evaluation.h"
#include "optimization/optimizer.h"

namespace {

using quendar::ModelInputs;
using quendar::Real;

// E[D] 100, s(D) 100, L 4, h 1, p 19: the design-time inputs.
ModelInputs DesignTimeInputs() {
    ModelInputs inputs;
    inputs.meanDemand = 100;
    inputs.sdDemand = 100;
    inputs.leadTime = 4;
    inputs.holdingCost = 1;
    inputs.penaltyCost = 19;
    return inputs;
}

void BM_EvaluateBaseStock(benchmark::State& bench) {
    quendar::EvaluationState state = quendar::MakeEvaluationState(DesignTimeInputs());
    for (auto _ : bench) benchmark::DoNotOptimize(quendar::EvaluateBaseStock(state, 717.3L));
}
BENCHMARK(BM_EvaluateBaseStock)->Unit(benchmark::kMillisecond);

void BM_EvaluateOrderQuantity(benchmark::State& bench) {
    quendar::EvaluationState state = quendar::MakeEvaluationState(DesignTimeInputs());
    for (auto _ : bench) benchmark::DoNotOptimize(quendar::EvaluateOrderQuantity(state, 83.53L));
}
BENCHMARK(BM_EvaluateOrderQuantity)->Unit(benchmark::kMillisecond);

// One run of the P3 search (1000 + 20000 periods) and the final run (1000 + 100000).
void BM_EvaluateFixedP3(benchmark::State& bench) {
    quendar::EvaluationState state = quendar::MakeEvaluationState(DesignTimeInputs());
    state.policy.targetP3 = 0.913L;
    const Real measuredPeriods = static_cast<Real>(bench.range(0));
    for (auto _ : bench) {
        quendar::EvaluateFixedP3(state, quendar::kP3WarmUpPeriods, measuredPeriods);
        benchmark::DoNotOptimize(state.policy.costSum);
    }
}
BENCHMARK(BM_EvaluateFixedP3)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RunOptimization(benchmark::State& bench) {
    for (auto _ : bench) {
        const quendar::OptimizationOutcome outcome = quendar::RunOptimization(DesignTimeInputs());
        benchmark::DoNotOptimize(outcome.results.data());
    }
}
BENCHMARK(BM_RunOptimization)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
