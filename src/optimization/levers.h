#pragma once

namespace quendar {

// The accelerations of the optimization, each of which may be left out to measure what it gives.
// With every one of them the results equal those of the optimization as written, bit for bit;
// Literal() leaves them all out and is the reference.
struct OptimizationLevers {
    bool demandSequence = true;   // runs read the demands drawn once instead of drawing them
    bool reuseSearches = true;    // the P3 search takes what the BS and FOQ searches left
    bool twoThreads = true;       // BS and FOQ searched at once; P3 search runs made ahead
    bool fixedP3Shortcut = true;  // the fixed-P3 rule evaluates F at about two points per order

    static constexpr OptimizationLevers Literal() { return {false, false, false, false}; }
};

}  // namespace quendar
