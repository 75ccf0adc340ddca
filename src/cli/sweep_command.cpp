#include <unistd.h>

#include <iostream>
#include <memory>
#include <thread>

#include "cli/commands.h"
#include "console/options.h"
#include "console/output.h"
#include "console/progress.h"
#include "console/stop_on_signals.h"
#include "console/sweep_options.h"
#include "sweep/row_sink.h"
#include "sweep/sweep.h"

#ifdef QUENDAR_HAS_PLOT
#include "plot/sweep_plot.h"
#endif

namespace quendar::cli {
namespace {

using namespace console;

#ifdef QUENDAR_HAS_PLOT
constexpr bool kCanDraw = true;
#else
constexpr bool kCanDraw = false;
#endif

// Draws the plot of every row of the sweep, those kept and those run; the message why it could
// not, or nothing.
std::optional<std::string> Plot(const SweepRequest& request, const PreparedSweep& sweep,
                                const SweepCosts& costs) {
#ifdef QUENDAR_HAS_PLOT
    if (request.plot.empty()) return std::nullopt;
    const std::string error = plot::DrawSweepPlot(PlotOfSweep(sweep, costs), request.plot);
    if (!error.empty()) return "--plot: " + error;
#else
    (void)request;
    (void)sweep;
    (void)costs;
#endif
    return std::nullopt;
}

void RunSweepCommand(const SweepOptions& options) {
    const SweepRequest request = options.Request();
    // Everything that can refuse the sweep is checked before the first scenario starts.
    std::optional<PreparedSweep> prepared;
    std::optional<RowSink> sink;
    // Ctrl+C (or SIGTERM), or a row that cannot be written: the running scenarios stop and no
    // further scenario starts. From before the scenario files are read: a signal while they are
    // read stops the sweep before its first scenario, with the same message.
    StopOnSignals stop;
    try {
        prepared = PrepareSweep(request, kCanDraw);
        if (request.resume) std::cerr << ResumingText(*prepared) << std::endl;
        sink.emplace(request.output, *prepared);
    } catch (const SweepRefused& refused) {
        throw RefusedOption(refused);
    }
    const PreparedSweep& sweep = *prepared;
    ProgressBar progress(sweep.scenarios.size(), sweep.finished.size(), isatty(STDERR_FILENO) != 0);
    SweepWork work;
    work.jobs = options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                 : std::max(1u, std::thread::hardware_concurrency());
    work.stop = &stop.Flag();
    work.requestStop = [&stop] { stop.Request(); };
    work.onRow = [&progress] { progress.Advance(); };
    SweepRun run = RunSweep(sweep, *sink, work);
    progress.Clear();
    std::optional<std::string> failure = run.failure;
    if (!failure) {
        try {
            sink->Finish();
            SweepCosts costs = CostsOfRows(sweep, sweep.finished);
            costs.merge(run.costs);
            failure = Plot(request, sweep, costs);
        } catch (const OutputFailed& e) {
            failure = e.what();
        } catch (const SweepRefused& e) {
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
