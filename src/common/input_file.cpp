#include "common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendar {
namespace {

constexpr std::size_t kChunk = 1 << 16;

}  // namespace

InputFile::InputFile(const std::string& path) {
    if (path.empty()) {
        problem_ = "has no name";
        return;
    }
    // Without O_NONBLOCK, opening a pipe that no one writes to would wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        problem_ = std::strerror(errno);
        openFailed_ = true;
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        problem_ = std::strerror(errno);
        openFailed_ = true;
    } else if (S_ISDIR(status.st_mode)) {
        problem_ = "is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        problem_ = "is not a regular file (a device, a pipe or a socket)";
    } else {
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        return;
    }
    ::close(fd_);
    fd_ = -1;
}

std::string InputFile::Refusal(const std::string& what, const std::string& path) const {
    if (path.empty()) return "The " + what + " " + problem_ + ".";
    if (openFailed_) return "Cannot open the " + what + " " + path + ": " + problem_ + ".";
    return "The " + what + " " + path + " " + problem_ + ".";
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Fill() {
    if (ended_ || fd_ < 0) return false;
    buffer_.erase(0, position_);
    position_ = 0;
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kChunk);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + held, kChunk);
    } while (n < 0 && errno == EINTR);
    if (n < 0) readError_ = std::strerror(errno);
    buffer_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n <= 0) ended_ = true;
    return n > 0;
}

InputFile::Status InputFile::ReadAll(std::string& text, std::size_t maxBytes) {
    if (fd_ < 0) return Status::Failed;
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && static_cast<unsigned long long>(status.st_size) > maxBytes)
        return Status::TooLong;
    while (buffer_.size() - position_ <= maxBytes && Fill()) {
    }
    if (!readError_.empty()) return Status::Failed;
    if (buffer_.size() - position_ > maxBytes) return Status::TooLong;
    text = buffer_.substr(position_);
    position_ = buffer_.size();
    return Status::Read;
}

InputFile::Status InputFile::NextLine(std::string& line, std::size_t maxLength) {
    if (fd_ < 0) return Status::Failed;
    std::size_t searched = position_;
    while (true) {
        const std::size_t end = buffer_.find('\n', searched);
        const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
        // A carriage return before the break is dropped with it.
        const std::size_t length =
            stop - position_ -
            (end != std::string::npos && stop > position_ && buffer_[stop - 1] == '\r' ? 1 : 0);
        if (length > maxLength) return Status::TooLong;
        if (end != std::string::npos) {
            line.assign(buffer_, position_, length);
            position_ = end + 1;
            return Status::Read;
        }
        // Fill moves the unread text to the start of the buffer.
        searched = buffer_.size() - position_;
        if (!Fill()) {
            if (!readError_.empty()) return Status::Failed;
            if (position_ == buffer_.size()) return Status::End;
            line.assign(buffer_, position_, buffer_.size() - position_);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            position_ = buffer_.size();
            return Status::Read;
        }
    }
}

}  // namespace quendar
