/*
 * Sends text to standard output in two ways. RowOutput gathers rows and writes them in chunks as
 * it goes; WholeDocument holds everything back until Write, moving what it has gathered to a
 * temporary file each time it grows large. Both end in WriteAll, whose OutputFailed passes to the
 * caller.
 */
#include "console/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quendar::console {
namespace {

// Rows are written once this much has gathered, a document goes to its temporary file beyond it.
constexpr std::size_t kRowChunk = std::size_t{1} << 16;
// 16 MiB: a 40 MiB document added in small pieces spills twice and keeps about 8 MiB in memory.
constexpr std::size_t kDocumentInMemory = std::size_t{1} << 24;

const std::string kStandardOutput = "standard output";

}  // namespace

void WriteToStandardOutput(std::string_view text) {
    WriteAll(STDOUT_FILENO, text, kStandardOutput);
}

void RowOutput::Add(std::string_view row) {
    held_ += row;
    // Checked after the whole row is appended, so a chunk may exceed the limit but never splits a
    // row.
    if (held_.size() >= kRowChunk) Flush();
}

// Must be called after the last row, since no destructor writes what is still held.
void RowOutput::Flush() {
    if (held_.empty()) return;
    WriteAll(STDOUT_FILENO, held_, kStandardOutput);
    held_.clear();
}

WholeDocument::~WholeDocument() {
    // The file lost its name when it was made, so closing it also frees its space.
    if (spill_ >= 0) ::close(spill_);
}

void WholeDocument::Add(std::string_view text) {
    held_ += text;
    if (held_.size() >= kDocumentInMemory) Spill();
}

void WholeDocument::Spill() {
    if (spill_ < 0) {
        const char* variable = std::getenv("TMPDIR");
        const std::string folder = variable && *variable ? variable : "/tmp";
        // mkostemp replaces the X's in place, so the path must be a writable string.
        std::string path = folder + "/quendar-XXXXXX";
        spill_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (spill_ < 0) {
            throw OutputFailed("Cannot make a temporary file in " + folder +
                               " to hold the output: " + std::strerror(errno));
        }
        ::unlink(path.c_str());
    }
    try {
        WriteAll(spill_, held_, "the temporary file that holds the output");
    } catch (const OutputFailed&) {
        ::close(spill_);
        // Keeps the destructor from closing the same descriptor number again, which may by then
        // belong to another file.
        spill_ = -1;
        throw;
    }
    held_.clear();
}

void WholeDocument::Write() {
    if (spill_ >= 0) {
        const auto readFailed = [] {
            return OutputFailed("Cannot read back the temporary file that holds the output: " +
                                std::string(std::strerror(errno)));
        };
        // Spilling left the offset at the end of the file; reading starts from the front.
        if (::lseek(spill_, 0, SEEK_SET) != 0) throw readFailed();
        std::vector<char> buffer(std::size_t{1} << 20);
        while (true) {
            const ssize_t n = ::read(spill_, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw readFailed();
            if (n == 0) break;
            WriteAll(STDOUT_FILENO, std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                     kStandardOutput);
        }
    }
    // What is still held was added after the last spill, so it comes last; a document that never
    // spilled is written here alone.
    WriteAll(STDOUT_FILENO, held_, kStandardOutput);
}

}  // namespace quendar::console
