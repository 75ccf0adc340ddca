#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "sweep/output_claim.h"
#include "sweep/rows.h"
#include "sweep/scenarios.h"
#include "sweep/sweep.h"

namespace quendar {

// Where a sweep's rows go: a file, appended row by row with one write each and put in scenario
// order by Finish, or standard output, in scenario order as the rows become available. A write
// that fails throws OutputFailed (common/write_all.h).
class RowSink {
  public:
    // Opens the sweep's output (an empty path: standard output) and writes the header; a resumed
    // sweep keeps the file as it is up to its last line break and adds to it. Throws SweepRefused
    // when the output cannot be opened.
    RowSink(const std::string& path, const PreparedSweep& sweep);
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;
    ~RowSink();

    void Write(std::size_t number, const std::string& row);
    // Puts the file's rows, those kept and those run, in scenario order in place of the file;
    // on standard output writes what is held.
    void Finish();

  private:
    std::string path_;
    RowLayout layout_;
    std::shared_ptr<OutputClaim> claim_;
    int fd_ = -1;
    // A file's rows by number, every one; on standard output those waiting for the ones before.
    std::map<std::size_t, std::string> rows_;
    std::size_t nextNumber_ = 1;
};

}  // namespace quendar
