#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/stop_on_signals.h"
#include "cli/sweep.h"

namespace quendar::cli {
namespace {

void RunSweepCommand(const SweepOptions& options) {
    // Everything that can refuse the sweep is checked before the first scenario starts.
    const PreparedSweep sweep = PrepareSweep(options);
    RowSink sink(options.output, sweep.format, sweep.scenarios.front().kind, options.resume);
    const std::vector<const Scenario*>& todo = sweep.todo;

    const std::size_t jobs =
        std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                               : std::max(1u, std::thread::hardware_concurrency()),
                              std::max<std::size_t>(todo.size(), 1));
    // Ctrl+C (or SIGTERM), or a row that cannot be written: the running scenarios stop and no
    // further scenario starts.
    StopOnSignals stop;
    ProgressBar progress(sweep.scenarios.size(), sweep.finished.size(), isatty(STDERR_FILENO) != 0);
    std::mutex mutex;  // guards the sink, the progress bar and the write failure
    std::optional<std::string> failure;
    std::map<std::size_t, std::string> rows = sweep.finished;  // every row, for the plot
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        while (!stop.Requested()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= todo.size()) return;
            const ScenarioOutcome outcome = RunScenario(*todo[i], &stop.Flag());
            if (outcome.optimization.cancelled ||
                (outcome.experiment && outcome.experiment->stopped)) {
                return;
            }
            const std::string row = ScenarioRow(sweep.format, *todo[i], outcome);
            std::lock_guard lock(mutex);
            try {
                sink.Write(todo[i]->number, row);
                rows[todo[i]->number] = row;
            } catch (const OutputFailed& e) {
                failure = e.what();
                stop.Request();
                return;
            }
            progress.Advance();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < jobs; ++w) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    progress.Clear();
    if (!failure) {
        try {
            sink.Finish();
            PlotSweep(options, sweep, rows);
        } catch (const OutputFailed& e) {
            failure = e.what();
        } catch (const CLI::Error& e) {
            failure = e.what();
        }
    }
    if (failure) {
        std::cerr << *failure << std::endl;
        throw CLI::RuntimeError(kExitOutputFailed);
    }
    if (stop.Requested()) {
        std::cerr << stop.Stopped() << "; the finished rows are kept (--resume runs the others)."
                  << std::endl;
        throw CLI::RuntimeError(stop.StoppedStatus());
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
