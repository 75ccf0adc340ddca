#pragma once

#include <cstddef>

#include "common/real.h"
#include "optimization/evaluation.h"

namespace quendar {

// The evaluation runs on the state's demand sequence, drawn once for all runs of an optimization
// (its draws do not depend on what a run does with them): the same arithmetic in the same order as
// the runs as written, which they equal bit for bit, with the demands read instead of drawn and
// the state in locals while the periods run. Each returns false, having done nothing, when the run
// is too long to store its demands; the run is then made as written.

// Makes the state's demand sequence hold at least `count` draws of its current demand model
// (DrawDemandSequence with `threads`). The runs do it themselves when they need more.
void PrepareDemandSequence(EvaluationState& state, std::size_t count, int threads = 1);

bool EvaluateBaseStockOnSequence(EvaluationState& state, Real baseStockLevel);
bool EvaluateOrderQuantityOnSequence(EvaluationState& state, Real orderQuantity);
bool EvaluateFixedP3OnSequence(EvaluationState& state, Real warmUpPeriods, Real measuredPeriods);

}  // namespace quendar
