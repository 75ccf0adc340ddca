#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "console/output.h"

namespace {

// What went through the streams (the help texts) written out: a status that says whether it was.
int Flushed(int status) {
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Cannot write to standard output: %s\n", std::strerror(errno));
        return quendar::console::kExitOutputFailed;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A pipe whose reader has gone (quendar-cli optimize | head) fails a write like a full disk:
    // the command ends with its message and status 4, whatever it writes, not by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{
        "Quendar model: a periodic-review inventory system with lost sales, run period by period "
        "(experiment), optimized by simulation (optimize), set beside the optimal policy (optimal) "
        "or optimized over a grid of scenarios (sweep)."};
    app.require_subcommand(1);
    quendar::cli::AddExperimentCommand(app);
    quendar::cli::AddOptimizeCommand(app);
    quendar::cli::AddOptimalCommand(app);
    quendar::cli::AddSweepCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return Flushed(app.exit(e));
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return quendar::console::kExitRefused;
    } catch (const quendar::OutputFailed& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return quendar::console::kExitOutputFailed;
    }
    return Flushed(0);
}
