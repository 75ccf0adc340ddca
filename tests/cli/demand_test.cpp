#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_cli.h"

namespace {

const std::string kSales = std::string(QUENDAR_EXAMPLES) + "/weekly-sales.csv";

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos) return "(no " + from + ")";
    const std::size_t end = text.find(to, begin + from.size());
    return text.substr(begin,
                       end == std::string::npos ? std::string::npos : end + to.size() - begin);
}

// Each distribution on the command line, its name and parameters in what it writes.
TEST(DemandOption, NamesTheDistributionInEveryOutput) {
    const std::string inputs = " --mean 5 --lead-time 1 --penalty-cost 9";
    const CliResult poisson = RunCli("optimize --demand poisson --json" + inputs);
    ASSERT_EQ(poisson.status, 0) << poisson.err;
    EXPECT_NE(poisson.out.find("\"inputs\": {\"mean\": 5, \"sd\": 2.23606797749978969641, "),
              std::string::npos)
        << poisson.out;
    EXPECT_NE(poisson.out.find("\"demand\": {\"model\": \"poisson\", \"mean\": 5, \"sd\": "
                               "2.23606797749978969641},"),
              std::string::npos)
        << poisson.out;
    const CliResult plain = RunCli("optimize --demand poisson" + inputs);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("Demand: poisson, E[D] 5, s(D) 2.236067977\nPolicy  Parameter", 0),
              0u)
        << plain.out;
    const CliResult geometric =
        RunCli("optimize --demand negative-binomial --sd 5.477225575051661 --json" + inputs);
    ASSERT_EQ(geometric.status, 0) << geometric.err;
    EXPECT_NE(geometric.out.find("\"model\": \"negative-binomial\""), std::string::npos);
    EXPECT_NE(geometric.out.find("\"size\": 1"), std::string::npos) << geometric.out;
    const CliResult observed = RunCli("optimize --demand-file " + kSales + " --json" + inputs);
    ASSERT_EQ(observed.status, 0) << observed.err;
    EXPECT_NE(observed.out.find("\"demand\": {\"model\": \"empirical\", \"observations\": 104, "
                                "\"mean\": 3.69230769230769230774"),
              std::string::npos)
        << observed.out;
    // The experiment's demands are whole counts, the same for every policy.
    const CliResult experiment = RunCli("experiment --demand poisson --csv --periods 20" + inputs);
    ASSERT_EQ(experiment.status, 0) << experiment.err;
    std::istringstream rows(experiment.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        const std::string demand = row.substr(row.find(',', row.find(',') + 1) + 1);
        EXPECT_EQ(demand.substr(0, demand.find(',')).find('.'), std::string::npos) << row;
    }
}

// Without --demand, and with --demand two-moment, the outputs are what they were before there
// were other distributions.
TEST(DemandOption, TheTwoMomentFitIsTheDefault) {
    for (const char* command : {"optimize --json --lead-time 2", "experiment --json --periods 30",
                                "sweep --sd 60,100 --penalty-cost 9 --jobs 1"}) {
        const CliResult without = RunCli(command);
        const CliResult with = RunCli(std::string(command) + " --demand two-moment");
        ASSERT_EQ(without.status, 0) << without.err;
        std::string a = without.out, b = with.out;
        // A sweep's rows end in the seconds they took.
        if (std::string(command).rfind("sweep", 0) == 0) {
            for (std::string* text : {&a, &b}) {
                std::string kept;
                std::istringstream in(*text);
                for (std::string line; std::getline(in, line);)
                    kept += line.substr(0, line.rfind(',')) + "\n";
                *text = kept;
            }
        }
        EXPECT_EQ(a, b) << command;
        EXPECT_EQ(without.out.find("\"model\""), std::string::npos) << command;
    }
}

TEST(DemandOption, RefusesWhatItCannotUse) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"optimize --demand gamma",
         "--demand: 'gamma' is no distribution of demand: it is "
         "two-moment, poisson, negative-binomial or empirical."},
        {"optimize --demand empirical", "--demand empirical needs the observations"},
        {"experiment --demand poisson --demand-file x.csv", "--demand-file gives observed demand"},
        {"optimize --demand-file /nonexistent/sales.csv", "Cannot open the demand file"},
        {"optimize --demand negative-binomial --mean 4 --sd 2",
         "s(D) must be greater than the root of E[D], 2, for negative binomial demand"},
        {"optimize --demand poisson --mean 5 --lead-time 60", "L must be at most 17 for Poisson"},
        {"sweep --demand poisson,gamma", "'gamma' is no distribution of demand"},
        {"sweep --demand empirical", "empirical needs the observations: --demand-file FILE"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << c.arguments << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.arguments;
    }
    // A bad line of the file is named.
    char path[] = "/tmp/quendar-demand-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "3\n4\nfour\n";
    const CliResult bad = RunCli(std::string("optimize --demand-file ") + path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(std::string(path) + ": line 3: \"four\" is not a number"),
              std::string::npos)
        << bad.err;
    std::remove(path);
}

// A sweep over distributions: a column naming each row's, s(D) as each has it, and each row the
// figures of the single optimization of its inputs.
TEST(DemandOption, SweepsOverDistributions) {
    const CliResult sweep = RunCli(
        "sweep --demand poisson,two-moment --mean 5 --sd 3 --lead-time 1 --penalty-cost 9 "
        "--jobs 2");
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    std::istringstream rows(sweep.out);
    std::string header, first, second;
    std::getline(rows, header);
    std::getline(rows, first);
    std::getline(rows, second);
    EXPECT_EQ(header.rfind("scenario,demand,mean,sd,", 0), 0u) << header;
    EXPECT_EQ(first.rfind("1,poisson,5,2.23606797749978969641,", 0), 0u) << first;
    EXPECT_EQ(second.rfind("2,two-moment,5,3,", 0), 0u) << second;
    const CliResult single = RunCli(
        "optimize --demand poisson --mean 5 --lead-time 1 "
        "--penalty-cost 9 --json");
    ASSERT_EQ(single.status, 0);
    // BS's parameter, the first figure of its object, is the first figure of the row's BS.
    const std::string key = "\"BS\": {\"parameter\": ";
    const std::string costs = Between(single.out, key, ",");
    std::string cell = ",";
    cell += costs.substr(key.size(), costs.size() - key.size() - 1);
    cell += ",";
    EXPECT_NE(first.find(cell), std::string::npos) << first << "\n" << costs;
}

}  // namespace
