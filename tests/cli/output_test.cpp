#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"

namespace {

// A file in /tmp, removed at the end, open for the program to write to.
class TemporaryFile {
  public:
    TemporaryFile() {
        char path[] = "/tmp/quendar-output-test-XXXXXX";
        fd_ = mkostemp(path, O_CLOEXEC);
        path_ = path;
    }
    ~TemporaryFile() {
        close(fd_);
        std::remove(path_.c_str());
    }
    int fd() const { return fd_; }
    std::string Text() const { return ReadFile(path_); }

  private:
    int fd_ = -1;
    std::string path_;
};

std::string Joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
    return text;
}

// The program run with its standard output on `out`: its exit status and standard error.
struct Ended {
    int status = -1;
    std::string err;
};

// SIGPIPE as a shell leaves it, ending the process unless the program ignores it.
Ended RunWithOutput(const std::vector<std::string>& arguments, int out) {
    TemporaryFile err;
    const pid_t pid = SpawnCli(arguments, out, err.fd());
    return {AwaitStatus(pid), err.Text()};
}

// Whether the text is one whole JSON value: brackets balanced outside strings, closed only at
// the end, and a newline after it.
bool IsWholeJson(const std::string& text) {
    if (text.size() < 3 || text.front() != '{' || text.substr(text.size() - 2) != "}\n")
        return false;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0 && i + 2 != text.size()) return false;
        }
    }
    return depth == 0 && !inString;
}

// Whether the text is whole lines, each with as many cells as the first.
bool IsWholeRows(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const auto cells = std::count(line.begin(), line.end(), ',');
    while (std::getline(in, line)) {
        if (std::count(line.begin(), line.end(), ',') != cells) return false;
    }
    return true;
}

const char* const kFull = "Cannot write to standard output: No space left on device";
const char* const kBroken = "Cannot write to standard output: Broken pipe";

// Output that cannot be written ends the command with a message and status 4, in every output
// mode: a full device, and a pipe whose reader has gone (the program ignores SIGPIPE, as
// `quendar-cli optimize | head -c 10` would otherwise end by the signal, silently).
TEST(OutputFailure, EndsWithAMessageAndStatusFour) {
    const struct {
        std::vector<std::string> arguments;
        bool brokenPipe;
    } table[] = {
        {{"experiment", "--periods", "5"}, false},
        {{"experiment", "--periods", "5", "--json"}, false},
        {{"experiment", "--periods", "5", "--csv"}, false},
        {{"optimize"}, false},
        {{"optimize", "--json"}, false},
        {{"optimize", "--search-csv"}, false},
        {{"experiment", "--periods", "5"}, true},
        {{"experiment", "--periods", "5", "--json"}, true},
        {{"experiment", "--periods", "5", "--csv"}, true},
        {{"optimize"}, true},
        {{"optimize", "--json"}, true},
        {{"optimize", "--search-csv"}, true},
        {{"optimal", "--no-heuristics", "--demand", "poisson", "--mean", "5", "--lead-time", "2"},
         true},
        {{"optimal", "--no-heuristics", "--demand", "poisson", "--mean", "5", "--lead-time", "2",
          "--json"},
         true},
        {{"sweep", "--lead-time", "1"}, true},
    };
    for (const auto& c : table) {
        int out = -1;
        if (c.brokenPipe) {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            close(ends[0]);
            out = ends[1];
        } else {
            out = open("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(out, 0);
        }
        const Ended run = RunWithOutput(c.arguments, out);
        close(out);
        const std::string what = Joined(c.arguments) + (c.brokenPipe ? " | (closed)" : " > full");
        EXPECT_EQ(run.status, 4) << what;
        EXPECT_NE(run.err.find(c.brokenPipe ? kBroken : kFull), std::string::npos)
            << what << ": " << run.err;
    }
}

// Whether the process has handlers for SIGINT and SIGTERM, from its status in /proc.
bool CatchesStopSignals(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    const unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    return (caught & wanted) == wanted;
}

enum class Out { Nothing, WholeRows };

// Whether the process has the file open, from its descriptors in /proc.
bool HasOpen(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[4096];
        const ssize_t n = readlink((folder + std::to_string(fd)).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) return true;
    }
    return false;
}

// Ctrl+C or SIGTERM in the middle of long work, or while a long scenario list is still being
// read: a message, 128 + the signal's number, and on standard output nothing or whole rows, those
// written before the stop.
TEST(Interruption, StopsCleanlyWithTheSignalsStatus) {
    const std::string scenarios =
        "/tmp/quendar-output-test-scenarios-" + std::to_string(getpid()) + ".csv";
    {
        std::ofstream list(scenarios);
        list << "mean,leadTime\n";
        for (int row = 0; row < 400000; ++row) list << 100 + row % 100 << ",1\n";
    }
    const struct {
        std::vector<std::string> arguments;
        int signal;
        Out out;
        const char* message;
        std::string reading = {};  // a file the signal comes while the program has it open
    } table[] = {
        {{"experiment", "--periods", "10000000", "--csv"},
         SIGINT,
         Out::WholeRows,
         "Stopped by SIGINT after "},
        {{"experiment", "--periods", "10000000", "--json"},
         SIGTERM,
         Out::Nothing,
         "Stopped by SIGTERM after "},
        {{"optimize", "--lead-time", "1200", "--json"},
         SIGINT,
         Out::Nothing,
         "Stopped by SIGINT during the "},
        {{"optimize", "--lead-time", "1200"},
         SIGTERM,
         Out::WholeRows,
         "Stopped by SIGTERM during "},
        {{"sweep", "--scenarios", scenarios},
         SIGINT,
         Out::WholeRows,
         "Stopped by SIGINT; the finished rows are kept",
         scenarios},
    };
    for (const auto& c : table) {
        const std::string what = Joined(c.arguments);
        TemporaryFile out;
        TemporaryFile err;
        const pid_t pid = SpawnCli(c.arguments, out.fd(), err.fd());
        // The signal is sent once the handlers are there and, for the rows, some have been
        // written; or while the program reads the file (with no rows yet, should it be done).
        const auto ready = [&] {
            const std::string text = out.Text();
            if (!c.reading.empty())
                return HasOpen(pid, c.reading) || std::count(text.begin(), text.end(), '\n') >= 2;
            if (!CatchesStopSignals(pid)) return false;
            return c.out == Out::Nothing || std::count(text.begin(), text.end(), '\n') >= 1;
        };
        bool ended = false;
        while (!ready() && !ended) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(ended) << what << " ended before the signal";
        kill(pid, c.signal);
        // Only a safeguard: the program stops within a moment.
        int status = -1;
        for (int waited = 0; waited < 600'000 && status < 0; waited += 10) {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (status < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(status, 128 + c.signal) << what;
        EXPECT_NE(err.Text().find(c.message), std::string::npos) << what << ": " << err.Text();
        const std::string text = out.Text();
        if (c.out == Out::Nothing) {
            EXPECT_EQ(text, "") << what;
        } else {
            EXPECT_TRUE(IsWholeRows(text))
                << what << ": ..." << text.substr(text.size() > 200 ? text.size() - 200 : 0);
        }
    }
    std::remove(scenarios.c_str());
}

// A JSON document too large to hold in memory waits whole in a temporary file; where none can be
// made, nothing is written.
TEST(WholeDocument, OutgrowsMemoryIntoATemporaryFile) {
    const CliResult large = RunCli("experiment --periods 40000 --json");
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_TRUE(IsWholeJson(large.out));
    std::size_t periods = 0;
    for (std::size_t at = 0; (at = large.out.find("{\"period\": ", at)) != std::string::npos; ++at)
        ++periods;
    EXPECT_EQ(periods, 40000u);

    const CliResult nowhere =
        RunCommand("TMPDIR=/nonexistent " QUENDAR_CLI " experiment --periods 40000 --json");
    EXPECT_EQ(nowhere.status, 4);
    EXPECT_EQ(nowhere.out, "");
    EXPECT_NE(nowhere.err.find("Cannot make a temporary file in /nonexistent"), std::string::npos)
        << nowhere.err;
}

}  // namespace
