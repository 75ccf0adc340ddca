/*
 * Translates between demand kinds and their names and turns observed demands into values with
 * their mean and standard deviation. The text reader and the file reader both pass their lines, in
 * order, to one ObservationsParser, which settles the format at the first line that is not blank
 * and stops the reading at the first refusal. Finish comes once, after the last line, and hands
 * the collected values to MakeObservations.
 */
#include "model/demand_choice.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/number_text.h"
#include "model/input_fields.h"

namespace quendar {
namespace {

// Stripping \r lets lines that end in \r\n pass. One pair of quotes goes after the outer blanks,
// so blanks inside the quotes stay; the size test keeps a lone quote from counting as a pair.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    std::string cell(text.substr(first, last - first + 1));
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = cell.substr(1, cell.size() - 2);
    return cell;
}

// Gives at least one cell, which makes cells.front() valid for the caller. An empty cell is kept:
// "5," gives "5" and "".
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

std::optional<DemandKind> DemandKindNamed(std::string_view name) {
    for (const DemandKindInfo& info : kDemandKinds)
        if (name == info.name) return info.kind;
    return std::nullopt;
}

std::string DemandKindNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(kDemandKinds); ++i) {
        // With four names, the second and third follow a comma and the fourth follows " or ".
        if (i > 0) names += i + 1 == std::size(kDemandKinds) ? " or " : ", ";
        names += kDemandKinds[i].name;
    }
    return names;
}

// Takes two passes because the deviations need the finished mean. For 1 and 3 the mean is 2, the
// squares sum to 2 and sd is the root of 2 / 2, which is 1. No values give 0 for both, avoiding a
// division by zero.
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

namespace {

// Reads observations a line at a time: the text's lines, or a file's as they are read.
class ObservationsParser {
  public:
    // The message why the line is refused, or nothing.
    std::optional<std::string> Line(const std::string& line) {
        // Blank lines count too, so that a message gives the line's place in the input.
        ++lineNumber_;
        if (Trimmed(line).empty()) return std::nullopt;
        std::vector<std::string> cells = Cells(line);
        if (first_) {
            first_ = false;
            // A first line that is no number is the header of CSV.
            if (cells.size() > 1 || !IsWholeNumber(cells.front())) {
                // The match is exact, case included, and the last of several columns named
                // "demand" wins. A lone number skips this branch and is read below as the first
                // value.
                for (std::size_t c = 0; c < cells.size(); ++c)
                    if (cells[c] == "demand") column_ = c;
                if (!column_) {
                    return LineText(lineNumber_) +
                           "the header names no column \"demand\" (it reads \"" + Trimmed(line) +
                           "\")";
                }
                return std::nullopt;
            }
        }
        const std::size_t c = column_.value_or(0);
        // Without a header there is only one column, so "5,3" is refused rather than read as 5.
        if (!column_ && cells.size() > 1) {
            return LineText(lineNumber_) +
                   "one number a line, or a header naming the column \"demand\", is expected";
        }
        // A row may have fewer cells than the header; testing c first keeps cells[c] in range, and
        // the message then quotes an empty text.
        if (c >= cells.size() || !IsWholeNumber(cells[c])) {
            return LineText(lineNumber_) + "\"" + (c < cells.size() ? cells[c] : "") +
                   "\" is not a number";
        }
        const Real value = ReadNumber(cells[c]);
        // Must come before the sign test, which a NaN would pass because it compares false with 0.
        if (!std::isfinite(value))
            return LineText(lineNumber_) + "\"" + cells[c] + "\" is not a finite number";
        if (value < 0)
            return LineText(lineNumber_) + "\"" + cells[c] + "\" is negative: demand is not";
        // Tested before the push, so exactly kMaxObservations values are accepted. The message
        // spells the limit out and must change with the constant.
        if (values_.size() == kMaxObservations)
            return LineText(lineNumber_) + "more than 10000000 observations";
        values_.push_back(value);
        return std::nullopt;
    }

    std::size_t LineNumber() const { return lineNumber_; }

    // Moves the values out, so the parser is spent afterwards. A header with no rows below it ends
    // here as having no observations.
    ObservationsReading Finish() {
        if (values_.empty()) return {std::nullopt, "there are no observations"};
        return {MakeObservations(std::move(values_)), {}};
    }

  private:
    std::vector<Real> values_;
    std::optional<std::size_t> column_;  // in CSV: the column named "demand"
    bool first_ = true;
    std::size_t lineNumber_ = 0;
};

}  // namespace

ObservationsReading ParseObservations(std::string_view text) {
    ObservationsParser parser;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // A closing line break leaves start at the text's size and adds no empty line.
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (auto refusal = parser.Line(line)) return {std::nullopt, *refusal};
    }
    return parser.Finish();
}

ObservationsReading ReadObservationsFile(const std::string& path) {
    InputFile file(path);
    if (!file.IsOpen()) return {std::nullopt, file.Refusal("demand file", path)};
    ObservationsParser parser;
    std::string line;
    while (true) {
        const InputFile::Status status = file.NextLine(line, kMaxObservationLineBytes);
        if (status == InputFile::Status::End) break;
        if (status == InputFile::Status::Failed) {
            return {std::nullopt,
                    "Cannot read the demand file " + path + ": " + file.ReadError() + "."};
        }
        if (status == InputFile::Status::TooLong) {
            // The overlong line never reached the parser, whose count is therefore one behind.
            return {std::nullopt, path + ": line " + std::to_string(parser.LineNumber() + 1) +
                                      ": longer than " + std::to_string(kMaxObservationLineBytes) +
                                      " bytes, the longest line of observations."};
        }
        if (auto refusal = parser.Line(line)) return {std::nullopt, path + ": " + *refusal + "."};
    }
    ObservationsReading reading = parser.Finish();
    // The parser's messages carry neither path nor full stop, so both are added here.
    if (!reading.observations) reading.error = path + ": " + reading.error + ".";
    return reading;
}

}  // namespace quendar
