#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct RefusedCase {
    const char* arguments;
    const char* message;
};

// A count that is not a number, out of its range, or more replications than the generator's
// cycle holds for the inputs is refused before any work, with exit status 2.
TEST(OptimizeChecks, RefuseBadCountsBeforeAnyWork) {
    const RefusedCase table[] = {
        {"--grid 1", "Grid intervals must be a whole number from 2 to 1000 (it reads 1)."},
        {"--grid 4.5", "Grid intervals must be a whole number from 2 to 1000 (it reads 4.5)."},
        {"--grid ten", "--grid"},
        {"--replications 1", "Replications must be a whole number from 2 to 1000 (it reads 1)."},
        {"--replications 400", "Replications must be at most 327 for these inputs (it reads 400)"},
        {"--sd 4 --replications 2", "Replications are not possible for these inputs"},
        {"--replications 2 --search-csv", "--search-csv"},
        {"--sd -1 --grid 1", "s(D) must not be negative"},
    };
    for (const RefusedCase& c : table) {
        const CliResult result = RunCli(std::string("optimize ") + c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << c.arguments << ": " << result.err;
        EXPECT_EQ(result.out.find("BS  "), std::string::npos) << c.arguments;
    }
}

// The grid and the replications follow the optimization's own output, which they leave as it
// was: compactly in the plain output, as members of the JSON object, as rows of the CSV.
TEST(OptimizeChecks, ShowTheGridAndTheReplications) {
    const CliResult alone = RunCli("optimize --lead-time 1");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const CliResult plain = RunCli("optimize --lead-time 1 --grid 4 --replications 2");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out.substr(0, alone.out.size()), alone.out);
    const std::string after = plain.out.substr(alone.out.size());
    EXPECT_NE(after.find("\nCost grid of 5 points from the lowest to the highest evaluated point "
                         "of each search:\nBS      S "),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("\nFOQ     Q "), std::string::npos) << after;
    EXPECT_NE(after.find("; within 1 %: S "), std::string::npos) << after;
    EXPECT_NE(after.find("\nOut-of-sample check on 2 further demand sequences"), std::string::npos)
        << after;
    EXPECT_NE(after.find("\nFP3     P3 target "), std::string::npos) << after;
    EXPECT_EQ(Count(after, " in the optimization), inventory "), 3u) << after;
    EXPECT_EQ(Count(after, " per period"), 3u) << after;

    const CliResult json = RunCli("optimize --lead-time 1 --grid 4 --replications 2 --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"grid\": {\"intervals\": 4, "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"replications\": {\"count\": 2, "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"mostDrawsPerRun\": {\"choice\": 102000, \"phase\": 102000}"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(Count(json.out, "\"pointsAre\": \"parameter, cost\""), 4u);  // searches and grids
    EXPECT_EQ(Count(json.out, "\"optimizationCosts\": "), 3u);
    EXPECT_EQ(Count(json.out, "{\"costs\": "), 6u);  // two runs of each policy
    const CliResult noChecks = RunCli("optimize --lead-time 1 --json");
    ASSERT_EQ(noChecks.status, 0);
    EXPECT_EQ(noChecks.out.find("\"grid\""), std::string::npos);
    EXPECT_EQ(noChecks.out.find("\"replications\""), std::string::npos);
    // The optimization's own members come first and stay as they were.
    const std::size_t end = noChecks.out.rfind("\n}");
    EXPECT_EQ(json.out.substr(0, end), noChecks.out.substr(0, end));

    const CliResult csv = RunCli("optimize --lead-time 1 --grid 4 --search-csv");
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(Count(csv.out, ",grid cost\n"), 10u) << csv.out;
    EXPECT_NE(csv.out.find("\nBS,"), std::string::npos);
    const CliResult searchOnly = RunCli("optimize --lead-time 1 --search-csv");
    EXPECT_EQ(csv.out.substr(0, searchOnly.out.size()), searchOnly.out);
}

// Ctrl+C during the out-of-sample check stops it within a moment: exit status 130, a message
// that names the work, and on standard output the lines of the work finished, the optimization's.
TEST(OptimizeChecks, StopOnCtrlCDuringTheReplications) {
    char outPath[] = "/tmp/quendar-checks-out-XXXXXX";
    char errPath[] = "/tmp/quendar-checks-err-XXXXXX";
    const int out = mkstemp(outPath);
    const int err = mkstemp(errPath);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    const pid_t pid = SpawnCli({"optimize", "--lead-time", "1", "--replications", "300"}, out, err);
    // The plain output's last line before the check; the check starts right after it.
    const std::string last = "Within 1 % of the least cost";
    bool ended = false;
    while (ReadFile(outPath).find(last) == std::string::npos && !ended) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(ended) << ReadFile(errPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    EXPECT_EQ(AwaitStatus(pid), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
    const std::string text = ReadFile(outPath);
    EXPECT_EQ(ReadFile(errPath),
              "Stopped by SIGINT during the out-of-sample check; the lines written are those of "
              "the work finished.\n");
    EXPECT_EQ(text.substr(text.rfind(last)).find('\n'), text.size() - text.rfind(last) - 1);
    EXPECT_EQ(text.find("Out-of-sample"), std::string::npos) << text;
    close(out);
    close(err);
    std::remove(outPath);
    std::remove(errPath);
}

}  // namespace
