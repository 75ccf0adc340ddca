#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "sweep/rows.h"
#include "sweep/scenarios.h"

namespace quendar {

// Where a sweep's rows go: a file, appended row by row with one write each and put in scenario
// order by Finish, or standard output, in scenario order as the rows become available. A write
// that fails throws OutputFailed (common/write_all.h).
class RowSink {
  public:
    // Opens the output (an empty path: standard output) and writes the header; a resumed sweep
    // keeps the file's whole lines instead. Throws SweepRefused when the output cannot be opened.
    RowSink(const std::string& path, const RowLayout& layout, bool resume);
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;
    ~RowSink();

    void Write(std::size_t number, const std::string& row);
    // Rewrites the file with its rows in scenario order; on standard output writes what is held.
    void Finish();

  private:
    std::string path_;
    RowLayout layout_;
    RowFormat format_;
    int fd_ = -1;
    std::map<std::size_t, std::string> held_;  // stdout: rows waiting for those before them
    std::size_t nextNumber_ = 1;
};

}  // namespace quendar
