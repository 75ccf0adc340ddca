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

// done / total, rate and time left on one line of a terminal.
class ProgressBar {
  public:
    ProgressBar(std::size_t total, std::size_t alreadyDone, bool shown)
        : total_(total), done_(alreadyDone), start_(alreadyDone), shown_(shown) {
        Draw();
    }

    void Advance() {
        ++done_;
        Draw();
    }

    void Clear() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }

  private:
    void Draw() {
        if (!shown_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        const std::size_t ran = done_ - start_;
        const double perMinute = seconds > 0 ? 60.0 * static_cast<double>(ran) / seconds : 0;
        constexpr int kWidth = 30;
        const int filled = total_ == 0 ? kWidth : static_cast<int>(kWidth * done_ / total_);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::string left = "--:--";
        if (ran > 0) {
            const long long remaining = static_cast<long long>(seconds / static_cast<double>(ran) *
                                                               static_cast<double>(total_ - done_));
            char text[32];
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", remaining / 3600,
                          remaining / 60 % 60, remaining % 60);
            left = text;
        }
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu  %.1f/min  left %s", bar.c_str(), done_, total_,
                     perMinute, left.c_str());
        std::fflush(stderr);
    }

    std::size_t total_;
    std::size_t done_;
    std::size_t start_;
    bool shown_;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

void RunSweepCommand(const SweepOptions& options) {
    // Everything that can refuse the sweep is checked before the first scenario starts.
    const std::vector<Scenario> scenarios = SweepScenarios(options);
    std::optional<RowFormat> format = RowFormat::Csv;
    if (!options.output.empty()) format = FormatOfPath(options.output);
    if (!format) {
        throw CLI::ValidationError("--output",
                                   "'" + options.output + "' must end in .csv or .jsonl");
    }
    if (options.resume && options.output.empty()) {
        throw CLI::ValidationError("--resume", "needs --output");
    }
    std::map<std::size_t, std::string> finished;
    if (options.resume) finished = FinishedRows(*format, options.output, scenarios);
    RowSink sink(options.output, *format, scenarios.front().kind, options.resume);
    std::vector<const Scenario*> todo;
    for (const Scenario& s : scenarios) {
        if (!finished.count(s.number)) todo.push_back(&s);
    }
    if (options.resume) {
        std::cerr << "Resuming: " << finished.size() << " of " << scenarios.size()
                  << " scenarios done, " << todo.size() << " to run." << std::endl;
    }

    const std::size_t jobs =
        std::min<std::size_t>(options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                               : std::max(1u, std::thread::hardware_concurrency()),
                              std::max<std::size_t>(todo.size(), 1));
    stopRequested.store(false);
    StopOnSignals stopOnSignals;
    ProgressBar progress(scenarios.size(), finished.size(), isatty(STDERR_FILENO) != 0);
    std::mutex mutex;  // guards the sink, the progress bar and the write failure
    std::optional<std::string> failure;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        const std::function<bool()> cancelled = [] { return stopRequested.load(); };
        while (!stopRequested.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= todo.size()) return;
            const ScenarioOutcome outcome = RunScenario(*todo[i], cancelled);
            if (outcome.optimization.cancelled) return;
            const std::string row = ScenarioRow(*format, *todo[i], outcome);
            std::lock_guard lock(mutex);
            try {
                sink.Write(todo[i]->number, row);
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
