#include "optimal/optimal_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "model/policy_kind.h"
#include "optimal/chain_demand.h"
#include "optimal/fixed_order_quantity_cost.h"
#include "optimal/heuristic_policies.h"
#include "optimal/lost_sales_chain.h"
#include "optimal/value_iteration.h"
#include "stochastic/demand.h"

namespace quendar {
namespace {

// The optimum on a lattice of the demand's own stops at the certified 1e-4 of its cost; on a
// grid it goes on to 1e-6, so that the difference between two grids, which the extrapolation
// rests on, is not lost in the width of the bounds.
constexpr Real kLatticeTolerance = 1e-4L;
constexpr Real kGridTolerance = 1e-6L;
// The first grid has this many points per mean demand; each further one twice as many.
constexpr std::int32_t kFirstGridPoints = 4;
constexpr Real kBytesPerState = 96;     // measured: about 87 at the peak, with the evaluation
constexpr Real kMostStates = 33554432;  // 2^25

Real Extrapolated(Real coarse, Real fine) { return fine + (fine - coarse) / 3; }

ChainDemand GridDemand(const DemandModel& model, std::int32_t points) {
    return DiscretizedDemand(model, MeanDemand(model) / static_cast<Real>(points));
}

struct ChainSize {
    std::int64_t budget = 0;
    Real states = 0;
};

ChainSize SizeOf(const ChainDemand& demand, std::int32_t L, const ModelInputs& in) {
    ChainSize size;
    size.budget = BaseStockBound(demand, L, in.holdingCost, in.penaltyCost);
    size.states = SimplexStates::CountOf(L, size.budget);
    return size;
}

std::string Count(Real n) {
    char text[64];
    if (n < 1e15L) {
        std::snprintf(text, sizeof text, "%.0Lf", n);
    } else {
        std::snprintf(text, sizeof text, "%.3Lg", n);
    }
    return text;
}

// The chain's demand when the plan keeps to the demand's own lattice.
std::optional<ChainDemand> UsableLattice(const DemandModel& model, std::int32_t L,
                                         const ModelInputs& in, const OptimalSettings& settings) {
    std::optional<ChainDemand> lattice = LatticeChainDemand(model);
    if (!lattice) return std::nullopt;
    // Observations may be put on grids instead when their own lattice is too fine.
    if (std::holds_alternative<ObservedDemand>(model.form) &&
        SizeOf(*lattice, L, in).states > settings.maxStates)
        return std::nullopt;
    return lattice;
}

// The chain of the optimum with its solution and the long-run figures of its orders.
struct GridOptimum {
    std::optional<LostSalesChain> chain;
    OptimalSolution solution;
    Real costs = 0;
    Real inventory = 0;
    Real p3 = 0;
    bool cancelled = false;
    std::optional<std::string> failure;
};

ValueIterationControl ControlOf(const OptimalCallbacks& callbacks,
                                const OptimalSettings& settings) {
    ValueIterationControl control;
    control.threads = settings.threads;
    control.cancelled = callbacks.cancelled;
    control.stop = callbacks.stop;
    return control;
}

GridOptimum SolveOnChain(ChainDemand demand, std::int32_t L, const ModelInputs& in, Real tolerance,
                         std::int32_t grid, std::int32_t grids, const OptimalSettings& settings,
                         const OptimalCallbacks& callbacks) {
    GridOptimum result;
    const ChainSize size = SizeOf(demand, L, in);
    result.chain =
        MakeLostSalesChain(std::move(demand), L, in.holdingCost, in.penaltyCost, size.budget);
    ValueIterationControl control = ControlOf(callbacks, settings);
    control.relativeTolerance = tolerance;
    control.onProgress = [&](const ValueIterationProgress& p) {
        if (!callbacks.onProgress) return;
        OptimalProgress progress;
        progress.grid = grid;
        progress.grids = grids;
        progress.improvements = p.improvements;
        progress.lower = p.lower;
        progress.upper = p.upper;
        callbacks.onProgress(progress);
    };
    result.solution = SolveOptimalPolicy(*result.chain, control);
    if (result.solution.cancelled || result.solution.failure) {
        result.cancelled = result.solution.cancelled;
        result.failure = result.solution.failure;
        return result;
    }
    result.costs = (result.solution.lower + result.solution.upper) / 2;
    EvaluationTarget target;
    target.rewards = {&result.chain->stockLeft, &result.chain->noStockout};
    control.onProgress = nullptr;
    const PolicyEvaluation figures =
        EvaluateOrders(*result.chain, result.solution.orders, target, control);
    if (figures.cancelled || figures.failure) {
        result.cancelled = figures.cancelled;
        result.failure = figures.failure;
        return result;
    }
    result.inventory = (figures.lower[0] + figures.upper[0]) / 2;
    result.p3 = (figures.lower[1] + figures.upper[1]) / 2;
    return result;
}

std::vector<OptimalOrder> RecurrentOrders(const LostSalesChain& chain,
                                          const std::vector<std::int32_t>& orders) {
    std::vector<OptimalOrder> rows;
    const Real step = chain.demand.step;
    for (const std::int64_t s : RecurrentStates(chain, orders)) {
        const std::vector<std::int32_t> c = chain.space.Coordinates(s);
        OptimalOrder row;
        // The coordinates hold the newest outstanding order first.
        for (std::size_t k = c.size() - 1; k-- > 0;)
            row.outstanding.push_back(static_cast<Real>(c[k]) * step);
        row.stock = static_cast<Real>(c.back()) * step;
        row.position = static_cast<Real>(PositionOf({c.data(), c.size() - 1}, c.back())) * step;
        row.order = static_cast<Real>(orders[static_cast<std::size_t>(s)]) * step;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The heuristics' exact costs on one chain's demand.
struct GridPolicies {
    std::optional<ChainEvaluation> baseStock;
    std::int64_t baseStockUnits = 0;
    std::optional<FixedOrderQuantityCost> orderQuantity;
    std::optional<ChainEvaluation> fixedP3;
    std::optional<CappedBaseStockOptimum> capped;
};

}  // namespace

Real MachineStateLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return kMostStates;
    const Real states = static_cast<Real>(pages) * static_cast<Real>(pageSize) / 4 / kBytesPerState;
    return std::min(std::floor(states), kMostStates);
}

std::optional<Real> GapPercent(Real costs, Real optimalCosts) {
    if (!(optimalCosts > 0)) return std::nullopt;
    return 100 * (costs - optimalCosts) / optimalCosts;
}

OptimalPlan PlanOptimal(const ModelInputs& inputs, const OptimalSettings& settings) {
    OptimalPlan plan;
    const DemandModel model = MakeDemandModel(inputs);
    const std::int32_t L = RoundedLeadTime(inputs.leadTime);
    const auto chainDemandFor = [&](std::int32_t lead) {
        if (auto lattice = UsableLattice(model, lead, inputs, settings)) return *lattice;
        return GridDemand(model, 2 * kFirstGridPoints);
    };
    const std::optional<ChainDemand> lattice = UsableLattice(model, L, inputs, settings);
    plan.discretized = !lattice;
    const ChainDemand demand = lattice ? *lattice : GridDemand(model, 2 * kFirstGridPoints);
    const ChainSize size = SizeOf(demand, L, inputs);
    plan.step = demand.step;
    plan.budget = size.budget;
    plan.states = size.states;
    if (size.states <= settings.maxStates) return plan;
    std::int32_t longest = 0;
    for (std::int32_t lead = 1; lead < L; ++lead) {
        if (SizeOf(chainDemandFor(lead), lead, inputs).states > settings.maxStates) break;
        longest = lead;
    }
    std::string message = "the optimal policy needs " + Count(size.states) +
                          " states for these inputs, more than the " + Count(settings.maxStates) +
                          " this machine allows; ";
    message += longest > 0 ? "the longest lead time that fits is L = " + std::to_string(longest)
                           : "no lead time fits";
    plan.refusal = message;
    return plan;
}

OptimalOutcome RunOptimal(const ModelInputs& inputs, const OptimalSettings& settings,
                          const OptimalCallbacks& callbacks) {
    OptimalOutcome outcome;
    const DemandModel model = MakeDemandModel(inputs);
    const std::int32_t L = RoundedLeadTime(inputs.leadTime);
    const Real h = inputs.holdingCost;
    const Real p = inputs.penaltyCost;
    const auto started = std::chrono::steady_clock::now();
    OptimalPolicyResult& optimal = outcome.optimal;
    optimal.leadTime = L;

    // The optimum: on the demand's own lattice, or on grids refined while the estimate of the
    // discretization error is above the target and the finer grid is within the states allowed.
    std::vector<ChainDemand> demands;  // the chains the heuristics are evaluated on
    GridOptimum finest;
    const std::optional<ChainDemand> lattice = UsableLattice(model, L, inputs, settings);
    const auto endWith = [&](const GridOptimum& grid) {
        outcome.cancelled = grid.cancelled;
        outcome.failure = grid.failure;
        return outcome;
    };
    if (lattice) {
        demands.push_back(*lattice);
        finest = SolveOnChain(*lattice, L, inputs, kLatticeTolerance, 1, 1, settings, callbacks);
        if (finest.cancelled || finest.failure) return endWith(finest);
        optimal.costs = finest.costs;
        optimal.inventory = finest.inventory;
        optimal.p3 = finest.p3;
        optimal.iterations = finest.solution.improvements;
        optimal.sweeps = finest.solution.sweeps;
    } else {
        std::int32_t points = kFirstGridPoints;
        std::int32_t grid = 1;
        GridOptimum coarse = SolveOnChain(GridDemand(model, points), L, inputs, kGridTolerance,
                                          grid, 2, settings, callbacks);
        if (coarse.cancelled || coarse.failure) return endWith(coarse);
        for (;;) {
            ++grid;
            GridOptimum fine = SolveOnChain(GridDemand(model, 2 * points), L, inputs,
                                            kGridTolerance, grid, grid, settings, callbacks);
            if (fine.cancelled || fine.failure) return endWith(fine);
            optimal.iterations += coarse.solution.improvements;
            optimal.sweeps += coarse.solution.sweeps;
            Discretization d;
            d.coarseStep = coarse.chain->demand.step;
            d.fineStep = fine.chain->demand.step;
            d.coarseCosts = coarse.costs;
            d.fineCosts = fine.costs;
            const Real costs = Extrapolated(coarse.costs, fine.costs);
            d.errorEstimate = std::fabs(fine.costs - coarse.costs) / 3;
            d.relativeError = costs > 0 ? d.errorEstimate / costs : 0;
            d.withinTarget = d.relativeError <= settings.targetRelativeError;
            optimal.discretization = d;
            optimal.costs = costs;
            optimal.inventory = Extrapolated(coarse.inventory, fine.inventory);
            optimal.p3 = Extrapolated(coarse.p3, fine.p3);
            const bool refine =
                !d.withinTarget && SizeOf(GridDemand(model, 4 * points), L, inputs).states <=
                                       settings.refinementStates;
            if (!refine) {
                optimal.iterations += fine.solution.improvements;
                optimal.sweeps += fine.solution.sweeps;
                demands.push_back(coarse.chain->demand);
                demands.push_back(fine.chain->demand);
                finest = std::move(fine);
                break;
            }
            coarse = std::move(fine);
            points *= 2;
        }
    }
    optimal.lower = finest.solution.lower;
    optimal.upper = finest.solution.upper;
    optimal.states = finest.chain->space.Count();
    optimal.step = finest.chain->demand.step;
    optimal.orders = RecurrentOrders(*finest.chain, finest.solution.orders);
    optimal.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    finest.chain.reset();
    if (!settings.heuristics) return outcome;

    // The simulation-based optimization of BS, FOQ and FP3.
    OptimizationCallbacks simulation;
    simulation.cancelled = callbacks.cancelled;
    simulation.stop = callbacks.stop;
    simulation.onProgress = [&](const OptimizationProgress& p) {
        if (!callbacks.onProgress) return;
        OptimalProgress progress;
        progress.stage = OptimalProgress::Stage::Simulation;
        progress.simulation = p;
        callbacks.onProgress(progress);
    };
    OptimizationOutcome simulated;
    if (settings.simulated && settings.simulated->size() == kPolicyCount) {
        simulated.results = *settings.simulated;
    } else {
        simulated = RunOptimization(inputs, simulation);
    }
    if (simulated.cancelled || simulated.fault) {
        outcome.cancelled = simulated.cancelled;
        outcome.failure = simulated.fault;
        return outcome;
    }
    const auto resultOf = [&](PolicyKind kind) -> const PolicyResult& {
        return simulated.results[PolicyIndex(kind)];
    };

    // Each policy's exact cost on every chain of the optimum.
    const ValueIterationControl control = ControlOf(callbacks, settings);
    const auto announce = [&](const std::string& policy) {
        if (!callbacks.onProgress) return;
        OptimalProgress progress;
        progress.stage = OptimalProgress::Stage::Evaluation;
        progress.policy = policy;
        callbacks.onProgress(progress);
    };
    const Real S = resultOf(PolicyKind::BaseStock).parameter;
    const Real Q = resultOf(PolicyKind::OrderQuantity).parameter;
    const Real target = resultOf(PolicyKind::FixedP3).parameter;
    const Real mean = MeanDemand(model);
    const DemandLattice* ownLattice = LatticeOf(model);
    std::vector<GridPolicies> grids(demands.size());
    for (std::size_t g = 0; g < demands.size(); ++g) {
        const ChainDemand& demand = demands[g];
        const Real step = demand.step;
        const std::int64_t budget = SizeOf(demand, L, inputs).budget;
        GridPolicies& policies = grids[g];
        announce(PolicyName(PolicyKind::BaseStock));
        policies.baseStockUnits = std::llround(S / step);
        policies.baseStock =
            EvaluateOnChain(demand, L, h, p, policies.baseStockUnits,
                            BaseStockRule(policies.baseStockUnits), settings.maxStates, control);
        if (policies.baseStock->cancelled) break;
        announce(PolicyName(PolicyKind::OrderQuantity));
        if (g == 0 || std::holds_alternative<ObservedDemand>(model.form))
            policies.orderQuantity = EvaluateFixedOrderQuantity(model, &demand, Q, h, p);
        announce(PolicyName(PolicyKind::FixedP3));
        // The rule reads the simulation's own lattice where the chain's demand is the demand as
        // drawn, so that its orders are the simulation's; otherwise the chain's.
        std::shared_ptr<const DemandLattice> ruleLattice =
            demand.exact && ownLattice && ownLattice->exact
                ? std::shared_ptr<const DemandLattice>(std::shared_ptr<const DemandLattice>{},
                                                       ownLattice)
                : LatticeOfChain(demand);
        policies.fixedP3 = EvaluateOnChain(demand, L, h, p, budget,
                                           FixedP3Rule(ruleLattice, L, target, mean, step),
                                           settings.maxStates, control);
        if (policies.fixedP3->cancelled) break;
        announce("CBS");
        policies.capped = OptimizeCappedBaseStock(demand, L, h, p, policies.baseStockUnits,
                                                  settings.maxStates, control);
        if (policies.capped->evaluation.cancelled) break;
    }
    if ((callbacks.stop && callbacks.stop->load()) ||
        (callbacks.cancelled && callbacks.cancelled())) {
        outcome.cancelled = true;
        return outcome;
    }

    // Combined over the grids: the one chain's figures, or the extrapolation of the two.
    const bool discretized = demands.size() == 2;
    // Whether a policy was evaluated on every chain, or why not.
    const auto evaluated = [&](const auto& figureOf, std::string& failure) {
        for (const GridPolicies& g : grids) {
            const ChainEvaluation* e = figureOf(g);
            if (!e) return false;
            if (e->failure) {
                failure = *e->failure;
                return false;
            }
        }
        return true;
    };
    const auto combine = [&](const auto& figureOf, ExactCost& exact) {
        const ChainEvaluation* fine = figureOf(grids.back());
        if (!discretized) {
            exact.costs = fine->Costs();
            exact.lower = fine->lower;
            exact.upper = fine->upper;
            return;
        }
        const ChainEvaluation* coarse = figureOf(grids.front());
        exact.costs = Extrapolated(coarse->Costs(), fine->Costs());
        exact.lower = fine->lower;
        exact.upper = fine->upper;
        exact.errorEstimate = std::fabs(fine->Costs() - coarse->Costs()) / 3;
    };
    const auto fillGaps = [&](PolicyGap& gap) {
        if (gap.simulated) {
            const Real c = gap.simulated->costs;
            const auto& interval = gap.simulated->precision.costs;
            const Real halfWidth = interval ? interval->halfWidth : 0;
            gap.gapPercent = GapPercent(c, optimal.costs);
            if (gap.gapPercent) {
                gap.gapPercentLow = *GapPercent(c - halfWidth, optimal.costs);
                gap.gapPercentHigh = *GapPercent(c + halfWidth, optimal.costs);
            }
        }
        if (gap.exact) gap.exactGapPercent = GapPercent(gap.exact->costs, optimal.costs);
    };
    const Real fineStep = demands.back().step;
    const std::string onGrids = discretized ? " on each grid, extrapolated" : "";

    const auto gapOf = [](std::string name, std::vector<NamedValue> parameters) {
        PolicyGap gap;
        gap.name = std::move(name);
        gap.parameters = std::move(parameters);
        return gap;
    };
    PolicyGap bs = gapOf(PolicyName(PolicyKind::BaseStock), {{"S", "S", S}});
    bs.simulated = resultOf(PolicyKind::BaseStock);
    const auto baseStockOf = [](const GridPolicies& g) -> const ChainEvaluation* {
        return g.baseStock ? &*g.baseStock : nullptr;
    };
    if (evaluated(baseStockOf, bs.exactFailure)) {
        ExactCost exact;
        combine(baseStockOf, exact);
        exact.parameters = {{"S", "S", static_cast<Real>(grids.back().baseStockUnits) * fineStep}};
        if (discretized || exact.parameters[0].value != S)
            exact.evaluation = discretized ? "S at the nearest grid point" + onGrids
                                           : "S at the nearest whole unit";
        bs.exact = exact;
    }

    PolicyGap foq = gapOf(PolicyName(PolicyKind::OrderQuantity), {{"Q", "Q", Q}});
    foq.simulated = resultOf(PolicyKind::OrderQuantity);
    {
        const auto& fine =
            grids.back().orderQuantity ? grids.back().orderQuantity : grids.front().orderQuantity;
        if (fine && fine->costs) {
            ExactCost exact;
            exact.costs = *fine->costs;
            exact.lower = exact.upper = exact.costs;
            if (discretized && grids.front().orderQuantity && grids.back().orderQuantity &&
                grids.front().orderQuantity->costs && grids.back().orderQuantity->costs &&
                std::holds_alternative<ObservedDemand>(model.form)) {
                const Real c = *grids.front().orderQuantity->costs;
                exact.costs = Extrapolated(c, *fine->costs);
                exact.errorEstimate = std::fabs(*fine->costs - c) / 3;
                exact.evaluation = "on each grid, extrapolated";
            }
            exact.parameters = {{"Q", "Q", Q}};
            foq.exact = exact;
        } else if (fine) {
            foq.exactFailure = fine->failure;
        }
    }

    PolicyGap fp3 = gapOf(PolicyName(PolicyKind::FixedP3), {{"P3 target", "targetP3", target}});
    fp3.simulated = resultOf(PolicyKind::FixedP3);
    const auto fixedP3Of = [](const GridPolicies& g) -> const ChainEvaluation* {
        return g.fixedP3 ? &*g.fixedP3 : nullptr;
    };
    if (evaluated(fixedP3Of, fp3.exactFailure)) {
        ExactCost exact;
        combine(fixedP3Of, exact);
        exact.parameters = {{"P3 target", "targetP3", target}};
        if (!demands.back().exact || !ownLattice || !ownLattice->exact)
            exact.evaluation = "its no-stock-out probability computed exactly on the " +
                               std::string(discretized ? "grid" : "lattice") + onGrids;
        fp3.exact = exact;
    }

    PolicyGap cbs = gapOf("CBS", {});
    const auto cappedOf = [](const GridPolicies& g) -> const ChainEvaluation* {
        return g.capped ? &g.capped->evaluation : nullptr;
    };
    if (evaluated(cappedOf, cbs.exactFailure)) {
        const auto& e = grids.back().capped;
        ExactCost exact;
        combine(cappedOf, exact);
        exact.parameters = {{"S", "S", static_cast<Real>(e->baseStockLevel) * fineStep},
                            {"r", "r", static_cast<Real>(e->cap) * fineStep}};
        if (discretized) exact.evaluation = "optimized" + onGrids;
        cbs.parameters = exact.parameters;
        cbs.exact = exact;
    }

    for (PolicyGap* gap : {&bs, &foq, &fp3, &cbs}) {
        fillGaps(*gap);
        outcome.policies.push_back(std::move(*gap));
    }
    return outcome;
}

}  // namespace quendar
