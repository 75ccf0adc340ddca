#include <cmath>

#include "common/fp_faults.h"
#include "common/number_text.h"
#include "fuzz_targets.h"
#include "model/inputs.h"
#include "model/validation.h"
#include "optimization/evaluation.h"

namespace quendar::fuzz {
namespace {

bool Same(Real a, Real b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The runs that reuse the drawn demand and decide most steps of the fixed-P3 rule from two exact
// evaluations must leave the accumulators of the runs as written, bit for bit.
void RequireSameRun(const PolicyState& fast, const PolicyState& literal) {
    Require(
        Same(fast.costSum, literal.costSum) && Same(fast.inventorySum, literal.inventorySum) &&
            Same(fast.stockoutCount, literal.stockoutCount) &&
            Same(fast.orderSum, literal.orderSum) && Same(fast.orderSumSq, literal.orderSumSq) &&
            Same(fast.orderCount, literal.orderCount) &&
            Same(fast.intervalSumSq, literal.intervalSumSq) && Same(fast.onHand, literal.onHand),
        "the fast run equals the literal run");
}

}  // namespace

// E[D], s(D), L, h, p, S, Q and P3 as field texts, one per line; the optimization's validation and,
// for accepted inputs, one BS, one FOQ and one FP3 evaluation run over shortened horizons.
void EvaluationTarget(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> fields = FieldTexts(data, size, 8);
    const ModelInputs inputs = ReadModelInputs(fields);
    const Real baseStockLevel = inputs.baseStockLevel;
    const Real orderQuantity = inputs.orderQuantity;
    const Real targetP3 = inputs.targetP3;
    if (const auto message = ValidateOptimizationInputs(inputs)) {
        Require(!message->empty(), "a refusal has a message");
        return;
    }
    // Short horizons keep the inputs at the bounds (a phase count of 625, L = 1200) within
    // seconds.
    ClearFloatingPointFaults();
    EvaluationState state = MakeEvaluationState(inputs);
    state.warmUpPeriods = 5;
    state.measuredPeriods = 20;
    EvaluationState literal = state;
    literal.levers = OptimizationLevers::Literal();
    const bool parametersUsable = std::isfinite(baseStockLevel) && std::isfinite(orderQuantity) &&
                                  baseStockLevel <= 1e100L && orderQuantity <= 1e100L;
    if (parametersUsable) {
        const Real level = baseStockLevel < 0 ? 0 : baseStockLevel;
        const Real bs = EvaluateBaseStock(state, level);
        Require(Same(bs, EvaluateBaseStock(literal, level)), "fast BS run equals literal");
        RequireSameRun(state.policy, literal.policy);
        Require(std::isfinite(bs) && bs >= 0, "BS cost finite and not negative");
        RequireSoundFigures(state.policy, state.measuredPeriods);
        const Real quantity = orderQuantity < 0 ? 0 : orderQuantity;
        const Real foq = EvaluateOrderQuantity(state, quantity);
        Require(Same(foq, EvaluateOrderQuantity(literal, quantity)), "fast FOQ run equals literal");
        RequireSameRun(state.policy, literal.policy);
        Require(std::isfinite(foq) && foq >= 0, "FOQ cost finite and not negative");
        RequireSoundFigures(state.policy, state.measuredPeriods);
        Require(state.policy.period == state.measuredPeriods + 1, "the run covers its horizon");
        Require(!FloatingPointFault(), "BS and FOQ runs without a floating-point fault");
    }
    if (!(targetP3 >= 0 && targetP3 < 1)) return;
    ClearFloatingPointFaults();
    state.policy.targetP3 = targetP3;
    literal.policy.targetP3 = targetP3;
    EvaluateFixedP3(state, 2, 6);
    EvaluateFixedP3(literal, 2, 6);
    RequireSameRun(state.policy, literal.policy);
    Require(!FloatingPointFault(), "FP3 runs without a floating-point fault");
    RequireSoundFigures(state.policy, 6);
}

}  // namespace quendar::fuzz
