#pragma once

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "optimization/search.h"

namespace quendar {

// The FOQ search on a second core, on a copy of the state, while the caller makes the BS search.
// After each evaluation run it hands over the fault flags the run raised; the caller takes them in
// order and treats them as if it had made the runs itself, so faults, progress and cancellation
// come out as in a search after the BS search.
class ConcurrentOrderQuantitySearch {
  public:
    // Starts the search; throws std::system_error when no thread can be had.
    explicit ConcurrentOrderQuantitySearch(const OptimizationState& state);
    ~ConcurrentOrderQuantitySearch();

    ConcurrentOrderQuantitySearch(const ConcurrentOrderQuantitySearch&) = delete;
    ConcurrentOrderQuantitySearch& operator=(const ConcurrentOrderQuantitySearch&) = delete;

    // The fault flags of the next run, waiting for it; nothing once the search has ended.
    std::optional<int> NextRun();

    // Once NextRun has given nothing: the state the search left, its outcome and the fault flags
    // raised after its last run.
    const OptimizationState& State() const { return state_; }
    BracketOutcome Outcome() const { return outcome_; }
    int TrailingFlags() const { return trailingFlags_; }

  private:
    void Search();

    OptimizationState state_;
    BracketOutcome outcome_;
    int trailingFlags_ = 0;
    std::fenv_t environment_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> runFlags_;
    std::size_t taken_ = 0;
    bool ended_ = false;
    std::exception_ptr error_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

}  // namespace quendar
