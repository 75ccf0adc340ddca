#pragma once

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/progress.h"
#include "model/inputs.h"
#include "optimization/optimizer.h"

namespace quendar::cli {

// The options of a sweep, as given on the command line: each input a value, a list "1,2,4" or a
// range "25:200:25" (first, last, step), or a mix of them separated by commas.
struct SweepOptions {
    DemandAndCostOptions demandAndCost;
    bool experiment = false;  // an experiment of a number of periods instead of the optimization
    std::string baseStockLevel = InputTexts{}.baseStockLevel;
    std::string orderQuantity = InputTexts{}.orderQuantity;
    std::string targetP3 = InputTexts{}.targetP3;
    std::string periods = InputTexts{}.simulationLength;
    std::string scenarios;  // a .csv or .jsonl file of scenarios, one a row
    std::string output;     // a .csv or .jsonl file; empty: CSV on standard output
    int jobs = 0;           // scenarios at once; 0: one per core
    bool resume = false;
    std::string plot;  // an .svg or .png file for each policy's optimal cost against the grid
};

// The options `sweep` and the MPI program share.
void AddSweepOptions(CLI::App& command, SweepOptions& options);

// The values an input's text stands for, in the order written. Throws CLI::ValidationError naming
// the option for a malformed value, list or range, or one that stands for no value.
std::vector<Real> ParseGridValues(const std::string& option, const std::string& text);

enum class SweepKind { Optimization, Experiment };

// One scenario of a sweep: its number, from 1 in the order of the sweep, and its inputs.
struct Scenario {
    std::size_t number = 0;
    SweepKind kind = SweepKind::Optimization;
    ModelInputs inputs;  // S, Q and P3 only in an experiment
    Real periods = 0;    // only in an experiment
};

// The scenarios of the options: the product of the inputs' values (E[D] varies slowest, the
// periods fastest), or for each row of the scenario file in turn the product of the values of
// the inputs the file does not give. Throws CLI::ValidationError for a malformed value, an
// unknown column, a bad row of the file (named by its line) or no scenario at all.
std::vector<Scenario> SweepScenarios(const SweepOptions& options);

enum class RowFormat { Csv, JsonLines };

// The format the output file's extension names: ".csv" or ".jsonl"; nothing for any other.
std::optional<RowFormat> FormatOfPath(const std::string& path);

// What one scenario gave: the optimization's outcome or the experiment's end, or the message that
// refused its inputs.
struct ScenarioOutcome {
    OptimizationOutcome optimization;
    std::optional<FinalExperiment> experiment;
    std::optional<std::string> refusal;
    double seconds = 0;
};

// Validates the inputs and runs the optimization on the calling thread only, or the experiment;
// `stop`, when set, ends either early (OptimizationOutcome::cancelled, FinalExperiment::stopped).
ScenarioOutcome RunScenario(const Scenario& scenario, const std::atomic<bool>* stop = nullptr);

// The CSV file's first line, with its newline.
std::string CsvHeader(SweepKind kind);

// The start of a scenario's row: its number and inputs. A row belongs to a scenario when it starts
// with this text.
std::string RowPrefix(RowFormat format, const Scenario& scenario);

// A scenario's whole row, newline included: inputs, each policy's figures with 21 digits and as
// the window's texts, the evaluation runs, the note, the error (refused inputs or a fault) and the
// seconds it took.
std::string ScenarioRow(RowFormat format, const Scenario& scenario, const ScenarioOutcome& outcome);

// The number a row starts with; nothing for a line that is no row.
std::optional<std::size_t> RowNumber(RowFormat format, const std::string& line);

// The rows of an output file that a resumed sweep keeps, by scenario number: every whole line
// that belongs to one of the scenarios. Throws CLI::ValidationError when the file holds a row of
// another sweep, or a CSV file a different header.
std::map<std::size_t, std::string> FinishedRows(RowFormat format, const std::string& path,
                                                const std::vector<Scenario>& scenarios);

// Where the rows go: a file, appended row by row with one write each and put in scenario order by
// Finish, or standard output, in scenario order as the rows become available. A write that fails
// throws OutputFailed (cli/output.h).
class RowSink {
  public:
    // Opens the output and writes the header; a resumed sweep keeps the file's whole lines instead.
    // Throws CLI::ValidationError when the output cannot be opened.
    RowSink(const std::string& path, RowFormat format, SweepKind kind, bool resume);
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;
    ~RowSink();

    void Write(std::size_t number, const std::string& row);
    // Rewrites the file with its rows in scenario order; on standard output writes what is held.
    void Finish();

  private:
    std::string path_;
    RowFormat format_;
    SweepKind kind_;
    int fd_ = -1;
    std::map<std::size_t, std::string> held_;  // stdout: rows waiting for those before them
    std::size_t nextNumber_ = 1;
};

// What a sweep is to do, checked before any work starts: its scenarios, the output format, the
// rows a resumed sweep keeps and the scenarios still to run. Throws CLI::ValidationError.
struct PreparedSweep {
    std::vector<Scenario> scenarios;
    RowFormat format = RowFormat::Csv;
    std::map<std::size_t, std::string> finished;
    std::vector<const Scenario*> todo;  // into scenarios
    // For --plot: the inputs (0 E[D] .. 4 p) along the x axis and, if any, across the panels.
    int plotX = -1;
    int plotPanels = -1;
};
PreparedSweep PrepareSweep(const SweepOptions& options);

// Draws --plot from every row of the sweep, by scenario number. Throws CLI::ValidationError when
// the file cannot be written.
void PlotSweep(const SweepOptions& options, const PreparedSweep& sweep,
               const std::map<std::size_t, std::string>& rows);

}  // namespace quendar::cli
