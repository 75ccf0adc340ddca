#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quendar {

// A write that failed; what() names what could not be written and why, as the message to give.
class OutputFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the whole text to the file descriptor, as many writes as it takes (a signal may cut one
// short). Throws OutputFailed, naming `what` ("standard output", a file's path), when one fails.
void WriteAll(int fd, std::string_view text, const std::string& what);

// Writes the whole text to the file at `path`, which holds either its old content or the new one
// at any moment: the text goes to "<path>.part" first, which then replaces it. Throws
// OutputFailed, naming the path, when that fails.
void WriteFileWhole(const std::string& path, std::string_view text);

}  // namespace quendar
