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
    // Keep every input quick: a draw takes one uniform per phase, and the fixed-P3 rule sums about
    // L times the phase count per evaluation.
    const Real ratio = inputs.sdDemand > 0 ? inputs.meanDemand / inputs.sdDemand : 1;
    const Real phases = ratio * ratio;
    if (phases > 5000) return;

    ClearFloatingPointFaults();
    EvaluationState state = MakeEvaluationState(inputs);
    state.warmUpPeriods = 20;
    state.measuredPeriods = 100;
    EvaluationState literal = state;
    literal.levers = OptimizationLevers::Literal();
    const bool parametersUsable = std::isfinite(baseStockLevel) && std::isfinite(orderQuantity);
    if (parametersUsable) {
        const Real level = baseStockLevel < 0 ? 0 : baseStockLevel;
        const Real bs = EvaluateBaseStock(state, level);
        if (!FloatingPointFault()) Require(std::isfinite(bs) && bs >= 0, "BS cost finite");
        Require(Same(bs, EvaluateBaseStock(literal, level)), "fast BS run equals literal");
        RequireSameRun(state.policy, literal.policy);
        const Real quantity = orderQuantity < 0 ? 0 : orderQuantity;
        const Real foq = EvaluateOrderQuantity(state, quantity);
        if (!FloatingPointFault()) Require(std::isfinite(foq) && foq >= 0, "FOQ cost finite");
        Require(Same(foq, EvaluateOrderQuantity(literal, quantity)), "fast FOQ run equals literal");
        RequireSameRun(state.policy, literal.policy);
        Require(state.policy.period == state.measuredPeriods + 1, "the run covers its horizon");
    }
    if (!(targetP3 < 1) || std::isnan(targetP3)) return;
    if (phases * static_cast<Real>(state.evaluationPipeline.size()) > 20000) return;
    ClearFloatingPointFaults();
    state.policy.targetP3 = targetP3;
    literal.policy.targetP3 = targetP3;
    EvaluateFixedP3(state, 10, 30);
    EvaluateFixedP3(literal, 10, 30);
    RequireSameRun(state.policy, literal.policy);
    if (FloatingPointFault()) return;  // reported to the user as a message
    Require(std::isfinite(state.policy.costSum) && state.policy.costSum >= 0, "FP3 costs finite");
    Require(state.policy.onHand >= 0, "stock not negative");
}

}  // namespace quendar::fuzz
