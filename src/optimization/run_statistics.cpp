/*
 * Turns the batch figures of a run into estimates with confidence half-widths. BatchMeansInterval
 * merges correlated batches first, IndependentMeanInterval takes its values as they are, and
 * JackknifeInterval turns totals into pseudo-values; all three then go through MeanWithInterval,
 * which divides by n - 1 and so relies on their checks for at least two values. IntervalText
 * formats such a result. The functions share no state between calls.
 */
#include "optimization/run_statistics.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "common/number_text.h"

namespace quendar {

double StudentQuantile(int degrees) {
    // t(0.975, n) for n = 1 .. 30; beyond, the expansion in 1 / n around the normal quantile.
    static constexpr double kTable[] = {
        12.7062, 4.3027, 3.1824, 2.7764, 2.5706, 2.4469, 2.3646, 2.3060, 2.2622, 2.2281,
        2.2010,  2.1788, 2.1604, 2.1448, 2.1314, 2.1199, 2.1098, 2.1009, 2.0930, 2.0860,
        2.0796,  2.0739, 2.0687, 2.0639, 2.0595, 2.0555, 2.0518, 2.0484, 2.0452, 2.0423};
    // Without this check the table index would be negative; the NaN shows up as a half-width that
    // is not finite.
    if (degrees < 1) return std::nan("");
    if (degrees <= 30) return kTable[degrees - 1];
    // At n = 31 the two terms add about 0.0765 and 0.0029 to z, giving 2.0395, which continues the
    // table's 2.0423 for 30.
    const double z = 1.959963984540054;
    const double n = degrees;
    return z + (z * z * z + z) / (4 * n) +
           (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * n * n);
}

double Lag1Autocorrelation(const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n < 3) return 0;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    // Both sums stay undivided, as a common divisor would cancel in the ratio. For 1, 2, 3, 4 the
    // deviations are -1.5, -0.5, 0.5, 1.5, so 1.25 / 5 gives 0.25.
    double variance = 0;
    double covariance = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = values[i] - mean;
        variance += d * d;
        if (i + 1 < n) covariance += d * (values[i + 1] - mean);
    }
    return variance > 0 ? covariance / variance : 0;
}

namespace {

ConfidenceInterval MeanWithInterval(const std::vector<double>& values) {
    const std::size_t n = values.size();
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(n);
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    // The values 1 and 3 give variance 2, so the half-width is 12.7062 * sqrt(2 / 2) = 12.7062.
    const double variance = squares / static_cast<double>(n - 1);
    ConfidenceInterval interval;
    interval.estimate = mean;
    interval.halfWidth =
        StudentQuantile(static_cast<int>(n) - 1) * std::sqrt(variance / static_cast<double>(n));
    interval.batches = static_cast<int>(n);
    interval.lag1 = Lag1Autocorrelation(values);
    return interval;
}

}  // namespace

std::optional<ConfidenceInterval> BatchMeansInterval(std::vector<double> batchMeans) {
    if (batchMeans.size() < 2) return std::nullopt;
    bool merged = false;
    // A merge must leave at least kMinBatches: 20 batches may become 10, while 19 stay. With 40
    // batches the autocorrelation must exceed about 0.316.
    while (static_cast<int>(batchMeans.size()) / 2 >= kMinBatches &&
           Lag1Autocorrelation(batchMeans) >
               2 / std::sqrt(static_cast<double>(batchMeans.size()))) {
        std::vector<double> longer;
        // With an odd count the last batch has no partner and drops out of the merged series,
        // whose batches must stay equally long.
        for (std::size_t i = 0; i + 1 < batchMeans.size(); i += 2) {
            longer.push_back((batchMeans[i] + batchMeans[i + 1]) / 2);
        }
        batchMeans = std::move(longer);
        merged = true;
    }
    ConfidenceInterval interval = MeanWithInterval(batchMeans);
    interval.merged = merged;
    return interval;
}

std::optional<ConfidenceInterval> IndependentMeanInterval(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    return MeanWithInterval(values);
}

std::optional<ConfidenceInterval> JackknifeInterval(const std::vector<std::vector<double>>& totals,
                                                    const TotalsFigure& figure) {
    if (totals.empty() || totals.front().size() < 2) return std::nullopt;
    const std::size_t quantities = totals.size();
    const std::size_t batches = totals.front().size();
    std::vector<double> sums(quantities, 0);
    for (std::size_t q = 0; q < quantities; ++q) {
        for (double v : totals[q]) sums[q] += v;
    }
    const double whole = figure(sums);
    if (!std::isfinite(whole)) return std::nullopt;
    std::vector<double> pseudo(batches);
    std::vector<double> without(quantities);
    for (std::size_t b = 0; b < batches; ++b) {
        for (std::size_t q = 0; q < quantities; ++q) without[q] = sums[q] - totals[q][b];
        const double leftOut = figure(without);
        if (!std::isfinite(leftOut)) return std::nullopt;
        // For batch totals {1, 3} over {2, 2} with their ratio as the figure, the whole is 4 / 4 =
        // 1 and leaving out the first batch gives 3 / 2, so its pseudo-value is 2 * 1 - 1 * 1.5 =
        // 0.5.
        pseudo[b] =
            static_cast<double>(batches) * whole - static_cast<double>(batches - 1) * leftOut;
    }
    ConfidenceInterval interval = MeanWithInterval(pseudo);
    interval.estimate = whole;
    return interval;
}

std::string IntervalText(const std::optional<ConfidenceInterval>& interval, int decimals) {
    if (!interval) return "n/a";
    // A half-width beyond the range of the double arithmetic of the batches is none.
    if (!std::isfinite(interval->estimate)) return "n/a";
    if (!std::isfinite(interval->halfWidth))
        return FormatFigure(interval->estimate, 0, decimals) + " (no interval)";
    return FormatFigure(interval->estimate, 0, decimals) + " \u00b1 " +
           FormatFigure(interval->halfWidth, 0, decimals);
}

}  // namespace quendar
