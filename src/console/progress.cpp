/*
 * Draws progress on standard error from a background thread. The working thread only stores a text
 * through Set; the drawing thread wakes about every quarter second and draws if something changed.
 * The mutex guards the text and the drawing state that both threads use. ProgressBar counts items
 * and makes the text for such a line. A line that is not shown starts no thread, and its methods
 * return at once.
 */
#include "console/progress.h"

#include <cstdio>
#include <utility>

namespace quendar::console {
namespace {

constexpr std::chrono::milliseconds kRedrawPause{250};

}  // namespace

ProgressLine::ProgressLine(bool shown, bool elapsed) : shown_(shown), elapsed_(elapsed) {
    if (shown_) thread_ = std::thread([this] { Redraw(); });
}

ProgressLine::~ProgressLine() {
    if (!shown_) return;
    {
        // The flag is set under the mutex, so the thread cannot miss it between its check and its
        // wait. Clear comes after the join, when nothing can draw the line again.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
    Clear();
}

bool ProgressLine::Due() const {
    if (!shown_) return false;
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::now() - lastSet_ >= kRedrawPause;
}

void ProgressLine::Set(std::string text) {
    if (!shown_) return;
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    changed_ = true;
    lastSet_ = std::chrono::steady_clock::now();
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::lock_guard lock(mutex_);
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
    // Dropping the pending change as well keeps the thread from bringing back the erased text;
    // `drawn_` being false stops the clock from doing so.
    changed_ = false;
    text_.clear();
}

void ProgressLine::Redraw() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        // The wait releases the mutex, which lets Set and Clear in. An early wake-up does no harm,
        // since Draw looks for a change itself.
        wake_.wait_for(lock, kRedrawPause);
        if (!ending_) Draw();
    }
}

void ProgressLine::Draw() {
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began_)
            .count();
    // The clock alone causes a redraw only when its second has moved on and a line is already on
    // the screen.
    const bool ticked = elapsed_ && drawn_ && seconds != drawnSeconds_;
    if (!changed_ && !ticked) return;
    std::string line = "\r\033[K" + text_;
    if (elapsed_) {
        char clock[32];
        std::snprintf(clock, sizeof clock, "  %lld:%02lld", seconds / 60, seconds % 60);
        line += clock;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    drawnSeconds_ = seconds;
    changed_ = false;
}

ProgressBar::ProgressBar(std::size_t total, std::size_t alreadyDone, bool shown, std::string unit)
    : total_(total), done_(alreadyDone), start_(alreadyDone), unit_(std::move(unit)), line_(shown) {
    line_.Set(Text());
}

void ProgressBar::Advance() {
    ++done_;
    // The count rises even when no text is made, so the next text is right. `done_` has no lock:
    // calls must not overlap.
    if (line_.Due()) line_.Set(Text());
}

std::string ProgressBar::Text() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    // Items done before this run took none of its time, so they count towards the bar but not the
    // rate.
    const std::size_t ran = done_ - start_;
    const double perMinute = seconds > 0 ? 60.0 * static_cast<double>(ran) / seconds : 0;
    constexpr int kWidth = 30;
    // The total must not be below `done_`, as the subtraction for the time left is unsigned. With
    // nothing to do the bar is full.
    const int filled = total_ == 0 ? kWidth : static_cast<int>(kWidth * done_ / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    std::string left = "--:--";
    if (ran > 0) {
        // 3 of 10 items in 150 seconds is 50 seconds each, so 7 more take 350 seconds: "0:05:50".
        const long long remaining = static_cast<long long>(seconds / static_cast<double>(ran) *
                                                           static_cast<double>(total_ - done_));
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", remaining / 3600,
                      remaining / 60 % 60, remaining % 60);
        left = text;
    }
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %zu/%zu%s%s  %.*f/min  left %s", bar.c_str(), done_,
                  total_, unit_.empty() ? "" : " ", unit_.c_str(), perMinute < 100 ? 1 : 0,
                  perMinute, left.c_str());
    return text;
}

}  // namespace quendar::console
