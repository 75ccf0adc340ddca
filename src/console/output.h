#pragma once

#include <string>
#include <string_view>

#include "common/write_all.h"

namespace quendar::console {

// Exit status of a refused input or a bad command line.
inline constexpr int kExitRefused = 2;
// Exit status of a floating-point fault during the work.
inline constexpr int kExitFault = 3;
// Exit status when the output cannot be written (a full device, a closed pipe).
inline constexpr int kExitOutputFailed = 4;

// Whole text to standard output; throws OutputFailed.
void WriteToStandardOutput(std::string_view text);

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

}  // namespace quendar::console
