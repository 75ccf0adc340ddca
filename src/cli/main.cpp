#include <CLI/CLI.hpp>

#include "cli/commands.h"

int main(int argc, char** argv) {
    CLI::App app{
        "Quendar model: a periodic-review inventory system with lost sales, run period by period "
        "(experiment), optimized by simulation (optimize) or optimized over a grid of scenarios "
        "(sweep)."};
    app.require_subcommand(1);
    quendar::cli::AddExperimentCommand(app);
    quendar::cli::AddOptimizeCommand(app);
    quendar::cli::AddSweepCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::RuntimeError& e) {
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return quendar::cli::kExitRefused;
    }
    return 0;
}
