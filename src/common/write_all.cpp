#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendar {

void WriteAll(int fd, std::string_view text, const std::string& what) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            throw OutputFailed("Cannot write to " + what + ": " +
                               std::strerror(n < 0 ? errno : EIO));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace quendar
