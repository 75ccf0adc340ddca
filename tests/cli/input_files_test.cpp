#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run_cli.h"

namespace {

const std::string kExample = QUENDAR_EXAMPLES "/design-time.json";

class InputFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/quendar-input-files-XXXXXX";
        folder_ = mkdtemp(path);
    }
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }
    // The example scenario with one text replaced.
    std::string Example(const std::string& name, const std::string& from,
                        const std::string& to) const {
        std::string text = ReadFile(kExample);
        text.replace(text.find(from), from.size(), to);
        return Write(name, text);
    }

    // Runs the program under a time limit, so that a read that waits fails instead of hanging;
    // the refusal is exit status 2, the message on stderr, nothing on stdout and nothing done.
    void ExpectRefused(const std::string& arguments, const std::string& message) const {
        const std::string kept = Write("kept.csv", "kept\n");
        const CliResult result =
            RunCommand("timeout 5 " + std::string(QUENDAR_CLI) + " " + arguments);
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.err;
        EXPECT_NE(result.err.find(message), std::string::npos) << arguments << ": " << result.err;
        EXPECT_EQ(result.out, "") << arguments;
        EXPECT_EQ(ReadFile(kept), "kept\n") << arguments;
    }

    std::string folder_;
};

// Input files are read from regular files only: a device, a pipe that no one writes to or a
// directory is refused at once by every reader, naming the file.
TEST_F(InputFiles, RefusesWhatIsNoRegularFileAtOnce) {
    ASSERT_EQ(mkfifo(Path("pipe.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder.jsonl"));
    const std::string output = " --output " + Path("kept.csv");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"experiment --scenario /dev/zero",
         "The scenario file /dev/zero is not a regular file (a device, a pipe or a socket)."},
        {"optimize --scenario " + Path("pipe.csv"),
         "The scenario file " + Path("pipe.csv") + " is not a regular file"},
        {"optimal --scenario " + Path("folder.jsonl"),
         "The scenario file " + Path("folder.jsonl") + " is a directory."},
        {"optimize --demand-file /dev/urandom", "The demand file /dev/urandom is not a regular"},
        {"experiment --demand-file " + Path("pipe.csv"),
         "The demand file " + Path("pipe.csv") + " is not a regular file"},
        {"sweep --demand-file " + Path("folder.jsonl") + output,
         "--demand-file: The demand file " + Path("folder.jsonl") + " is a directory."},
        {"sweep --scenarios " + Path("pipe.csv") + output,
         "--scenarios: " + Path("pipe.csv") + " is not a regular file"},
        {"sweep --scenarios " + Path("folder.jsonl") + output,
         "--scenarios: " + Path("folder.jsonl") + " is a directory"},
    };
    for (const auto& c : cases) ExpectRefused(c.arguments, c.message);
}

// Each reader stops at its bound: the size of a scenario file, the length of a line of scenarios
// or observations (the count of scenarios: tests/sweep).
TEST_F(InputFiles, RefusesWhatPassesItsBound) {
    const std::string huge = Write("huge.json", "");
    std::filesystem::resize_file(huge, 400 << 20);  // sparse: no disk used
    const std::string longLine(2 << 20, '1');
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"optimize --scenario " + huge,
         "The scenario file " + huge + " is larger than 321048576 bytes"},
        {"sweep --scenarios " + Write("long.csv", "mean\n" + longLine + "\n"),
         "--scenarios: " + Path("long.csv") + ":2: longer than 1048576 bytes"},
        {"optimize --demand-file " + Write("long.txt", "5\n" + longLine + "\n"),
         Path("long.txt") + ": line 2: longer than 1048576 bytes"},
    };
    for (const auto& c : cases) ExpectRefused(c.arguments, c.message);
}

// An empty file name is refused, not taken for the option left out.
TEST_F(InputFiles, RefusesAnEmptyFileName) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"experiment --scenario ''", "--scenario: the file name is empty"},
        {"optimize --demand-file ''", "--demand-file: the file name is empty"},
        {"sweep --scenarios ''", "--scenarios: the file name is empty"},
        {"sweep --output ''", "--output: the file name is empty"},
        {"sweep --demand-file ''", "--demand-file: the file name is empty"},
        {"sweep --sd 1,2 --plot ''", "--plot: the file name is empty"},
        {"optimal --policy-csv ''", "--policy-csv: the file name is empty"},
    };
    for (const auto& c : cases) ExpectRefused(c.arguments, c.message);
}

// A scenario's simulation length is the experiment's count of periods only as a whole number
// from 1 to 10000000, the rule of --periods; it is not rounded nor held to the range.
TEST_F(InputFiles, ScenarioLengthMustBeAWholeCountOfPeriods) {
    for (const char* length : {"-5", "2.5", "1e100", "0", "10000001"}) {
        const std::string path = Example("length.json", "\"simulationLength\": 200",
                                         std::string("\"simulationLength\": ") + length);
        ExpectRefused("experiment --scenario " + path,
                      std::string(path) + ": \"simulationLength\" must be a whole number from 1 " +
                          "to 10000000 for the experiment's periods (it reads ");
    }
    // A length the file gives in another way of writing a whole number is that number; --periods
    // given overrides the file's length.
    const CliResult written =
        RunCli("experiment --json --scenario " +
               Example("whole.json", "\"simulationLength\": 200", "\"simulationLength\": 2e1"));
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, RunCli("experiment --json --periods 20").out);
    const CliResult overridden =
        RunCli("experiment --json --periods 20 --scenario " +
               Example("fraction.json", "\"simulationLength\": 200", "\"simulationLength\": 2.5"));
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_EQ(overridden.out, written.out);
}

}  // namespace
