/*
 * Writes a sweep's rows either to a file, in the order they finish, or to standard output, in
 * scenario order. For a file, rows_ gathers the full set that Finish needs to rewrite it sorted;
 * for standard output it is only a waiting room.
 */
#include "sweep/row_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/write_all.h"
#include "sweep/rows.h"

namespace quendar {

RowSink::RowSink(const std::string& path, const PreparedSweep& sweep)
    : path_(path), layout_(sweep.layout) {
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        if (layout_.format == RowFormat::Csv) WriteAll(fd_, CsvHeader(layout_), "standard output");
        return;
    }
    // The claim has to be held before the open below, since O_TRUNC would empty a file that
    // another sweep is writing.
    claim_ = sweep.claim ? sweep.claim : std::make_shared<OutputClaim>(path_);
    const bool keep = sweep.resume && sweep.resumedLength > 0;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (keep ? 0 : O_TRUNC),
                 0644);
    if (fd_ < 0) throw SweepRefused("--output", path_ + ": " + std::strerror(errno));
    rows_ = sweep.finished;
    if (keep) {
        // A line a killed sweep left without its line break goes; its scenario runs again.
        struct stat info = {};
        if (::fstat(fd_, &info) != 0 ||
            (static_cast<std::size_t>(info.st_size) != sweep.resumedLength &&
             ::ftruncate(fd_, static_cast<off_t>(sweep.resumedLength)) != 0)) {
            throw SweepRefused("--output", path_ + ": " + std::strerror(errno));
        }
        return;
    }
    if (layout_.format == RowFormat::Csv) WriteAll(fd_, CsvHeader(layout_), path_);
}

RowSink::~RowSink() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
}

void RowSink::Write(std::size_t number, const std::string& row) {
    if (fd_ != STDOUT_FILENO) {
        WriteAll(fd_, row, path_);
        rows_[number] = row;
        return;
    }
    rows_[number] = row;
    // If row 2 comes first it waits; row 1 then releases both and nextNumber_ becomes 3.
    while (!rows_.empty() && rows_.begin()->first == nextNumber_) {
        WriteAll(fd_, rows_.begin()->second, "standard output");
        rows_.erase(rows_.begin());
        ++nextNumber_;
    }
}

void RowSink::Finish() {
    if (fd_ == STDOUT_FILENO) {
        // Rows can still wait here behind a number that never came, such as a stopped scenario.
        for (const auto& [number, row] : rows_) WriteAll(fd_, row, "standard output");
        rows_.clear();
        return;
    }
    std::string text = layout_.format == RowFormat::Csv ? CsvHeader(layout_) : "";
    for (const auto& [number, row] : rows_) text += row;
    // Replace renames a new file over the path while fd_ stays open on the old one, so no Write
    // may follow.
    claim_->Replace(text);
}

}  // namespace quendar
