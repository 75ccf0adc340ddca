#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "cli/sweep.h"

namespace quendar::cli {
namespace {

// Set by Ctrl+C (or SIGTERM): the running scenarios stop between evaluation runs and no further
// scenario starts.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RequestStop(int) { stopRequested.store(true); }

class StopOnSignals {
  public:
    StopOnSignals() {
        struct sigaction action = {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~StopOnSignals() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }

  private:
    struct sigaction previousInt_ = {};
    struct sigaction previousTerm_ = {};
};

void RunSweepCommand(const SweepOptions& options) {
    // Everything that can refuse the sweep is checked before the first scenario starts.
    const PreparedSweep sweep = PrepareSweep(options);
    RowSink sink(options.output, sweep.format, sweep.scenarios.front().kind, options.resume);
    const std::vector<const Scenario*>& todo = sweep.todo;

    const std::size_t jobs =
        std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                               : std::max(1u, std::thread::hardware_concurrency()),
                              std::max<std::size_t>(todo.size(), 1));
    stopRequested.store(false);
    StopOnSignals stopOnSignals;
    ProgressBar progress(sweep.scenarios.size(), sweep.finished.size(), isatty(STDERR_FILENO) != 0);
    std::mutex mutex;  // guards the sink, the progress bar and the write failure
    std::optional<std::string> failure;
    std::map<std::size_t, std::string> rows = sweep.finished;  // every row, for the plot
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        const std::function<bool()> cancelled = [] { return stopRequested.load(); };
        while (!stopRequested.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= todo.size()) return;
            const ScenarioOutcome outcome = RunScenario(*todo[i], cancelled);
            if (outcome.optimization.cancelled) return;
            const std::string row = ScenarioRow(sweep.format, *todo[i], outcome);
            std::lock_guard lock(mutex);
            try {
                sink.Write(todo[i]->number, row);
                rows[todo[i]->number] = row;
            } catch (const CLI::Error& e) {
                failure = e.what();
                stopRequested.store(true);
                return;
            }
            progress.Advance();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < jobs; ++w) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    progress.Clear();
    sink.Finish();
    if (!failure) {
        try {
            PlotSweep(options, sweep, rows);
        } catch (const CLI::Error& e) {
            failure = e.what();
        }
    }
    if (failure) {
        std::cerr << *failure << std::endl;
        throw CLI::RuntimeError(kExitFault);
    }
    if (stopRequested.load()) {
        std::cerr << "Stopped; the finished rows are kept (--resume runs the others)." << std::endl;
        throw CLI::RuntimeError(130);
    }
}

}  // namespace

void AddSweepCommand(CLI::App& app) {
    auto options = std::make_shared<SweepOptions>();
    CLI::App* command = app.add_subcommand(
        "sweep", "Optimize every scenario of a grid of inputs, one row per scenario");
    AddSweepOptions(*command, *options);
    command->callback([options] { RunSweepCommand(*options); });
}

}  // namespace quendar::cli
