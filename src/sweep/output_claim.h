#pragma once

#include <string>
#include <string_view>

namespace quendar {

// One writer per output file: a sweep claims its output before it reads or changes it, and holds
// the claim until it ends. The claim is an exclusive lock (flock) on "<output>.part", which
// exists while the sweep runs and goes when it ends; a second sweep on the same output finds the
// lock taken and is refused at once.
class OutputClaim {
  public:
    // Throws SweepRefused ("--output") when another sweep holds the claim or "<output>.part"
    // cannot be made (a folder in the way, no permission).
    explicit OutputClaim(const std::string& output);
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;
    ~OutputClaim();

    // Puts the text in place of the output: written to a new file beside it ("<output>.part.",
    // six characters), which then replaces the output, so that the output holds either its old
    // text or the new one at any moment. Throws OutputFailed naming the output, the new file
    // removed.
    void Replace(std::string_view text);

  private:
    std::string output_;
    std::string part_;
    int fd_ = -1;
};

}  // namespace quendar
