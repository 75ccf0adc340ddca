#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quendar::cli {

// Exit status when the output cannot be written (a full device, a closed pipe).
inline constexpr int kExitOutputFailed = 4;

// A write that failed; what() names what could not be written and why, as the message to give.
class OutputFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the whole text to the file descriptor, as many writes as it takes (a signal may cut one
// short). Throws OutputFailed, naming `what` ("standard output", a file's path), when one fails.
void WriteAll(int fd, std::string_view text, const std::string& what);

// Standard output written in whole rows: they gather in memory and go out in writes of whole
// rows only, so that output ended at any point ends with a whole row.
class RowOutput {
  public:
    void Add(std::string_view row);  // a whole row, its newline included
    void Flush();                    // writes the rows held

  private:
    std::string held_;
};

// A document that reaches standard output only when it is whole: it gathers in memory and, when
// it grows large, in an unnamed temporary file (in $TMPDIR, by default /tmp). Add throws
// OutputFailed when the temporary file cannot hold it.
class WholeDocument {
  public:
    WholeDocument() = default;
    ~WholeDocument();
    WholeDocument(const WholeDocument&) = delete;
    WholeDocument& operator=(const WholeDocument&) = delete;

    void Add(std::string_view text);
    // Writes the whole document to standard output.
    void Write();

  private:
    void Spill();

    std::string held_;
    int spill_ = -1;  // the temporary file, once the document outgrows memory
};

}  // namespace quendar::cli
