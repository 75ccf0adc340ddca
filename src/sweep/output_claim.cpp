#include "sweep/output_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/write_all.h"
#include "sweep/scenarios.h"

namespace quendar {
namespace {

// Whether the path names the file open on fd (a claim whose file was removed or replaced under
// it holds nothing).
bool NamesOpenFile(const std::string& path, int fd) {
    struct stat named = {};
    struct stat open = {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

OutputClaim::OutputClaim(const std::string& output) : output_(output), part_(output + ".part") {
    // A sweep that ends removes its .part; one that starts at that moment may lock the file just
    // removed, and tries again on a new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd =
            ::open(part_.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) {
            throw SweepRefused("--output",
                               "cannot make " + part_ +
                                   ", the sweep's lock on its output: " + std::strerror(errno));
        }
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw SweepRefused("--output", part_ +
                                               " is in the way: the sweep locks its output there, "
                                               "and it is no regular file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                throw SweepRefused("--output", output_ + " is being written by another sweep");
            }
            throw SweepRefused("--output", "cannot lock " + part_ + ": " + std::strerror(error));
        }
        if (NamesOpenFile(part_, fd)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    throw SweepRefused("--output", output_ + " is being written by another sweep");
}

OutputClaim::~OutputClaim() {
    if (fd_ < 0) return;
    if (NamesOpenFile(part_, fd_)) ::unlink(part_.c_str());
    ::close(fd_);
}

void OutputClaim::Replace(std::string_view text) {
    std::string temporary = part_ + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw OutputFailed("Cannot write to " + output_ + ": " + std::strerror(errno));
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return OutputFailed("Cannot write to " + output_ + ": " + std::strerror(error));
    };
    try {
        WriteAll(fd, text, output_);
    } catch (const OutputFailed&) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // The permissions a file the sweep creates has, as open(2) gives them.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0644 & ~mask) != 0) {
        const int error = errno;
        ::close(fd);
        throw fail(error);
    }
    if (::close(fd) != 0) throw fail(errno);
    if (::rename(temporary.c_str(), output_.c_str()) != 0) throw fail(errno);
}

}  // namespace quendar
