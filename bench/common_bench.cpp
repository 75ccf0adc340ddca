#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/exact_math.h"
#include "stochastic/random_stream.h"

namespace quendar {
namespace {

// Ln's arguments: 4096 successive uniforms of the demand draw's generator, state / m.
const std::vector<Real>& Uniforms() {
    static const std::vector<Real> values = [] {
        std::vector<Real> v;
        RandomStream stream;
        for (int i = 0; i < 4096; ++i) v.push_back(DrawUniform(stream));
        return v;
    }();
    return values;
}

// Exp's arguments: -r y of the Erlang functions, 4096 values spread over [-40, 0].
const std::vector<Real>& ErlangArguments() {
    static const std::vector<Real> values = [] {
        std::vector<Real> v;
        for (int i = 0; i < 4096; ++i) v.push_back(-40 * (static_cast<Real>(i) + 0.5L) / 4096);
        return v;
    }();
    return values;
}

template <Real (*F)(Real)>
void Run(benchmark::State& state, const std::vector<Real>& arguments) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(arguments[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

// Each argument waits for the previous result (scaled to nothing), as in a chain of dependent
// computations: the latency rather than the throughput.
template <Real (*F)(Real)>
void RunChained(benchmark::State& state, const std::vector<Real>& arguments) {
    std::size_t i = 0;
    Real previous = 0;
    for (auto _ : state) {
        previous = F(arguments[i] + previous * 0x1p-200L);
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(previous);
    state.SetItemsProcessed(state.iterations());
}

Real LibraryLog(Real x) { return logl(x); }
Real LibraryExp(Real x) { return expl(x); }

// The correctly rounded functions against the C library's extended ones.
void BM_Ln(benchmark::State& state) { Run<Ln>(state, Uniforms()); }
void BM_LibraryLogl(benchmark::State& state) { Run<LibraryLog>(state, Uniforms()); }
void BM_Exp(benchmark::State& state) { Run<Exp>(state, ErlangArguments()); }
void BM_LibraryExpl(benchmark::State& state) { Run<LibraryExp>(state, ErlangArguments()); }
void BM_LnChained(benchmark::State& state) { RunChained<Ln>(state, Uniforms()); }
void BM_LibraryLoglChained(benchmark::State& state) { RunChained<LibraryLog>(state, Uniforms()); }
void BM_ExpChained(benchmark::State& state) { RunChained<Exp>(state, ErlangArguments()); }
void BM_LibraryExplChained(benchmark::State& state) {
    RunChained<LibraryExp>(state, ErlangArguments());
}
BENCHMARK(BM_Ln);
BENCHMARK(BM_LibraryLogl);
BENCHMARK(BM_Exp);
BENCHMARK(BM_LibraryExpl);
BENCHMARK(BM_LnChained);
BENCHMARK(BM_LibraryLoglChained);
BENCHMARK(BM_ExpChained);
BENCHMARK(BM_LibraryExplChained);

}  // namespace
}  // namespace quendar
