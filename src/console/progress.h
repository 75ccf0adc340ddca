#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace quendar::console {

// One line on standard error that shows how far long work has come, when it is shown, as it is
// where standard error is a terminal (in a pipe it stays silent). A thread of its own redraws it
// in place a few times a second at most, whenever the work has set a new text and, with
// `elapsed`, as the time since the start goes on, so that the line shows life even while the
// work is in one long step.
class ProgressLine {
  public:
    explicit ProgressLine(bool shown, bool elapsed = false);
    ~ProgressLine();  // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether a text set now would be drawn before the next: a quarter of a second after the
    // last, so that the work need not make texts that no one would see.
    bool Due() const;
    void Set(std::string text);
    // Erases the line until the next text, so that something else can be written there.
    void Clear();

  private:
    void Redraw();  // the thread
    void Draw();    // with the mutex held

    const bool shown_;
    const bool elapsed_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string text_;
    bool changed_ = false;
    bool drawn_ = false;
    long long drawnSeconds_ = -1;
    std::chrono::steady_clock::time_point lastSet_{};
    bool ending_ = false;
    std::thread thread_;
};

// done / total, the rate and the time left on a progress line: "[####......] 3/10  1.2/min  left
// 0:05:50", with the unit of what is counted after the counts, if any.
class ProgressBar {
  public:
    ProgressBar(std::size_t total, std::size_t alreadyDone, bool shown, std::string unit = {});
    void Advance();
    void Clear() { line_.Clear(); }

  private:
    std::string Text() const;
    std::size_t total_;
    std::size_t done_;
    std::size_t start_;
    std::string unit_;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    ProgressLine line_;
};

}  // namespace quendar::console
