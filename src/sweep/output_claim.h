#pragma once

#include <string>
#include <string_view>

namespace quendar {

// One writer per output file: a sweep claims its output before it reads or changes it, and holds
// the claim until it ends. The claim is an exclusive lock (flock) on "<output>.part", the file
// the ordered rows are put in at the end before it takes the output's place; a second sweep on
// the same output finds the lock taken and is refused at once. The .part file exists only while
// a sweep runs: the claim removes it when the sweep ends without putting it in place.
class OutputClaim {
  public:
    // Throws SweepRefused ("--output") when another sweep holds the claim or "<output>.part"
    // cannot be made (a folder in the way, no permission).
    explicit OutputClaim(const std::string& output);
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;
    ~OutputClaim();

    // Puts the text in place of the output: written to "<output>.part", which then replaces the
    // output. Throws OutputFailed naming the output.
    void Replace(std::string_view text);

  private:
    std::string output_;
    std::string part_;
    int fd_ = -1;
};

}  // namespace quendar
