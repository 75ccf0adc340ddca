#include "sweep/row_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/write_all.h"
#include "sweep/rows.h"

namespace quendar {

RowSink::RowSink(const std::string& path, const RowLayout& layout, bool resume)
    : path_(path), layout_(layout), format_(layout.format) {
    if (path_.empty()) {
        fd_ = STDOUT_FILENO;
        if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(layout_), "standard output");
        return;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (resume ? 0 : O_TRUNC),
                 0644);
    if (fd_ < 0) {
        throw SweepRefused("--output", path_ + ": " + std::strerror(errno));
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
            throw SweepRefused("--output", path_ + ": " + std::strerror(errno));
        }
        if (whole > 0) return;
    }
    if (format_ == RowFormat::Csv) WriteAll(fd_, CsvHeader(layout_), path_);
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
    if (fd < 0) throw SweepRefused("--output", temporary + ": " + std::strerror(errno));
    std::string text = header;
    for (const auto& [number, row] : rows) text += row;
    WriteAll(fd, text, temporary);
    ::close(fd);
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        throw SweepRefused("--output", path_ + ": " + std::strerror(errno));
    }
}

}  // namespace quendar
