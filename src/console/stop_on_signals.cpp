#include "console/stop_on_signals.h"

#include <csignal>

namespace quendar::console {
namespace {

// What the handler writes; lock-free atomics are safe to use in a signal handler.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void RecordStop(int signal) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);  // the first signal is the one named
    stopRequested.store(true);
}

constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};

}  // namespace

StopOnSignals::StopOnSignals() {
    stopRequested.store(false);
    stopSignal.store(0);
    struct sigaction action = {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the work notices the flag at its next poll.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

StopOnSignals::~StopOnSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
}

const std::atomic<bool>& StopOnSignals::Flag() const { return stopRequested; }

void StopOnSignals::Request() { stopRequested.store(true); }

int StopOnSignals::StoppedStatus() const {
    const int signal = stopSignal.load();
    return signal > 0 ? 128 + signal : 1;
}

std::string StopOnSignals::Stopped() const {
    switch (stopSignal.load()) {
        case SIGINT:
            return "Stopped by SIGINT";
        case SIGTERM:
            return "Stopped by SIGTERM";
        default:
            return "Stopped";
    }
}

}  // namespace quendar::console
