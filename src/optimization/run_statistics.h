#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quendar {

// Confidence intervals for the long-run figures of one simulation run, by batch means: the
// measured periods are cut into consecutive batches whose means are close to independent when
// the batches are long against the run's memory, so that their spread measures the precision of
// the run's mean. Statistics are approximate by nature: they are computed in double precision and
// never feed back into the model's exact figures.

inline constexpr double kConfidenceLevel = 0.95;

struct ConfidenceInterval {
    double estimate = 0;
    double halfWidth = 0;  // the interval is estimate ± halfWidth at kConfidenceLevel
    int batches = 0;       // batches the interval rests on, after any merging
    double lag1 = 0;       // lag-1 autocorrelation of the batch figures used
    bool merged = false;   // adjacent batches were merged because their figures were correlated
};

// The two-sided quantile of Student's t distribution with `degrees` degrees of freedom at
// kConfidenceLevel (1.96 in the limit).
double StudentQuantile(int degrees);

// Lag-1 autocorrelation of a series; 0 for fewer than three values or no spread.
double Lag1Autocorrelation(const std::vector<double>& values);

// The mean of equally long batches with its interval. While the batch means' lag-1
// autocorrelation exceeds what chance explains (2 / sqrt(batches)) and more than kMinBatches
// remain, adjacent batches are merged pairwise. Nothing for fewer than two batches.
inline constexpr int kMinBatches = 10;
std::optional<ConfidenceInterval> BatchMeansInterval(std::vector<double> batchMeans);

// The mean of independent values, such as the figures of independent replications, with its
// interval by Student's t with n - 1 degrees of freedom; no batches are merged. Nothing for fewer
// than two values.
std::optional<ConfidenceInterval> IndependentMeanInterval(const std::vector<double>& values);

// A smooth function of the totals of several per-batch quantities (a ratio such as the fill
// rate, or the order volatility), with a jackknife interval over the batches: the figure
// recomputed with each batch left out gives pseudo-values whose spread gives the interval. The
// estimate is the figure of the whole run, not the pseudo-values' mean: it is the figure the
// results show, and with 40 batches of a long run the jackknife's bias correction is far below
// the interval's width. totals[q][b] is quantity q in batch b; figure(sums) takes the sums of
// every quantity over the batches it is given.
using TotalsFigure = std::function<double(const std::vector<double>& sums)>;
std::optional<ConfidenceInterval> JackknifeInterval(const std::vector<std::vector<double>>& totals,
                                                    const TotalsFigure& figure);

// "estimate ± half-width" with `decimals` decimals (as FormatFigure), "estimate (no interval)"
// when the half-width is not finite, or "n/a" without an estimate.
std::string IntervalText(const std::optional<ConfidenceInterval>& interval, int decimals);

}  // namespace quendar
