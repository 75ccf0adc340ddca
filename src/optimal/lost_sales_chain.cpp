/*
 * Builds the tables of a lost-sales chain and does the rank arithmetic that leads from one state
 * to the next. MakeLostSalesChain fills costs and transition weights for each stock up to the
 * budget. NextBases and NextBase shift the outstanding orders by one period and return a base that
 * leaves out the stock left over, which the demand decides.
 */
#include "optimal/lost_sales_chain.h"

namespace quendar {

std::int64_t BaseStockBound(const ChainDemand& demand, std::int32_t leadTime, Real holdingCost,
                            Real penaltyCost) {
    const std::vector<Real> over = DemandOverPeriods(demand, leadTime + 1);
    const Real ratio = penaltyCost / (penaltyCost + holdingCost);
    Real cdf = 0;
    for (std::size_t b = 0; b < over.size(); ++b) {
        cdf = cdf + over[b];
        // The least b whose cumulative probability reaches p / (p + h): for p = 3, h = 1 and
        // probabilities 0.5, 0.3, 0.2, the sum 0.8 at b = 1 is the first to reach 0.75.
        if (cdf >= ratio) return static_cast<std::int64_t>(b);
    }
    return static_cast<std::int64_t>(over.size()) - 1;
}

LostSalesChain MakeLostSalesChain(ChainDemand demand, std::int32_t leadTime, Real holdingCost,
                                  Real penaltyCost, std::int64_t budget) {
    LostSalesChain chain;
    chain.demand = std::move(demand);
    chain.leadTime = leadTime;
    chain.holdingCost = holdingCost;
    chain.penaltyCost = penaltyCost;
    chain.space = SimplexStates(leadTime, budget);
    // The parameter has been moved from, so the tables must read the chain's own copy.
    const ChainDemand& d = chain.demand;
    const Real step = d.step;
    for (std::int64_t x = 0; x <= budget; ++x) {
        const Real left = d.LeftOver(x);
        chain.periodCost.push_back(holdingCost * step * left + penaltyCost * step * d.ShortOf(x));
        chain.stockLeft.push_back(step * left);
        chain.noStockout.push_back(1 - d.Tail(x + 1));
        // Row x holds the chances of y = 0 .. x units left and starts at x (x + 1) / 2: row 2 is
        // P(D >= 2), P(D = 1), P(D = 0) at entries 3 to 5.
        chain.weights_.push_back(d.Tail(x));
        for (std::int64_t y = 1; y <= x; ++y) chain.weights_.push_back(d.Pmf(x - y));
    }
    return chain;
}

void NextBases(const LostSalesChain& chain, std::span<const std::int32_t> lead,
               std::vector<std::int64_t>& bases) {
    const std::int64_t budget = chain.space.Budget();
    // Counted with no stock on hand, so one list of bases serves every stock with this lead. The
    // lead itself must fit the budget, or the size below would be wrong.
    const std::int64_t room = budget - PositionOf(lead, 0);
    bases.resize(static_cast<std::size_t>(room + 1));
    if (lead.empty()) {
        // L = 1: the order joins the stock at once.
        for (std::int64_t q = 0; q <= room; ++q) bases[static_cast<std::size_t>(q)] = q;
        return;
    }
    // The next lead is (q, lead[0], ..., lead[L - 3]); the oldest order, lead[L - 2], joins the
    // stock.
    std::vector<std::int32_t> next(lead.size());
    for (std::size_t k = 1; k < lead.size(); ++k) next[k] = lead[k - 1];
    const std::int32_t arriving = lead.back();
    for (std::int64_t q = 0; q <= room; ++q) {
        next[0] = static_cast<std::int32_t>(q);
        bases[static_cast<std::size_t>(q)] = chain.space.LeadRank(next) + arriving;
    }
}

// Gives the same value as entry `order` of NextBases, without the list. For L = 4, lead (2, 0, 3)
// and order 1 make the next lead (1, 2, 0), with 3 units arriving.
std::int64_t NextBase(const LostSalesChain& chain, std::span<const std::int32_t> lead,
                      std::int32_t order) {
    if (lead.empty()) return order;
    // At most 64 outstanding orders on the stack; more take the heap.
    std::int32_t buffer[64];
    std::vector<std::int32_t> heap;
    std::int32_t* next = buffer;
    if (lead.size() > std::size(buffer)) {
        heap.resize(lead.size());
        next = heap.data();
    }
    next[0] = order;
    for (std::size_t k = 1; k < lead.size(); ++k) next[k] = lead[k - 1];
    return chain.space.LeadRank({next, lead.size()}) + lead.back();
}

}  // namespace quendar
