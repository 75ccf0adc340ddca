/*
 * Finds a cheapest ordering policy for a lost-sales chain and certifies the long-run averages of
 * given policies, both by relative value iteration. A sweep reads the values v and writes next, so
 * threads can work on separate states without locks; the calling thread then shifts next by its
 * value at a reference state and swaps the two. The optimizer mixes sweeps that choose orders with
 * cheaper sweeps that reuse the chosen ones. The routines for fixed orders first walk the states
 * reachable from state 0, and everything after relies on that walk: its failure must be looked at
 * before its states and bases are used.
 */
#include "optimal/value_iteration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace quendar {
namespace {

// Sweeps without a tenfold narrowing of the bounds over this many improving steps (or, when
// evaluating, sweeps) mark a chain that cycles: its values oscillate instead of settling. From then
// on each sweep moves the values only half way, v + (Tv - v) / 2, the aperiodicity transform,
// whose bounds on the average cost are those of T.
constexpr std::int64_t kStallWindow = 64;
// At one half, a damped step keeps at least half of a state's weight on the state itself, so the
// moved chain has no period left to oscillate with. The factor has to lie strictly between 0 and 1
// for that.
constexpr Real kDamping = 0.5L;
// Safety net against a chain that converges too slowly to be of use.
constexpr std::int64_t kMostSweeps = 2000000;
// A fraction of the cost scale of the chain, not a width in itself: SolveOptimalPolicy multiplies
// it by the unit costs and the mean demand.
constexpr Real kZeroCostWidth = 1e-15L;

// The least and the largest change Tv - v seen so far. Starting from the reversed infinite
// interval, the first Add sets both ends, and a part that was given no states merges without
// effect.
struct Bounds {
    Real lo = std::numeric_limits<Real>::infinity();
    Real hi = -std::numeric_limits<Real>::infinity();
    void Add(Real d) {
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    void Add(const Bounds& b) {
        lo = std::min(lo, b.lo);
        hi = std::max(hi, b.hi);
    }
};

// Runs part(i) for i = 0 .. parts - 1, each on a thread of its own but the last, which runs on
// the calling thread.
template <class Part>
void RunParts(std::size_t parts, const Part& part) {
    // Needs parts >= 1, since parts - 1 is unsigned; callers pass at least 1. The index is
    // captured by value because the loop moves on while the thread starts. All threads are joined
    // before the return, so the caller may read what they wrote without further synchronization.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i + 1 < parts; ++i) threads.emplace_back([&, i] { part(i); });
    part(parts - 1);
    for (std::thread& t : threads) t.join();
}

// Splits items 0 .. n - 1, of work weight(i) each, into `parts` consecutive ranges of about
// equal work: the boundaries, parts + 1 of them.
template <class Weight>
std::vector<std::size_t> SplitByWork(std::size_t n, std::size_t parts, const Weight& weight) {
    // Boundary k is placed after the item at which the running work reaches k / parts of the
    // total. With weights 1, 1, 1, 3 and two parts the total is 6, the sum reaches 3 at the third
    // item, and the boundaries are 0, 3, 4. If there are fewer items than parts, the ranges left
    // over are empty: one item in three parts gives 0, 1, 1, 1.
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) total += weight(i);
    std::vector<std::size_t> bounds{0};
    double done = 0;
    for (std::size_t i = 0; i < n && bounds.size() < parts; ++i) {
        done += weight(i);
        // bounds.size() is the number of the boundary being sought. One item adds at most one
        // boundary even if its weight passes several thresholds.
        if (done >= total * static_cast<double>(bounds.size()) / static_cast<double>(parts))
            bounds.push_back(i + 1);
    }
    while (bounds.size() <= parts) bounds.push_back(n);
    bounds.back() = n;
    return bounds;
}

// Both ways to stop are optional. The flag is looked at first, and relaxed order is enough because
// no other data is read on the strength of it.
bool Interrupted(const ValueIterationControl& control) {
    if (control.stop && control.stop->load(std::memory_order_relaxed)) return true;
    return control.cancelled && control.cancelled();
}

// v_new = v + tau (Tv - v), or Tv itself without damping.
inline Real Moved(Real v, Real tv, Real tau) { return tau == 1 ? tv : v + tau * (tv - v); }

// Watches the width of the bounds for a stall (see kStallWindow).
struct StallWatch {
    // One entry per Add, so the window counts calls of Add, not sweeps, where the caller adds only
    // after improving steps. Once tau is damped it stays so for the rest of the run.
    std::vector<Real> widths;
    Real tau = 1;
    void Add(Real width) {
        widths.push_back(width);
        const std::size_t n = widths.size();
        // The first comparison comes at the 65th width, against the first: if that was 1, the
        // newest must be below 0.1 or damping starts. The negated form also treats a NaN width as
        // a stall.
        if (tau == 1 && n > kStallWindow && !(width < widths[n - 1 - kStallWindow] / 10))
            tau = kDamping;
    }
};

std::string NotConverged(std::int64_t sweeps) {
    return "the values did not settle within " + std::to_string(sweeps) + " sweeps";
}

}  // namespace

// Each round makes one improving sweep, tests its bounds, and only then spends evaluation sweeps
// on the orders found. As the bounds hold for whatever v the sweep started from, neither the
// evaluation sweeps nor damping can spoil them; they only change how soon the bounds close.
OptimalSolution SolveOptimalPolicy(const LostSalesChain& chain,
                                   const ValueIterationControl& control) {
    OptimalSolution solution;
    const SimplexStates& space = chain.space;
    const auto n = static_cast<std::size_t>(space.Count());
    const std::int64_t budget = space.Budget();
    const auto& groups = space.Groups();
    std::vector<Real> v(n, 0), next(n, 0);
    // For each state, the number of the first next state under its chosen order. The improving
    // sweep fills it, and the evaluating sweeps read it instead of working the base out again.
    std::vector<std::int64_t> nextBase(n, 0);
    solution.orders.assign(n, 0);

    const std::size_t parts = static_cast<std::size_t>(std::max(control.threads, 1));
    // Work grows with the room a lead leaves under the budget. An improving sweep runs over stock,
    // order and next stock, hence the cube below; an evaluating sweep has no choice of order,
    // hence the square. The two kinds therefore need different splits.
    const auto groupSize = [&](std::size_t g) {
        return static_cast<double>(budget - groups[g].sum + 2);
    };
    const std::vector<std::size_t> improveSplit = SplitByWork(
        groups.size(), parts, [&](std::size_t g) { return std::pow(groupSize(g), 3.0); });
    const std::vector<std::size_t> evaluateSplit = SplitByWork(
        groups.size(), parts, [&](std::size_t g) { return std::pow(groupSize(g), 2.0); });
    // One slot per part, written by that part alone and merged after the threads are joined.
    std::vector<Bounds> partBounds(parts);

    // One minimizing step over the groups of a part. Stock is the last coordinate of the
    // numbering, so the next states under one order are neighbours and their expected value is a
    // dot product of the weights with a stretch of v. The bases depend on the lead and the order
    // but not on the stock, so one call of NextBases serves the whole group.
    const auto improve = [&](std::size_t part, Real tau) {
        Bounds bounds;
        std::vector<std::int64_t> bases;
        for (std::size_t g = improveSplit[part]; g < improveSplit[part + 1]; ++g) {
            const auto lead = space.Lead(g);
            NextBases(chain, lead, bases);
            const std::int64_t room = budget - groups[g].sum;
            for (std::int64_t x = 0; x <= room; ++x) {
                const auto s = static_cast<std::size_t>(groups[g].start + x);
                const auto w = chain.Weights(x);
                Real best = std::numeric_limits<Real>::infinity();
                std::int64_t bestOrder = 0;
                // Orders stop where the inventory position would pass the budget. With budget 10,
                // a lead that sums to 4 and stock 3, room is 6 and q runs from 0 to 3. Order 0 is
                // always among the candidates.
                for (std::int64_t q = 0; q <= room - x; ++q) {
                    const Real value =
                        Dot(w.data(), v.data() + bases[static_cast<std::size_t>(q)], w.size());
                    // The strict comparison keeps the smallest order among equals, so ties are
                    // broken the same way however the states are split.
                    if (value < best) {
                        best = value;
                        bestOrder = q;
                    }
                }
                // The period cost depends on the stock alone, not on the order, so it can be added
                // after the minimum is found.
                const Real tv = chain.periodCost[static_cast<std::size_t>(x)] + best;
                // Taken from the undamped tv: the bounds must be those of T even when the value
                // itself moves only part of the way.
                bounds.Add(tv - v[s]);
                next[s] = Moved(v[s], tv, tau);
                solution.orders[s] = static_cast<std::int32_t>(bestOrder);
                nextBase[s] = bases[static_cast<std::size_t>(bestOrder)];
            }
        }
        partBounds[part] = bounds;
    };
    // The same step with the order held fixed. It collects no bounds, because a change under fixed
    // orders says nothing about the minimum over all orders. Its ranges differ from those of
    // improve, so it may read bases that another thread wrote; the join between sweeps makes that
    // possible.
    const auto evaluate = [&](std::size_t part, Real tau) {
        for (std::size_t g = evaluateSplit[part]; g < evaluateSplit[part + 1]; ++g) {
            const std::int64_t room = budget - groups[g].sum;
            for (std::int64_t x = 0; x <= room; ++x) {
                const auto s = static_cast<std::size_t>(groups[g].start + x);
                const auto w = chain.Weights(x);
                const Real tv = chain.periodCost[static_cast<std::size_t>(x)] +
                                Dot(w.data(), v.data() + nextBase[s], w.size());
                next[s] = Moved(v[s], tv, tau);
            }
        }
    };

    // A chain whose best cost is 0 (demand met exactly, nothing left over) has no relative
    // tolerance: it is settled once the bounds lie this close, far below any cost it could show.
    const Real zeroCostWidth = kZeroCostWidth * (chain.holdingCost + chain.penaltyCost) *
                               chain.demand.step * chain.demand.mean;
    StallWatch stall;
    for (;;) {
        if (Interrupted(control)) {
            solution.cancelled = true;
            return solution;
        }
        const Real tau = stall.tau;
        // The sweep is complete when this returns; merging the bounds or swapping the vectors any
        // earlier would race with the threads.
        RunParts(parts, [&](std::size_t part) { improve(part, tau); });
        ++solution.improvements;
        ++solution.sweeps;
        Bounds bounds;
        for (const Bounds& b : partBounds) bounds.Add(b);
        // Relative values: the state with no stock and nothing on order keeps the value 0.
        const Real reference = next[0];
        // Subtracting one number from all values leaves their differences, and so the choice of
        // orders, as they were. Without it the values would grow by about the average cost with
        // each sweep and lose digits to it.
        for (Real& value : next) value = value - reference;
        v.swap(next);
        // Bounds and orders come from the same improving step. A later cancellation during
        // evaluation, or the sweep limit, leaves both as that step set them.
        solution.lower = bounds.lo;
        solution.upper = bounds.hi;
        if (control.onProgress) control.onProgress({solution.improvements, bounds.lo, bounds.hi});
        const Real width = bounds.hi - bounds.lo;
        // With a tolerance of 1e-4 and a lower bound of 200, the work ends at a width of 0.02.
        // While the lower bound is 0 or less, the relative test cannot pass with a positive width,
        // and the second test decides.
        if (width <= control.relativeTolerance * bounds.lo || width <= zeroCostWidth)
            return solution;
        stall.Add(width);
        if (solution.sweeps >= kMostSweeps) {
            solution.failure = NotConverged(solution.sweeps);
            return solution;
        }
        // With evaluationSweeps at 0 this is plain value iteration. A damping just switched on by
        // stall.Add takes effect here already.
        for (std::int32_t k = 0; k < control.evaluationSweeps; ++k) {
            if (Interrupted(control)) {
                solution.cancelled = true;
                return solution;
            }
            RunParts(parts, [&](std::size_t part) { evaluate(part, stall.tau); });
            ++solution.sweeps;
            // A copy is needed, since the loop sets next[0] itself to 0 before it reaches the
            // other states.
            const Real ref = next[0];
            for (Real& value : next) value = value - ref;
            v.swap(next);
        }
    }
}

namespace {

// The states reachable from state 0 under an order per state, with the base of each one's next
// states; orderOf is asked once for each. Fails when an order leaves the space.
struct Reachable {
    std::vector<std::int64_t> states;    // ascending
    // -1 for a state the walk did not reach.
    std::vector<std::int64_t> nextBase;  // over the whole space
    std::vector<std::int32_t> stock;     // over the whole space
    std::optional<std::string> failure;
    // Stays 0 unless the failure is an order beyond the budget.
    std::int64_t positionBeyond = 0;
};

// A breadth-first walk along the transitions of nonzero weight. The queue is never popped: head
// moves through it, and at the end it is itself the list of states reached. On failure the list
// stays empty and the tables are only partly filled.
template <class Order>
Reachable ReachFromEmpty(const LostSalesChain& chain, const Order& orderOf) {
    const SimplexStates& space = chain.space;
    const auto n = static_cast<std::size_t>(space.Count());
    const std::int64_t budget = space.Budget();
    Reachable reach;
    reach.nextBase.assign(n, -1);
    reach.stock.assign(n, 0);
    std::vector<char> seen(n, 0);
    std::vector<std::int64_t> queue{0};
    seen[0] = 1;
    std::vector<std::int32_t> coordinates(static_cast<std::size_t>(space.Dimensions()));
    // A view of all coordinates but the stock. It shows the current state only, as the next call
    // of Coordinates overwrites what it points to.
    const std::span<const std::int32_t> lead(coordinates.data(), coordinates.size() - 1);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        // Copied, not referenced, because push_back below may move the queue's storage.
        const std::int64_t s = queue[head];
        space.Coordinates(s, coordinates);
        const std::int32_t x = coordinates.back();
        const std::int32_t order = orderOf(s, lead, x);
        const std::int64_t position = PositionOf(lead, x);
        // Tested before the budget, which a negative order could pass unnoticed.
        if (order < 0) {
            reach.failure = "the rule gives no order in whole units";
            return reach;
        }
        // Positions above the budget have no number in the space, so this has to come before the
        // base is computed. With budget 10, position 8 and order 3 fail with 11 reported; order 2
        // is accepted.
        if (position + order > budget) {
            reach.failure = "an order raises the inventory position to " +
                            std::to_string(position + order) + " units, beyond the " +
                            std::to_string(budget) + " the states reach";
            reach.positionBeyond = position + order;
            return reach;
        }
        const std::int64_t base = NextBase(chain, lead, order);
        reach.nextBase[static_cast<std::size_t>(s)] = base;
        reach.stock[static_cast<std::size_t>(s)] = x;
        const auto w = chain.Weights(x);
        for (std::int64_t y = 0; y <= x; ++y) {
            // A next state of weight 0 is not entered, which keeps the set to what the chain can
            // really visit.
            if (w[static_cast<std::size_t>(y)] == 0) continue;
            const std::int64_t t = base + y;
            if (!seen[static_cast<std::size_t>(t)]) {
                // Marked on entering the queue, not on leaving it, so that a state found from
                // several others is queued once and asked for its order once.
                seen[static_cast<std::size_t>(t)] = 1;
                queue.push_back(t);
            }
        }
    }
    // State 0 is in the queue from the start and has the lowest number, so after sorting it is the
    // front, which EvaluateReachable takes as its reference.
    std::sort(queue.begin(), queue.end());
    reach.states = std::move(queue);
    return reach;
}

// Evaluates all rewards in the same sweeps, as they share orders, weights and bases and differ
// only in what a period earns; each has its own values and bounds. The vectors span the whole
// space so that state numbers index them directly, but only reachable entries are updated.
PolicyEvaluation EvaluateReachable(const LostSalesChain& chain, const Reachable& reach,
                                   const EvaluationTarget& target,
                                   const ValueIterationControl& control) {
    PolicyEvaluation evaluation;
    if (reach.failure) {
        evaluation.failure = reach.failure;
        evaluation.positionBeyond = reach.positionBeyond;
        return evaluation;
    }
    const auto n = static_cast<std::size_t>(chain.space.Count());
    const std::size_t rewards = target.rewards.size();
    evaluation.states = static_cast<std::int64_t>(reach.states.size());
    evaluation.lower.assign(rewards, 0);
    evaluation.upper.assign(rewards, 0);
    std::vector<std::vector<Real>> v(rewards, std::vector<Real>(n, 0));
    std::vector<std::vector<Real>> next = v;
    const std::size_t parts = static_cast<std::size_t>(std::max(control.threads, 1));
    // The dot product for a state lengthens with its stock, so the split goes by stock and not by
    // the number of states; the 2 added keeps the work of a state with stock 0 above zero.
    const std::vector<std::size_t> split =
        SplitByWork(reach.states.size(), parts, [&](std::size_t i) {
            return static_cast<double>(reach.stock[static_cast<std::size_t>(reach.states[i])] + 2);
        });
    std::vector<std::vector<Bounds>> partBounds(parts, std::vector<Bounds>(rewards));
    const std::int64_t reference = reach.states.front();

    StallWatch stall;
    for (;;) {
        if (Interrupted(control)) {
            evaluation.cancelled = true;
            return evaluation;
        }
        const Real tau = stall.tau;
        RunParts(parts, [&](std::size_t part) {
            std::vector<Bounds> bounds(rewards);
            for (std::size_t i = split[part]; i < split[part + 1]; ++i) {
                const auto s = static_cast<std::size_t>(reach.states[i]);
                const std::int32_t x = reach.stock[s];
                const auto w = chain.Weights(x);
                for (std::size_t r = 0; r < rewards; ++r) {
                    const Real tv = (*target.rewards[r])[static_cast<std::size_t>(x)] +
                                    Dot(w.data(), v[r].data() + reach.nextBase[s], w.size());
                    bounds[r].Add(tv - v[r][s]);
                    next[r][s] = Moved(v[r][s], tv, tau);
                }
            }
            // Stored once, after the part's last state; until then the bounds are local to the
            // thread.
            partBounds[part] = bounds;
        });
        ++evaluation.sweeps;
        bool settled = true;
        Real widest = 0;
        for (std::size_t r = 0; r < rewards; ++r) {
            Bounds b;
            for (const auto& pb : partBounds) b.Add(pb[r]);
            evaluation.lower[r] = b.lo;
            evaluation.upper[r] = b.hi;
            const Real width = b.hi - b.lo;
            // A reward holds up the end only if it misses both tolerances. At a lower bound of 50
            // and a relative tolerance of 1e-7 a width of 5e-6 is enough; at a lower bound of 0
            // only the absolute tolerance can help. The magnitude is used because a reward may be
            // negative.
            if (width > target.relativeTolerance * std::abs(b.lo) &&
                width > target.absoluteTolerance)
                settled = false;
            // One stall watch serves all rewards, so it is fed the largest relative width among
            // them. A lower bound of 0 is left out to avoid dividing by it.
            if (b.lo != 0) widest = std::max(widest, width / std::abs(b.lo));
            const Real ref = next[r][static_cast<std::size_t>(reference)];
            for (const std::int64_t s : reach.states)
                next[r][static_cast<std::size_t>(s)] = next[r][static_cast<std::size_t>(s)] - ref;
            v[r].swap(next[r]);
        }
        // Tested after the loop over the rewards, so that all the bounds returned belong to the
        // same sweep.
        if (settled) return evaluation;
        stall.Add(widest);
        if (evaluation.sweeps >= kMostSweeps) {
            evaluation.failure = NotConverged(evaluation.sweeps);
            return evaluation;
        }
    }
}

}  // namespace

// The rule is called only during the walk, on the calling thread. The sweeps use the recorded
// bases, so the rule need not be thread-safe.
PolicyEvaluation EvaluatePolicy(const LostSalesChain& chain, const OrderRule& orderOf,
                                const EvaluationTarget& target,
                                const ValueIterationControl& control) {
    const Reachable reach =
        ReachFromEmpty(chain, [&](std::int64_t, std::span<const std::int32_t> lead,
                                  std::int32_t x) { return orderOf(lead, x); });
    return EvaluateReachable(chain, reach, target, control);
}

// orders is indexed by state number and needs an entry for each state the walk reaches, so it has
// to come from the same space as the chain.
PolicyEvaluation EvaluateOrders(const LostSalesChain& chain,
                                const std::vector<std::int32_t>& orders,
                                const EvaluationTarget& target,
                                const ValueIterationControl& control) {
    const Reachable reach =
        ReachFromEmpty(chain, [&](std::int64_t s, std::span<const std::int32_t>, std::int32_t) {
            return orders[static_cast<std::size_t>(s)];
        });
    return EvaluateReachable(chain, reach, target, control);
}

std::vector<std::int64_t> RecurrentStates(const LostSalesChain& chain,
                                          const std::vector<std::int32_t>& orders) {
    const Reachable reach =
        ReachFromEmpty(chain, [&](std::int64_t s, std::span<const std::int32_t>, std::int32_t) {
            return orders[static_cast<std::size_t>(s)];
        });
    // An empty result means the orders left the space or were negative: a finite chain has at
    // least one recurrent state otherwise.
    if (reach.failure) return {};
    // Tarjan's strongly connected components, without recursion; a component no edge leaves is
    // a recurrent class.
    const auto n = static_cast<std::size_t>(chain.space.Count());
    constexpr std::int64_t kUnvisited = -1;
    // index is the order of discovery, low the smallest index known to be reachable within the
    // open component, and component the number given once it is closed.
    std::vector<std::int64_t> index(n, kUnvisited), low(n, 0), component(n, -1);
    std::vector<char> onStack(n, 0);
    std::vector<std::int64_t> stack;
    std::int64_t counter = 0;
    std::int64_t components = 0;
    // Stands in for a recursive call: the state and the offset at which to resume its next states.
    // Kept on the heap, the depth may reach the number of states without exhausting the call
    // stack.
    struct Frame {
        std::int64_t state;
        std::int64_t nextY;
    };
    // The first offset from y on that has nonzero weight, or -1 when none is left.
    const auto successor = [&](std::int64_t s, std::int64_t y) -> std::int64_t {
        const std::int32_t x = reach.stock[static_cast<std::size_t>(s)];
        const auto w = chain.Weights(x);
        for (; y <= x; ++y)
            if (w[static_cast<std::size_t>(y)] != 0) return y;
        return -1;
    };
    for (const std::int64_t root : reach.states) {
        if (index[static_cast<std::size_t>(root)] != kUnvisited) continue;
        std::vector<Frame> frames{{root, 0}};
        index[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = counter++;
        stack.push_back(root);
        onStack[static_cast<std::size_t>(root)] = 1;
        while (!frames.empty()) {
            Frame& f = frames.back();
            const auto s = static_cast<std::size_t>(f.state);
            const std::int64_t y = successor(f.state, f.nextY);
            if (y >= 0) {
                // Must be saved before frames.push_back below, which may move the frames and leave
                // f dangling.
                f.nextY = y + 1;
                const std::int64_t t = reach.nextBase[s] + y;
                const auto ti = static_cast<std::size_t>(t);
                if (index[ti] == kUnvisited) {
                    index[ti] = low[ti] = counter++;
                    stack.push_back(t);
                    onStack[ti] = 1;
                    frames.push_back({t, 0});
                } else if (onStack[ti]) {
                    // Only states still on the stack count. One already given to a closed
                    // component cannot lead back here, and its lower index would wrongly merge the
                    // two.
                    low[s] = std::min(low[s], index[ti]);
                }
                continue;
            }
            // No path from this state leads to an earlier open one, so it and all above it on the
            // stack form one component. For edges 0 to 1, 1 to 0, 1 to 2 and 2 to 2, state 2
            // closes first as component 0, then 1 and 0 together as component 1.
            if (low[s] == index[s]) {
                for (;;) {
                    const std::int64_t t = stack.back();
                    stack.pop_back();
                    onStack[static_cast<std::size_t>(t)] = 0;
                    component[static_cast<std::size_t>(t)] = components;
                    if (t == f.state) break;
                }
                ++components;
            }
            // Read before pop_back destroys the frame that f refers to.
            const std::int64_t done = f.state;
            frames.pop_back();
            if (!frames.empty()) {
                const auto parent = static_cast<std::size_t>(frames.back().state);
                // What a recursive version would do on return: the parent can reach whatever its
                // child reaches.
                low[parent] = std::min(low[parent], low[static_cast<std::size_t>(done)]);
            }
        }
    }
    // Marks each component that has an edge into another. In the example above the edge from 1 to
    // 2 marks component 1, so only state 2 recurs. This needs all components numbered first, hence
    // the second pass over the edges.
    std::vector<char> leaves(static_cast<std::size_t>(components), 0);
    for (const std::int64_t s : reach.states) {
        const std::int32_t x = reach.stock[static_cast<std::size_t>(s)];
        const auto w = chain.Weights(x);
        for (std::int64_t y = 0; y <= x; ++y) {
            if (w[static_cast<std::size_t>(y)] == 0) continue;
            const std::int64_t t = reach.nextBase[static_cast<std::size_t>(s)] + y;
            if (component[static_cast<std::size_t>(t)] != component[static_cast<std::size_t>(s)])
                leaves[static_cast<std::size_t>(component[static_cast<std::size_t>(s)])] = 1;
        }
    }
    // Ascending, like reach.states. If the orders left more than one closed class, the states of
    // all of them would be here together.
    std::vector<std::int64_t> recurrent;
    for (const std::int64_t s : reach.states)
        if (!leaves[static_cast<std::size_t>(component[static_cast<std::size_t>(s)])])
            recurrent.push_back(s);
    return recurrent;
}

}  // namespace quendar
