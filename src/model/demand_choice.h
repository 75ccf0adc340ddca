#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/real.h"

namespace quendar {

// The distributions a user can describe one period's demand by.
enum class DemandKind { TwoMoment, Poisson, NegativeBinomial, Empirical };

// Everything the system says of one kind of demand, written once.
struct DemandKindInfo {
    DemandKind kind;
    const char* name;    // on the command line, in files and outputs: "poisson"
    const char* label;   // in the window's selector: "Poisson"
    const char* phrase;  // in messages: "Poisson demand"
    // Which of E[D] and s(D) the user gives; the others follow from the distribution (s(D) of
    // Poisson demand is the root of E[D]) or from the observations.
    bool readsMean;
    bool readsSd;
    const char* description;
};

inline constexpr DemandKindInfo kDemandKinds[] = {
    {DemandKind::TwoMoment, "two-moment", "Two-moment fit", "demand fitted to two moments", true,
     true, "a mixture of Erlang distributions or a hyperexponential fitted to E[D] and s(D)"},
    {DemandKind::Poisson, "poisson", "Poisson", "Poisson demand", true, false,
     "Poisson counts of mean E[D]; s(D) is the root of E[D]"},
    {DemandKind::NegativeBinomial, "negative-binomial", "Negative binomial",
     "negative binomial demand", true, true,
     "negative binomial counts of mean E[D] and standard deviation s(D), s(D)^2 above E[D]"},
    {DemandKind::Empirical, "empirical", "Observed data\u2026", "observed demand", false, false,
     "drawn from observations, each with its observed frequency"},
};

constexpr const DemandKindInfo& DemandInfo(DemandKind kind) {
    return kDemandKinds[static_cast<std::size_t>(kind)];
}

static_assert([] {
    for (std::size_t i = 0; i < std::size(kDemandKinds); ++i)
        if (static_cast<std::size_t>(kDemandKinds[i].kind) != i) return false;
    return true;
}());

// The kind a name stands for ("poisson"); nothing for an unknown name.
std::optional<DemandKind> DemandKindNamed(std::string_view name);

// The names of every kind, for messages: "two-moment, poisson, negative-binomial or empirical".
std::string DemandKindNames();

// Grid points of the lattice that observations that are not whole numbers are put onto for the
// fixed-P3 rule, over 0 .. the largest.
inline constexpr Real kObservationGrid = 200;

// Observed demands of one period, in the order read, with the mean and standard deviation of the
// distribution that draws each of them with its observed frequency (the standard deviation over
// n, not n - 1: that is the distribution the simulation draws from).
struct Observations {
    std::vector<Real> values;
    Real mean = 0;
    Real sd = 0;
    bool whole = true;  // every value a whole number

    friend bool operator==(const Observations& a, const Observations& b) {
        return a.values == b.values;
    }
};

// The moments and the wholeness of the values, summed in the order given.
Observations MakeObservations(std::vector<Real> values);

// Demand as the user describes it: the kind and, for observed demand, the observations (shared:
// a sweep's many scenarios hold one copy) and the file they came from.
struct DemandChoice {
    DemandKind kind = DemandKind::TwoMoment;
    std::shared_ptr<const Observations> observations;
    std::string source;

    friend bool operator==(const DemandChoice& a, const DemandChoice& b) {
        if (a.kind != b.kind) return false;
        if (!a.observations || !b.observations) return a.observations == b.observations;
        return *a.observations == *b.observations;
    }
};

// Observations as read from a text, or the message why there are none.
struct ObservationsReading {
    std::optional<Observations> observations;
    std::string error;
};

// At most this many observations: beyond, the file is more likely a mistake than a history.
inline constexpr std::size_t kMaxObservations = 10000000;

// The longest line of a file of observations: a number, or a row of CSV whose column "demand"
// holds it.
inline constexpr std::size_t kMaxObservationLineBytes = 1 << 20;

// One number a line, or CSV whose header names a column "demand"; blank lines (and a last line
// without its line break) are allowed. A line that is not a number, a negative or not finite
// value is refused with its line number; so is a text without any value or with more than
// kMaxObservations of them.
ObservationsReading ParseObservations(std::string_view text);

// The same from a file, its path leading the message, read line by line: only a regular file,
// and refused at the first line longer than kMaxObservationLineBytes or the first observation
// beyond kMaxObservations.
ObservationsReading ReadObservationsFile(const std::string& path);

}  // namespace quendar
