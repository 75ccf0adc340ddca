/*
 * Loops over partial writes until a text is out, and builds on that loop to replace a file by
 * renaming a finished neighbour over it.
 */
#include "common/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quendar {

void WriteAll(int fd, std::string_view text, const std::string& what) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and would repeat forever, so it counts as a failure and is
        // reported as EIO.
        if (n <= 0) {
            throw OutputFailed("Cannot write to " + what + ": " +
                               std::strerror(n < 0 ? errno : EIO));
        }
        done += static_cast<std::size_t>(n);
    }
}

void WriteFileWhole(const std::string& path, std::string_view text) {
    const std::string temporary = path + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw OutputFailed("Cannot write to " + path + ": " + std::strerror(errno));
    try {
        WriteAll(fd, text, path);
    } catch (const OutputFailed&) {
        ::close(fd);
        std::remove(temporary.c_str());
        throw;
    }
    // A close can report a write error that came late, so the rename runs only after it succeeds.
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept first because std::remove may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        throw OutputFailed("Cannot write to " + path + ": " + std::strerror(error));
    }
}

}  // namespace quendar
