/*
 * Turns the stock and outstanding orders into a feature vector and keeps a linear fit from it to
 * the order at which the probability crosses its target. Features fills the caller's array, and
 * that same array and count then go to Predict before the search and to Learn once the crossing is
 * known. Predict and Learn share the weights and the sample count, so a fit that breaks down also
 * silences the predictions.
 */
#include "policies/fixed_p3_crossing_model.h"

#include <cmath>

namespace quendar {

int FixedP3CrossingModel::Features(std::span<const Real> pipeline, std::int32_t L, Real onHand,
                                   Real meanDemand, double* features) const {
    // The stock, the orders under way in all and the last three of them enter with their products
    // and cubes, the others alone, beyond the first six as one sum.
    constexpr int kLast = 3;
    constexpr int kAlone = 6;
    const double unit = static_cast<double>(meanDemand);
    const std::int32_t outstanding = L - 1;
    double full[kLast + 2];
    int fullCount = 0;
    full[fullCount++] = static_cast<double>(onHand) / unit;
    // With three orders or fewer the total would just be the sum of the entries added below, so it
    // enters from L = 5.
    if (outstanding > kLast) {
        Real total = 0;
        for (std::int32_t j = 1; j <= outstanding; ++j) total = total + pipeline[j];
        full[fullCount++] = static_cast<double>(total) / unit;
    }
    for (std::int32_t j = outstanding; j >= 1 && j > outstanding - kLast; --j) {
        full[fullCount++] = static_cast<double>(pipeline[j]) / unit;
    }
    int count = 0;
    features[count++] = 1;
    for (int i = 0; i < fullCount; ++i) {
        features[count++] = full[i];
        features[count++] = full[i] * full[i] * full[i];
        for (int k = i; k < fullCount; ++k) features[count++] = full[i] * full[k];
    }
    Real rest = 0;
    for (std::int32_t j = 1; j <= outstanding - kLast; ++j) {
        if (j <= kAlone) {
            features[count++] = static_cast<double>(pipeline[j]) / unit;
        } else {
            rest = rest + pipeline[j];
        }
    }
    // For L = 12, entries 11 to 9 enter in full, 1 to 6 alone and 7 and 8 as this sum: 33
    // features, within kMaxFeatures.
    if (outstanding - kLast > kAlone) features[count++] = static_cast<double>(rest) / unit;
    return count;
}

std::optional<double> FixedP3CrossingModel::Predict(const double* features, int count) const {
    // No prediction until there are more samples than weights to fit.
    if (samples_ <= count) return std::nullopt;
    double prediction = 0;
    for (int i = 0; i < count; ++i) prediction += weights_[i] * features[i];
    if (!std::isfinite(prediction)) return std::nullopt;
    return prediction;
}

void FixedP3CrossingModel::Learn(const double* features, int count, double crossing) {
    constexpr double kForgetting = 1;
    double* p = inverse_.data();
    // The matrix is packed with stride count, so count must stay the same until the next restart.
    // The large diagonal lets the first samples move the weights almost freely: features 1, 0, 0,
    // 0 set the first weight to 0.9999 of the crossing.
    if (samples_ == 0) {
        for (int i = 0; i < count * count; ++i) p[i] = 0;
        for (int i = 0; i < count; ++i) p[i * count + i] = 1e4;
    }
    double px[kMaxFeatures];
    double denominator = kForgetting;
    double error = crossing;
    // The error must be taken with the old weights, before the update below.
    for (int i = 0; i < count; ++i) {
        double sum = 0;
        for (int j = 0; j < count; ++j) sum += p[i * count + j] * features[j];
        px[i] = sum;
        denominator += features[i] * sum;
        error -= weights_[i] * features[i];
    }
    const double gain = 1 / denominator;
    for (int i = 0; i < count; ++i) weights_[i] += px[i] * gain * error;
    const double scale = 1 / kForgetting;
    for (int i = 0; i < count; ++i) {
        const double pxi = px[i] * gain;
        double* row = p + i * count;
        for (int j = 0; j < count; ++j) row[j] = (row[j] - pxi * px[j]) * scale;
    }
    ++samples_;
    bool finite = true;
    for (int i = 0; i < count; ++i) finite = finite && std::isfinite(weights_[i]);
    // Zeroing the sample count also makes the next call rebuild the matrix.
    if (!finite) {
        samples_ = 0;
        weights_.fill(0);
    }
}

}  // namespace quendar
