#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/real.h"

namespace quendar {

// Where the no-stock-out probability of the fixed-P3 rule crosses its target, learnt from the
// orders of a run so far: the crossing as a cubic function of the stock and the last outstanding
// orders (linear in the others), fitted by recursive least squares to the crossings of the orders
// so far.
class FixedP3CrossingModel {
  public:
    static constexpr int kMaxFeatures = 34;
    // Features of the state in units of E[D], at most kMaxFeatures of them.
    int Features(std::span<const Real> pipeline, std::int32_t L, Real onHand, Real meanDemand,
                 double* features) const;
    std::optional<double> Predict(const double* features, int count) const;
    // Once the fit has settled, every fourth crossing is enough to keep it.
    bool Wants() { return samples_ < 2000 || ++skipped_ % 4 == 0; }
    void Learn(const double* features, int count, double crossing);

  private:
    int samples_ = 0;
    int skipped_ = 0;
    std::array<double, kMaxFeatures> weights_{};
    std::array<double, kMaxFeatures * kMaxFeatures> inverse_{};  // of the weighted Gram matrix
};

}  // namespace quendar
