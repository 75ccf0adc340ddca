#pragma once

#include <cstddef>
#include <string>

namespace quendar {

// A file the system reads its inputs from: a scenario, a list of scenarios, observed demand. Only
// a regular file is read. A pipe, a device such as /dev/zero or a directory is refused as soon as
// it is opened (a pipe without a writer does not hold the reader up), and every read stops at a
// bound, so that no input makes the reader wait or fill the memory.
class InputFile {
  public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Why the file cannot be read, as a message continues the path: "is a directory", "is not a
    // regular file (a device, a pipe or a socket)", "has no name" or the system's reason ("No such
    // file or directory"); empty when it is open.
    const std::string& Problem() const { return problem_; }
    bool IsOpen() const { return problem_.empty(); }
    // The system would not open it: Problem() is its reason.
    bool OpenFailed() const { return openFailed_; }
    // The message why it cannot be read, `what` ("scenario file") naming it: "Cannot open the
    // scenario file a.json: No such file or directory.", "The scenario file a.json is a
    // directory.", "The scenario file has no name."
    std::string Refusal(const std::string& what, const std::string& path) const;

    enum class Status { Read, End, TooLong, Failed };

    // The whole file into `text` when it has at most `maxBytes` bytes; TooLong as soon as the
    // reading passes them, whatever the size the file claims.
    Status ReadAll(std::string& text, std::size_t maxBytes);

    // The next line into `line`, without its line break (nor a carriage return before it); the
    // last line may lack its break. End after the last line; TooLong for a line of more than
    // `maxLength` bytes, found out once that many are read.
    Status NextLine(std::string& line, std::size_t maxLength);

    // The reason of the last Failed read.
    const std::string& ReadError() const { return readError_; }

  private:
    // Refills the buffer; false at the end of the file or on an error (readError_ set).
    bool Fill();

    int fd_ = -1;
    std::string problem_;
    bool openFailed_ = false;
    std::string readError_;
    std::string buffer_;
    std::size_t position_ = 0;  // in buffer_
    bool ended_ = false;
};

}  // namespace quendar
