/*
 * Runs the command-line program as a separate process and checks its sweep command from the
 * outside, through exit status, printed text and written files. Expected figures are not stored
 * here as tables: a sweep's rows are compared with what the single-scenario commands or another
 * sweep print for the same inputs. Small text helpers cut lines, JSON objects and values out of
 * that output, so comparisons are made on the printed digits, not on parsed numbers. RunCli serves
 * runs that go to their end; StartCli and AwaitLines serve the test that must stop a sweep midway.
 * A test that needs files keeps them in its own TemporaryFolder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"

namespace {

// The newline that ends the text adds no empty line, so "a\nb\n" gives two; a last piece without a
// newline still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A CSV row without its last cell, the seconds, which differ from run to run.
std::string WithoutSeconds(const std::string& line) { return line.substr(0, line.rfind(',')); }

// The JSON object after "key": in text, braces matched.
std::string JsonObject(const std::string& text, const std::string& key) {
    // The pattern fixes the spacing: one space after the colon, then the brace. A missing key
    // gives a marker text that names it, so a failed comparison shows what was absent.
    const std::size_t at = text.find("\"" + key + "\": {");
    if (at == std::string::npos) return "(no " + key + ")";
    const std::size_t begin = text.find('{', at);
    // The object ends at the first closing brace after its opening one, so this suits objects
    // without further objects inside.
    return text.substr(begin, text.find('}', begin) + 1 - begin);
}

// The number after "key": in text.
std::string JsonValue(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\"" + key + "\": ");
    if (at == std::string::npos) return "(no " + key + ")";
    // Skips the key, its two quotes, the colon and the space: for "sd" that is 2 + 4 = 6
    // characters. The first match in the text counts, so a key that several objects share must be
    // looked up in the right object's text.
    const std::size_t begin = at + key.size() + 4;
    // The value stays text and ends before the next comma or closing brace, so null comes back as
    // the word null.
    return text.substr(begin, text.find_first_of(",}", begin) - begin);
}

// A fresh folder for one test, removed with everything in it when the object goes out of scope,
// also when an ASSERT leaves the test early.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's in place.
        char path[] = "/tmp/quendar-sweep-test-XXXXXX";
        path_ = mkdtemp(path);
    }
    ~TemporaryFolder() { std::system(("rm -rf " + path_).c_str()); }
    // Only joins the names and creates nothing. The operator / binds tighter than +, so a path can
    // stand inside a concatenated argument string without parentheses.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Whether the program draws --plot: only a build with the window's Qt has Qt Charts.
#ifdef QUENDAR_CLI_DRAWS
constexpr bool kDraws = true;
#else
// A constant instead of further #ifdefs, so both kinds of build compile the same tests and differ
// only in what they expect.
constexpr bool kDraws = false;
#endif

// Every row of a small sweep, on several workers, carries the figures `optimize --json` prints
// for its inputs alone, digit for digit; CSV on standard output and the file hold the same rows.
TEST(SweepCommand, RowsEqualSingleOptimizations) {
    TemporaryFolder folder;
    // Two values of sd times lead times 1 and 2 (start:end:step) make the four scenarios counted
    // below.
    const std::string grid = "--mean 100 --sd 60,100 --lead-time 1:2:1 --penalty-cost 9 ";
    const CliResult jsonl = RunCli("sweep " + grid + "--jobs 2 --output " + folder / "s.jsonl" +
                                   (kDraws ? " --plot " + folder / "s.svg" : ""));
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_EQ(jsonl.out, "");
    // The plot: the costs against s(D), one panel per lead time, one line per policy.
    if (kDraws) {
        const std::string svg = ReadFile(folder / "s.svg");
        for (const char* text : {">s(D)<", ">L = 1<", ">L = 2<", ">BS<", ">FOQ<", ">FP3<"}) {
            EXPECT_NE(svg.find(text), std::string::npos) << text;
        }
    }
    const std::vector<std::string> rows = Lines(ReadFile(folder / "s.jsonl"));
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        EXPECT_EQ(JsonValue(row, "scenario"), std::to_string(i + 1));
        EXPECT_EQ(JsonValue(row, "error"), "null");
        // The inputs go back in as the very text the row printed, so the single run starts from
        // the same digits as the row claims.
        const std::string single =
            RunCli("optimize --json --mean " + JsonValue(row, "mean") + " --sd " +
                   JsonValue(row, "sd") + " --lead-time " + JsonValue(row, "leadTime") +
                   " --holding-cost " + JsonValue(row, "holdingCost") + " --penalty-cost " +
                   JsonValue(row, "penaltyCost"))
                .out;
        EXPECT_EQ(JsonObject(row, "inputs"), JsonObject(single, "inputs"));
        for (const char* policy : {"BS", "FOQ", "FP3"}) {
            EXPECT_EQ(JsonObject(row, policy), JsonObject(single, policy)) << row;
        }
    }

    const CliResult csv = RunCli("sweep " + grid + "--jobs 2");
    ASSERT_EQ(csv.status, 0) << csv.err;
    // One worker here against two above: the order of the rows must not depend on the number of
    // workers.
    const CliResult csvFile = RunCli("sweep " + grid + "--jobs 1 --output " + folder / "s.csv");
    ASSERT_EQ(csvFile.status, 0) << csvFile.err;
    const std::vector<std::string> piped = Lines(csv.out);
    const std::vector<std::string> filed = Lines(ReadFile(folder / "s.csv"));
    // The header and the four scenarios.
    ASSERT_EQ(piped.size(), 5u);
    ASSERT_EQ(filed.size(), 5u);
    EXPECT_EQ(piped[0], filed[0]);
    // Searching backwards from position 0 can match only at the start, so rfind with 0 is a
    // starts-with test; the tests below use it in the same way.
    EXPECT_EQ(piped[0].rfind("scenario,mean,sd,leadTime,holdingCost,penaltyCost,BS.parameter,", 0),
              0u);
    // Starts after the header, so CSV line i is scenario i and pairs with rows[i - 1] of the JSON
    // lines.
    for (std::size_t i = 1; i < piped.size(); ++i) {
        EXPECT_EQ(WithoutSeconds(piped[i]), WithoutSeconds(filed[i]));
        const std::string parameter = JsonValue(rows[i - 1], "parameter");
        EXPECT_EQ(piped[i].rfind(std::to_string(i) + ",100,", 0), 0u) << piped[i];
        EXPECT_NE(piped[i].find("," + parameter + ","), std::string::npos) << piped[i];
    }
}

// With --optimal every row carries the optimum and the gaps `optimal --json` prints for its
// inputs alone, digit for digit but the seconds; an experiment has no optimum to add.
TEST(SweepCommand, OptimalRowsEqualTheOptimalCommand) {
    TemporaryFolder folder;
    // One demand and two lead times give two scenarios; row i has lead time i + 1, which the
    // single command below is given.
    const std::string grid = "--demand poisson --mean 5 --lead-time 1:2:1 --penalty-cost 9 ";
    const CliResult jsonl =
        RunCli("sweep " + grid + "--optimal --jobs 2 --output " + folder / "s.jsonl");
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    const std::vector<std::string> rows = Lines(ReadFile(folder / "s.jsonl"));
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        EXPECT_EQ(JsonValue(row, "optimalError"), "null");
        const CliResult single = RunCli(
            "optimal --json --demand poisson --mean 5 --penalty-cost 9 "
            "--lead-time " +
            std::to_string(i + 1));
        ASSERT_EQ(single.status, 0) << single.err;
        for (const std::string& line : Lines(single.out)) {
            for (const char* key : {"optimal", "BS", "FOQ", "FP3", "CBS"}) {
                // With its two spaces of indentation the key matches only at the start of a line,
                // so the same name further inside a line is passed over.
                const std::string start = std::string("  \"") + key + "\": ";
                if (line.rfind(start, 0) != 0) continue;
                std::string object = line.substr(start.size());
                // Drops the comma that separates this member from the next one, which is not part
                // of the object.
                if (object.back() == ',') object.pop_back();
                // The optimum's figures up to its seconds; a policy's whole object.
                if (std::string(key) == "optimal")
                    object = object.substr(0, object.find("\"seconds\""));
                EXPECT_NE(row.find(object), std::string::npos) << key << ": " << object;
            }
        }
    }

    const CliResult csv = RunCli("sweep " + grid + "--optimal --jobs 1");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(",optimal.costs,optimal.lower,optimal.upper,optimal.errorEstimate,"
                            "BS.gapPercent,BS.exactCosts,BS.exactGapPercent,"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(",CBS.S,CBS.r,CBS.costs,CBS.gapPercent,optimal.error,error,seconds"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[2].find("," + JsonValue(JsonObject(rows[1], "optimal"), "costs") + ","),
              std::string::npos)
        << lines[2];

    const CliResult experiment = RunCli("sweep --experiment --optimal --lead-time 1");
    EXPECT_EQ(experiment.status, 2);
    EXPECT_NE(experiment.err.find("--optimal"), std::string::npos) << experiment.err;
}

// A scenario its validation refuses is a row with the message; the sweep goes on.
TEST(SweepCommand, RefusedScenarioIsARow) {
    // Two scenarios, the first with a holding cost of 0. Its refusal must leave the exit status at
    // 0.
    const CliResult result = RunCli("sweep --lead-time 1 --holding-cost 0,1 --jobs 1");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 3u);
    // Scenario number and the five inputs, where those not given on the command line show their
    // defaults, then empty cells in place of the figures.
    EXPECT_EQ(lines[1].rfind("1,100,100,1,0,19,,,", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("h must be greater than 0"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("2,100,100,1,1,19,", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(",\"   83.53\","), std::string::npos) << lines[2];
}

// Each case must end with status 2, print nothing on standard output and name the problem on
// standard error.
TEST(SweepCommand, RefusesBadInputBeforeAnyWork) {
    TemporaryFolder folder;
    // Writes one input file and returns its path. The stream is a temporary, destroyed at the end
    // of its statement, so the text is on disk before the program opens the file.
    const auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
        return folder / name;
    };
    const std::string unknownColumn = "--scenarios " + file("a.csv", "mean,colour\n1,2\n");
    // The messages count lines from 1 with the header included, so the cell 1x in the second data
    // row is reported at b.csv:3.
    const std::string badCell = "--scenarios " + file("b.csv", "mean,sd\n100,10\n100,1x\n");
    const std::string shortRow = "--scenarios " + file("c.csv", "mean,sd\n100\n");
    const std::string noRows = "--scenarios " + file("d.csv", "mean,sd\n");
    // The periods are an input of experiments only; without --experiment the name counts as
    // unknown.
    const std::string experimentOnly = "--scenarios " + file("e.jsonl", "{\"periods\": 3}\n");
    // A build without charts must give this message for every --plot case, whatever else is wrong
    // with the arguments.
    const char* const kNoCharts = "--plot: this build has no Qt Charts to draw with";
    struct Case {
        std::string arguments;
        std::string message;
    } const table[] = {
        {unknownColumn, "a.csv:1: unknown input 'colour'"},
        {badCell, "b.csv:3: sd '1x' is not a number"},
        {shortRow, "c.csv:2: 1 cells where the header has 2"},
        {noRows, "no scenario"},
        {experimentOnly, "e.jsonl:1: unknown input 'periods'"},
        {"--scenarios missing.csv", "missing.csv"},
        {"--periods 5", "--periods requires --experiment"},
        {"--mean 25:200", "not a range"},
        {"--mean 25:200:0", "positive step"},
        {"--mean 200:25:25", "ends before it starts"},
        {"--sd 1,,2", "--sd"},
        {"--lead-time 1:x:1", "--lead-time"},
        {"--colour 3", "colour"},
        {"--output /nonexistent/rows.csv", "/nonexistent/rows.csv"},
        {"--output rows.txt", ".csv or .jsonl"},
        {"--resume", "needs --output"},
        {"--jobs 0", "--jobs: must be a whole number from 1 to 2147483647 (it reads \"0\")"},
        {"--jobs 2.5", "--jobs: must be a whole number from 1 to 2147483647 (it reads \"2.5\")"},
        {"--sd 1,2 --plot costs.gif", kDraws ? ".svg or .png" : kNoCharts},
        {"--plot " + folder / "costs.svg",
         kDraws ? "needs one or two inputs with several values" : kNoCharts},
        {"--sd 1,2 --plot /nonexistent/costs.png", kDraws ? "/nonexistent/costs.png" : kNoCharts},
    };
    for (const Case& c : table) {
        const CliResult result = RunCli("sweep --lead-time 1 " + c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "") << c.arguments;
        // Only a part of the message is compared, so the text around it may change.
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << c.arguments << ": " << result.err;
    }
}  // namespace

// An experiment sweep over the scenarios of a file ends each scenario where `experiment` alone
// ends it, figure for figure.
TEST(SweepCommand, ExperimentsOfAScenarioFileEqualSingleExperiments) {
    TemporaryFolder folder;
    // Two file rows times the two values of --periods make four scenarios, with the periods
    // varying fastest, as the list of expected inputs shows.
    std::ofstream(folder / "scenarios.csv") << "mean,leadTime,baseStock\n100,1,300\n50,3,250\n";
    const CliResult sweep = RunCli("sweep --experiment --periods 2,40 --scenarios " +
                                   folder / "scenarios.csv" + " --output " + folder / "e.jsonl");
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const std::vector<std::string> rows = Lines(ReadFile(folder / "e.jsonl"));
    ASSERT_EQ(rows.size(), 4u);
    const char* const expectedInputs[] = {"100 1 300 2", "100 1 300 40", "50 3 250 2",
                                          "50 3 250 40"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        EXPECT_EQ(JsonValue(row, "mean") + " " + JsonValue(row, "leadTime") + " " +
                      JsonValue(row, "baseStock") + " " + JsonValue(row, "periods"),
                  expectedInputs[i]);
        const std::string single =
            RunCli("experiment --json --mean " + JsonValue(row, "mean") + " --lead-time " +
                   JsonValue(row, "leadTime") + " --base-stock " + JsonValue(row, "baseStock") +
                   " --periods " + JsonValue(row, "periods"))
                .out;
        // The search for a policy starts from here, so that an earlier mention of its name cannot
        // be taken for its results.
        const std::size_t policies = single.find("\"policies\"");
        ASSERT_NE(policies, std::string::npos) << single;
        for (const std::string policy : {"BS", "FOQ", "FP3"}) {
            const std::size_t begin = single.find("\"" + policy + "\": {", policies);
            // The single command prints gridRows after the figures, and the sweep's row does not
            // carry it. The text is therefore cut before that member and closed with a brace
            // again; policy.size() + 4 skips the quoted name, colon and space, 6 characters for
            // BS.
            const std::size_t end = single.find(",\n      \"gridRows\"", begin);
            EXPECT_EQ(
                JsonObject(row, policy),
                single.substr(begin + policy.size() + 4, end - begin - policy.size() - 4) + "}");
        }
        // Checks that the compared object really holds an experiment's figures.
        EXPECT_NE(JsonObject(row, "FP3").find("\"costSum\": "), std::string::npos);
    }
}

// Starts the command line with its output thrown away and returns its process id.
pid_t StartCli(const std::vector<std::string>& arguments) {
    // Close-on-exec applies to this descriptor alone: the copies SpawnCli makes with dup2 stay
    // open in the program, while the original disappears at exec.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = SpawnCli(arguments, null, null);
    close(null);
    return pid;
}

// Waits until the file holds at least `count` whole lines; false if the program ended first.
bool AwaitLines(const std::string& path, std::size_t count, pid_t pid) {
    while (true) {
        const std::string text = ReadFile(path);
        // Newlines are counted, not pieces of text, so a row still being written does not count. A
        // file that does not exist yet reads as empty and the wait goes on.
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) break;
        int status = 0;
        // WNOHANG makes this a poll. When it returns the process id, the process has been reaped,
        // so after false the caller must neither signal nor await it; after true the caller still
        // has to wait for it.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A sweep killed outright, then resumed and stopped with Ctrl+C, then resumed to the end, holds
// each scenario's row once, in order, equal to those of a sweep that ran through; the rows
// finished before each stop are kept as they were, not run again.
TEST(SweepCommand, ResumeAfterKillAndInterrupt) {
    TemporaryFolder folder;
    const std::string out = folder / "rows.csv";
    // The values 50, 60, ... 100 of sd make six scenarios, and a single worker takes them one at a
    // time, which leaves a midway point to stop at.
    const std::vector<std::string> sweep = {
        "sweep", "--lead-time", "1", "--sd", "50:100:10", "--jobs", "1", "--output", out};
    std::vector<std::string> resumed = sweep;
    resumed.push_back("--resume");

    const pid_t killed = StartCli(sweep);
    // The header and two finished rows.
    ASSERT_TRUE(AwaitLines(out, 3, killed));
    kill(killed, SIGKILL);
    // Reading starts only once the process is gone, so the file can no longer change.
    waitpid(killed, nullptr, 0);
    const std::vector<std::string> afterKill = Lines(ReadFile(out));
    // The file must end in a whole line, or the fragment appended below would join a finished row
    // and spoil it.
    ASSERT_EQ(ReadFile(out).back(), '\n');
    {
        // The inner scope closes the stream, and so writes the fragment out, before the resumed
        // sweep opens the file.
        std::ofstream cut(out, std::ios::app);
        cut << "9,100,50";  // a row cut short, as a write stopped midway would leave it
    }

    const pid_t interrupted = StartCli(resumed);
    // One whole line more than the killed run left, so the interrupt comes after the resumed run
    // has made progress.
    ASSERT_TRUE(AwaitLines(out, afterKill.size() + 1, interrupted));
    kill(interrupted, SIGINT);
    int status = 0;
    waitpid(interrupted, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::vector<std::string> afterInterrupt = Lines(ReadFile(out));
    // 130 is 128 + 2, the number of SIGINT; 0 is accepted because the sweep may finish before the
    // signal reaches it. Either way the program must exit by itself, not be ended by the signal.
    EXPECT_TRUE(WEXITSTATUS(status) == 130 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

    std::string resumeArguments;
    // Starts at 1 because the command name "sweep" is put in front below.
    for (std::size_t i = 1; i < resumed.size(); ++i) resumeArguments += " " + resumed[i];
    const CliResult last = RunCli("sweep" + resumeArguments);
    ASSERT_EQ(last.status, 0) << last.err;
    const std::vector<std::string> final = Lines(ReadFile(out));

    const CliResult through = RunCli("sweep --lead-time 1 --sd 50:100:10 --jobs 2");
    ASSERT_EQ(through.status, 0) << through.err;
    const std::vector<std::string> expected = Lines(through.out);
    // The header and six scenarios.
    ASSERT_EQ(expected.size(), 7u);
    ASSERT_EQ(final.size(), expected.size()) << ReadFile(out);
    for (std::size_t i = 0; i < final.size(); ++i) {
        EXPECT_EQ(WithoutSeconds(final[i]), WithoutSeconds(expected[i])) << i;
    }
    // Whole lines are compared here, seconds included: a scenario run again would almost surely
    // show another time, so finding the same line shows that the row was kept.
    const std::set<std::string> finalRows(final.begin(), final.end());
    for (const auto* kept : {&afterKill, &afterInterrupt}) {
        for (const std::string& row : *kept) EXPECT_TRUE(finalRows.count(row)) << row;
    }
    // The header is in both counts and cancels out: with the header and four rows kept, 7 - 5 = 2
    // scenarios are left to run.
    EXPECT_NE(last.err.find(std::to_string(7 - afterInterrupt.size()) + " to run"),
              std::string::npos)
        << last.err;
}

}  // namespace
