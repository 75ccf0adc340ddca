#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// 40 scenarios of design-time size: E[D] 100, L 4, h 1; s(D) 60 .. 150, p 9 .. 39.
const std::vector<std::string> kGrid = {"--sd",    "60:150:10", "--penalty-cost",
                                        "9:39:10", "--output",  "/tmp/quendar-sweep-bench.csv"};
constexpr double kScenarios = 40;

struct Run {
    double seconds = 0;
    double peakMiB = 0;     // the largest resident set of the program or of any of its processes
    double cpuSeconds = 0;  // user and system time of the program and its processes
    bool ok = false;
};

// Runs a program with its output thrown away; its wall time and its peak memory.
Run RunProgram(const std::vector<std::string>& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void Report(benchmark::State& state, const Run& run, double workers) {
    if (!run.ok) state.SkipWithError("the sweep failed");
    state.SetIterationTime(run.seconds);
    state.counters["scenarios_per_minute"] = kScenarios * 60 / run.seconds;
    state.counters["seconds_per_scenario_per_worker"] = run.seconds * workers / kScenarios;
    state.counters["peak_MiB"] = run.peakMiB;
    // On a machine shared with other work the wall time says little; the processor time per
    // scenario says what the sweep's machinery costs.
    state.counters["cpu_seconds_per_scenario"] = run.cpuSeconds / kScenarios;
}

// quendar-cli sweep with --jobs N: parallel efficiency is the rate with N workers over N times
// the rate with one.
void BM_SweepLocal(benchmark::State& state) {
    const auto jobs = std::to_string(state.range(0));
    for (auto _ : state) {
        std::vector<std::string> command = {QUENDAR_CLI, "sweep", "--jobs", jobs};
        command.insert(command.end(), kGrid.begin(), kGrid.end());
        Report(state, RunProgram(command), static_cast<double>(state.range(0)));
    }
}
BENCHMARK(BM_SweepLocal)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

#ifdef QUENDAR_SWEEP_MPI
// The MPI sweep with N working ranks (and rank 0 handing out): its overhead per scenario is its
// seconds per scenario per worker over those of the local sweep with as many workers.
void BM_SweepMpi(benchmark::State& state) {
    const auto ranks = std::to_string(state.range(0) + 1);
    for (auto _ : state) {
        std::vector<std::string> command = {QUENDAR_MPIEXEC, "-np", ranks, "--oversubscribe"};
        if (geteuid() == 0) command.push_back("--allow-run-as-root");
        command.push_back(QUENDAR_SWEEP_MPI);
        command.insert(command.end(), kGrid.begin(), kGrid.end());
        Report(state, RunProgram(command), static_cast<double>(state.range(0)));
    }
}
BENCHMARK(BM_SweepMpi)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
#endif

}  // namespace
