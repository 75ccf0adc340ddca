#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_cli.h"

namespace {

std::vector<std::string> LinesWithoutSeconds(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.rfind(',')));
    return lines;
}

// The MPI sweep under mpirun with 3 ranks: rank 0 hands out, two work.
std::string MpiRun() {
    return std::string(QUENDAR_MPIEXEC) + " -np 3 --oversubscribe " +
           (geteuid() == 0 ? "--allow-run-as-root " : "") + QUENDAR_SWEEP_MPI;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The sweep under mpirun with 3 ranks (rank 0 hands out, two work) writes the rows of the local
// sweep, in order, digit for digit; a bad grid is refused with status 2 before any work.
TEST(SweepUnderMpi, EqualsTheLocalSweep) {
    char folder[] = "/tmp/quendar-sweep-mpi-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string output = std::string(folder) + "/rows.csv";
    const std::string mpirun = MpiRun();
    // Two-moment demand; and count demand with the optimum and the gaps in every row.
    for (const std::string grid : {" --sd 60,100 --lead-time 1:2:1 --penalty-cost 9",
                                   " --demand poisson --mean 5 --lead-time 1:2:1 --penalty-cost "
                                   "9,19 --optimal"}) {
        const CliResult local = RunCli("sweep" + grid);
        ASSERT_EQ(local.status, 0) << local.err;
        const CliResult cluster = RunCommand(mpirun + grid + " --output " + output);
        ASSERT_EQ(cluster.status, 0) << cluster.err;
        std::ifstream in(output);
        std::stringstream rows;
        rows << in.rdbuf();
        const std::vector<std::string> expected = LinesWithoutSeconds(local.out);
        ASSERT_EQ(expected.size(), 5u);
        EXPECT_EQ(LinesWithoutSeconds(rows.str()), expected);
    }

    const CliResult refused = RunCommand(mpirun + " --lead-time 1:2 --output " + output);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("'1:2' is not a range"), std::string::npos) << refused.err;
    std::system(("rm -rf " + std::string(folder)).c_str());
}

// Rows that cannot be written to standard output (mpirun's) end the MPI sweep as they end the
// local one: with its message and status 4.
TEST(SweepUnderMpi, FailedWriteEndsAsLocally) {
    const std::string grid = " --lead-time 1 --sd 60 > /dev/full";
    const CliResult local = RunCli("sweep" + grid);
    ASSERT_EQ(local.status, 4) << local.err;
    ASSERT_NE(local.err.find("Cannot write to standard output"), std::string::npos) << local.err;
    const CliResult cluster = RunCommand(MpiRun() + grid);
    EXPECT_EQ(cluster.status, 4) << cluster.err;
    EXPECT_EQ(FirstLine(cluster.err), FirstLine(local.err)) << cluster.err;
}

}  // namespace
