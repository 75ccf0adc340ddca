#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <string>

namespace quendar::console {

// While it lives, Ctrl+C (SIGINT) and SIGTERM only set a flag, from their handler, which is all a
// handler may safely do; the work polls the flag, stops cleanly and the command ends with a
// message and StoppedStatus(). One at a time: the flag is the process's.
class StopOnSignals {
  public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    const std::atomic<bool>& Flag() const;
    bool Requested() const { return Flag().load(); }
    // Sets the flag for a reason of the program's own, such as output that cannot be written.
    void Request();

    // 128 + the number of the signal that set the flag, the status a shell gives a process the
    // signal ended: 130 for SIGINT, 143 for SIGTERM.
    int StoppedStatus() const;
    // "Stopped by SIGINT" or "Stopped by SIGTERM", the start of the message.
    std::string Stopped() const;

  private:
    std::array<struct sigaction, 2> previous_{};  // of SIGINT and SIGTERM, restored at the end
};

}  // namespace quendar::console
