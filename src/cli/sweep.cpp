#include "cli/sweep.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/number_text.h"
#include "model/policy_kind.h"
#include "model/validation.h"

namespace quendar::cli {
namespace {

// At most this many scenarios in one sweep, so that a mistyped step is refused, not run for days.
inline constexpr std::size_t kMaxScenarios = 10000000;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    if (text.empty()) parts.emplace_back();
    return parts;
}

// A CSV field: as it is, or quoted when it holds a separator, a quote or a blank at either end.
std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

const char* const kPolicyFields[] = {
    "parameter",       "costs",          "inventory",      "p3",
    "orderVolatility", "parameterText",  "costsText",      "inventoryText",
    "p3Text",          "volatilityText", "evaluationRuns", "note"};

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

void WriteAll(int fd, const std::string& text, const std::string& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CLI::ValidationError("--output", path + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void AddSweepOptions(CLI::App& command, SweepOptions& options) {
    AddDemandAndCostOptions(command, options.demandAndCost);
    for (CLI::Option* option : command.get_options()) {
        if (option->get_name().rfind("--", 0) == 0) option->type_name("VALUES");
    }
    command.add_option("--output,-o", options.output,
                       "file for the rows, .csv or .jsonl (default: CSV on standard output)");
    command.add_option("--jobs,-j", options.jobs, "scenarios at once (default: one per core)")
        ->check(CLI::PositiveNumber);
    command.add_flag("--resume", options.resume,
                     "keep the rows already in the output and run only the other scenarios");
    command.footer(
        "Each input takes a value, a list 1,2,4 or a range first:last:step (25:200:25), or several "
        "of them separated by commas; the sweep runs every combination.");
}

std::vector<Real> ParseGridValues(const std::string& option, const std::string& text) {
    std::vector<Real> values;
    for (const std::string& item : Split(text, ',')) {
        if (item.find(':') == std::string::npos) {
            values.push_back(ParseOptionNumber(option, item));
            continue;
        }
        const std::vector<std::string> parts = Split(item, ':');
        if (parts.size() != 3) {
            throw CLI::ValidationError(option, "'" + item + "' is not a range first:last:step");
        }
        const Real first = ParseOptionNumber(option, parts[0]);
        const Real last = ParseOptionNumber(option, parts[1]);
        const Real step = ParseOptionNumber(option, parts[2]);
        if (!(step > 0) || !std::isfinite(first) || !std::isfinite(last) || !std::isfinite(step)) {
            throw CLI::ValidationError(option, "the range '" + item + "' needs a positive step");
        }
        if (last < first) {
            throw CLI::ValidationError(option, "the range '" + item + "' ends before it starts");
        }
        const Real count = std::floor((last - first) / step + Real(1e-9)) + 1;
        if (count > Real(kMaxScenarios)) {
            throw CLI::ValidationError(option, "the range '" + item + "' has too many values");
        }
        for (long long k = 0; k < static_cast<long long>(count); ++k) {
            values.push_back(first + static_cast<Real>(k) * step);
        }
    }
    return values;
}

std::vector<Scenario> GridScenarios(const SweepOptions& options) {
    const DemandAndCostOptions& o = options.demandAndCost;
    const std::vector<Real> means = ParseGridValues("--mean", o.meanDemand);
    const std::vector<Real> sds = ParseGridValues("--sd", o.sdDemand);
    const std::vector<Real> leadTimes = ParseGridValues("--lead-time", o.leadTime);
    const std::vector<Real> holdingCosts = ParseGridValues("--holding-cost", o.holdingCost);
    const std::vector<Real> penaltyCosts = ParseGridValues("--penalty-cost", o.penaltyCost);
    const long double total = static_cast<long double>(means.size()) * sds.size() *
                              leadTimes.size() * holdingCosts.size() * penaltyCosts.size();
    if (total > kMaxScenarios) {
        throw CLI::ValidationError("the grid has more than 10000000 scenarios");
    }
    std::vector<Scenario> scenarios;
    for (Real mean : means)
        for (Real sd : sds)
            for (Real leadTime : leadTimes)
                for (Real h : holdingCosts)
                    for (Real p : penaltyCosts) {
                        Scenario s;
                        s.number = scenarios.size() + 1;
                        s.inputs.meanDemand = mean;
                        s.inputs.sdDemand = sd;
                        s.inputs.leadTime = leadTime;
                        s.inputs.holdingCost = h;
                        s.inputs.penaltyCost = p;
                        scenarios.push_back(s);
                    }
    return scenarios;
}

std::optional<RowFormat> FormatOfPath(const std::string& path) {
    const auto endsWith = [&](const std::string& suffix) {
        return path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".csv")) return RowFormat::Csv;
    if (endsWith(".jsonl")) return RowFormat::JsonLines;
    return std::nullopt;
}

ScenarioOutcome RunScenario(const ModelInputs& inputs, const std::function<bool()>& cancelled) {
    const auto start = std::chrono::steady_clock::now();
    ScenarioOutcome outcome;
    outcome.refusal = ValidateOptimizationInputs(inputs);
    if (!outcome.refusal) {
        OptimizationCallbacks callbacks;
        callbacks.cancelled = cancelled;
        OptimizationLevers levers;
        levers.twoThreads = false;
        outcome.optimization = RunOptimization(inputs, callbacks, levers);
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

std::string CsvHeader() {
    std::string header = "scenario,mean,sd,leadTime,holdingCost,penaltyCost";
    for (PolicyKind kind : kPolicies) {
        for (const char* field : kPolicyFields)
            header += std::string(",") + PolicyName(kind) + "." + field;
    }
    return header + ",error,seconds\n";
}

std::string RowPrefix(RowFormat format, const Scenario& scenario) {
    const ModelInputs& in = scenario.inputs;
    const std::string number = std::to_string(scenario.number);
    if (format == RowFormat::JsonLines) {
        return "{\"scenario\": " + number + ", \"inputs\": " + InputsJson(in);
    }
    return number + "," + JsonNumber(in.meanDemand) + "," + JsonNumber(in.sdDemand) + "," +
           JsonNumber(in.leadTime) + "," + JsonNumber(in.holdingCost) + "," +
           JsonNumber(in.penaltyCost) + ",";
}

std::string ScenarioRow(RowFormat format, const Scenario& scenario,
                        const ScenarioOutcome& outcome) {
    std::optional<std::string> error = outcome.refusal;
    if (!error) error = outcome.optimization.fault;
    std::string row = RowPrefix(format, scenario);
    if (format == RowFormat::JsonLines) {
        for (const PolicyResult& r : outcome.optimization.results) {
            row += ", " + JsonString(PolicyName(r.kind)) + ": " + PolicyResultJson(r);
        }
        row += ", \"error\": " + (error ? JsonString(*error) : std::string("null"));
        return row + ", \"seconds\": " + SecondsText(outcome.seconds) + "}\n";
    }
    for (PolicyKind kind : kPolicies) {
        const auto& results = outcome.optimization.results;
        const auto found = std::find_if(results.begin(), results.end(),
                                        [kind](const PolicyResult& r) { return r.kind == kind; });
        if (found == results.end()) {
            row += std::string(std::size(kPolicyFields), ',');
            continue;
        }
        const PolicyResult& r = *found;
        for (const std::string& cell :
             {JsonNumber(r.parameter), JsonNumber(r.costs), JsonNumber(r.inventory),
              JsonNumber(r.p3), JsonNumber(r.orderVolatility), CsvField(r.parameterText),
              CsvField(r.costsText), CsvField(r.inventoryText), CsvField(r.p3Text),
              CsvField(r.volatilityText), std::to_string(r.evaluationRuns), CsvField(r.note)}) {
            row += cell + ",";
        }
    }
    return row + CsvField(error.value_or("")) + "," + SecondsText(outcome.seconds) + "\n";
}

std::optional<std::size_t> RowNumber(RowFormat format, const std::string& line) {
    std::size_t at = 0;
    if (format == RowFormat::JsonLines) {
        const std::string key = "{\"scenario\": ";
        if (line.compare(0, key.size(), key) != 0) return std::nullopt;
        at = key.size();
    }
    std::size_t number = 0;
    const std::size_t begin = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        number = number * 10 + static_cast<std::size_t>(line[at] - '0');
        ++at;
    }
    if (at == begin || number == 0) return std::nullopt;
    return number;
}

std::map<std::size_t, std::string> FinishedRows(RowFormat format, const std::string& path,
                                                const std::vector<Scenario>& scenarios) {
    std::map<std::size_t, std::string> kept;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kept;
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::size_t begin = 0;
    bool first = true;
    while (true) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;  // a line without its newline was cut short
        const std::string line = text.substr(begin, end + 1 - begin);
        begin = end + 1;
        if (first && format == RowFormat::Csv) {
            first = false;
            if (line != CsvHeader()) {
                throw CLI::ValidationError("--resume", path + " has another header");
            }
            continue;
        }
        first = false;
        const auto number = RowNumber(format, line);
        if (!number) continue;
        if (*number > scenarios.size() ||
            line.rfind(RowPrefix(format, scenarios[*number - 1]), 0) != 0) {
            throw CLI::ValidationError(
                "--resume",
                path + " holds rows of another sweep (scenario " + std::to_string(*number) + ")");
        }
        kept[*number] = line;
    }
    return kept;
}

RowSink::RowSink(const std::string& path, RowFormat format, bool resume)
    : path_(path), format_(format) {
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(), "standard output");
        return;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (resume ? 0 : O_TRUNC),
                 0644);
    if (fd_ < 0) {
        throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
    }
    if (resume) {
        // Keeps the whole lines; a line a killed sweep left without its newline goes.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        const std::size_t end = text.rfind('\n');
        const std::size_t whole = end == std::string::npos ? 0 : end + 1;
        if (whole != text.size() && ::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
            throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
        }
        if (whole > 0) return;
    }
    if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(), path_);
}

RowSink::~RowSink() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

void RowSink::Write(std::size_t number, const std::string& row) {
    if (fd_ != STDOUT_FILENO) {
        WriteAll(fd_, row, path_);
        return;
    }
    held_[number] = row;
    while (!held_.empty() && held_.begin()->first == nextNumber_) {
        WriteAll(fd_, held_.begin()->second, "standard output");
        held_.erase(held_.begin());
        ++nextNumber_;
    }
}

void RowSink::Finish() {
    if (fd_ == STDOUT_FILENO) {
        for (const auto& [number, row] : held_) WriteAll(fd_, row, "standard output");
        held_.clear();
        return;
    }
    std::map<std::size_t, std::string> rows;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    std::string header;
    while (std::getline(in, line)) {
        line += '\n';
        if (const auto number = RowNumber(format_, line)) {
            rows[*number] = line;
        } else if (header.empty() && format_ == RowFormat::Csv) {
            header = line;
        }
    }
    in.close();
    const std::string temporary = path_ + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw CLI::ValidationError("--output", temporary + ": " + std::strerror(errno));
    std::string text = header;
    for (const auto& [number, row] : rows) text += row;
    WriteAll(fd, text, temporary);
    ::close(fd);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        throw CLI::ValidationError("--output", path_ + ": " + std::strerror(errno));
    }
}

}  // namespace quendar::cli
