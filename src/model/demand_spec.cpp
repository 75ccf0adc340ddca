/*
 * Looks up and lists the names of the demand kinds, and reads observed demands into values with
 * their mean and standard deviation. ReadObservationsFile loads the whole file into memory and
 * leaves every check of its content to ParseObservations, so a text and a file are held to the
 * same rules and differ only in the path before the message. Parsing stops at the first refused
 * line and returns no partial result.
 */
#include "model/demand_spec.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/number_text.h"
#include "model/input_fields.h"

namespace quendar {
namespace {

// At most this many observations: beyond, the file is more likely a mistake than a history.
constexpr std::size_t kMaxObservations = 10000000;

// A line of blanks, or just the \r of a \r\n ending, comes back empty, which the parser takes as a
// blank line. Quotes are removed once, and only as a pair around the whole cell.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    std::string cell(text.substr(first, last - first + 1));
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = cell.substr(1, cell.size() - 2);
    return cell;
}

// The piece after the last comma is always added, even when empty, so the result is never empty:
// "a,,b" gives three cells and "" gives one.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        cells.push_back(Trimmed(std::string_view(line).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

// Compares the characters exactly: "poisson" is found, "Poisson" is not.
std::optional<DemandKind> DemandKindNamed(std::string_view name) {
    for (const DemandKindInfo& info : kDemandKinds)
        if (name == info.name) return info.kind;
    return std::nullopt;
}

std::string DemandKindNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kDemandKinds); ++i) {
        if (i > 0) names += i + 1 == std::size(kDemandKinds) ? " or " : ", ";
        names += kDemandKinds[i].name;
    }
    return names;
}

// Divides by n, as the values are the whole distribution and not a sample of one: 2, 4 and 6 give
// mean 4 and sd the root of 8 / 3, about 1.63. A single fractional value clears whole for good.
Observations MakeObservations(std::vector<Real> values) {
    Observations observations;
    observations.values = std::move(values);
    const Real n = static_cast<Real>(observations.values.size());
    Real sum = 0;
    for (const Real x : observations.values) {
        sum = sum + x;
        if (x != std::floor(x)) observations.whole = false;
    }
    observations.mean = n > 0 ? sum / n : 0;
    Real squares = 0;
    for (const Real x : observations.values) {
        const Real d = x - observations.mean;
        squares = squares + d * d;
    }
    observations.sd = n > 0 ? std::sqrt(squares / n) : 0;
    return observations;
}

// For "demand\n5\n\n7" the first line sets column 0, the blank third line is skipped but counted,
// and the values are 5 and 7.
ObservationsReading ParseObservations(std::string_view text) {
    std::vector<Real> values;
    std::optional<std::size_t> column;  // in CSV: the column named "demand"
    bool first = true;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        if (Trimmed(line).empty()) continue;
        std::vector<std::string> cells = Cells(line);
        // Only the first line that is not blank can be a header. Several cells make it one even if
        // all are numbers, so "1,2" is refused for lacking the column.
        if (first) {
            first = false;
            // A first line that is no number is the header of CSV.
            if (cells.size() > 1 || !IsWholeNumber(cells.front())) {
                for (std::size_t c = 0; c < cells.size(); ++c)
                    if (cells[c] == "demand") column = c;
                if (!column) {
                    return {std::nullopt, LineText(lineNumber) +
                                              "the header names no column \"demand\" (it reads \"" +
                                              Trimmed(line) + "\")"};
                }
                continue;
            }
        }
        // Plain numbers have no column set and are read from cell 0.
        const std::size_t c = column.value_or(0);
        if (!column && cells.size() > 1) {
            return {std::nullopt, LineText(lineNumber) +
                                      "one number a line, or a header naming "
                                      "the column \"demand\", is expected"};
        }
        // The bounds test comes first because a short row may end before the demand column.
        if (c >= cells.size() || !IsWholeNumber(cells[c])) {
            return {std::nullopt, LineText(lineNumber) + "\"" + (c < cells.size() ? cells[c] : "") +
                                      "\" is not a number"};
        }
        const Real value = ReadNumber(cells[c]);
        // Infinity would pass the sign test below and spoil the sum and the mean.
        if (!std::isfinite(value)) {
            return {std::nullopt,
                    LineText(lineNumber) + "\"" + cells[c] + "\" is not a finite number"};
        }
        if (value < 0) {
            return {std::nullopt,
                    LineText(lineNumber) + "\"" + cells[c] + "\" is negative: demand is not"};
        }
        // Refuses the first value beyond the limit, before it is stored.
        if (values.size() == kMaxObservations) {
            return {std::nullopt, LineText(lineNumber) + "more than 10000000 observations"};
        }
        values.push_back(value);
    }
    if (values.empty()) return {std::nullopt, "there are no observations"};
    return {MakeObservations(std::move(values)), {}};
}

ObservationsReading ReadObservationsFile(const std::string& path) {
    // Binary mode leaves line endings as they are in the file; Trimmed drops the \r.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {std::nullopt,
                "Cannot open the demand file " + path + ": " + std::strerror(errno) + "."};
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return {std::nullopt, "Cannot read the demand file " + path + "."};
    // An empty file arrives here as an empty text and is refused for having no observations.
    ObservationsReading reading = ParseObservations(content.str());
    if (!reading.observations) reading.error = path + ": " + reading.error + ".";
    return reading;
}

}  // namespace quendar
