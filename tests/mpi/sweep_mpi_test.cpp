#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// Rows that cannot be written, to standard output (mpirun's) or to --output, end the MPI sweep as
// they end the local one: with its message and status 4, and no file left beside the output.
TEST(SweepUnderMpi, FailedWriteEndsAsLocally) {
    char folder[] = "/tmp/quendar-sweep-mpi-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string full = std::string(folder) + "/full.csv";
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    for (const std::string& output : {std::string(" > /dev/full"), " --output " + full}) {
        const std::string grid = " --lead-time 1 --sd 60" + output;
        const CliResult local = RunCli("sweep" + grid);
        ASSERT_EQ(local.status, 4) << local.err;
        ASSERT_NE(local.err.find("Cannot write to "), std::string::npos) << local.err;
        const CliResult cluster = RunCommand(MpiRun() + grid);
        EXPECT_EQ(cluster.status, 4) << cluster.err;
        // The local message as a line of its own; Open MPI may add lines of its own before it.
        EXPECT_NE(("\n" + cluster.err).find("\n" + FirstLine(local.err) + "\n"), std::string::npos)
            << cluster.err;
    }
    EXPECT_EQ(RunCommand(std::string("ls ") + folder).out, "full.csv\n");
    std::system(("rm -rf " + std::string(folder)).c_str());
}

// The process of rank 0 among mpirun's children, found by the rank its environment names; 0 when
// there is none (yet).
pid_t RankZero(pid_t mpirun) {
    const CliResult children = RunCommand("ps -o pid= --ppid " + std::to_string(mpirun));
    std::istringstream pids(children.out);
    for (pid_t pid = 0; pids >> pid;) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        std::stringstream environment;
        environment << file.rdbuf();
        if (environment.str().find(std::string("OMPI_COMM_WORLD_RANK=0") + '\0') !=
            std::string::npos)
            return pid;
    }
    return 0;
}

// SIGINT or SIGTERM that reaches rank 0 stops the MPI sweep as it stops the local one: the
// running scenarios end, the finished rows are kept in order, and the message and status are the
// local sweep's; --resume then runs the others.
TEST(SweepUnderMpi, StopsOnASignalAsLocally) {
    char folder[] = "/tmp/quendar-sweep-mpi-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string output = std::string(folder) + "/rows.csv";
    const std::string errors = std::string(folder) + "/errors";
    const std::string sweep = MpiRun() + " --lead-time 1 --sd 50:105:5 --output " + output;
    const struct {
        int signal;
        int status;
        const char* message;
    } table[] = {{SIGINT, 130, "Stopped by SIGINT; the finished rows are kept"},
                 {SIGTERM, 143, "Stopped by SIGTERM; the finished rows are kept"}};
    for (const auto& c : table) {
        std::remove(output.c_str());
        const pid_t mpirun = fork();
        if (mpirun == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + sweep + " 2>" + errors).c_str(), nullptr);
            _exit(127);
        }
        // Once rank 0 has written a row, the signal goes to it.
        pid_t rankZero = 0;
        while (true) {
            const std::string rows = ReadFile(output);
            if (std::count(rows.begin(), rows.end(), '\n') >= 2 && (rankZero = RankZero(mpirun)))
                break;
            ASSERT_EQ(waitpid(mpirun, nullptr, WNOHANG), 0) << ReadFile(errors);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(rankZero, c.signal);
        EXPECT_EQ(AwaitStatus(mpirun), c.status) << ReadFile(errors);
        EXPECT_NE(ReadFile(errors).find(c.message), std::string::npos) << ReadFile(errors);
        const std::vector<std::string> stopped = LinesWithoutSeconds(ReadFile(output));
        ASSERT_GE(stopped.size(), 2u);
        for (std::size_t i = 1; i < stopped.size(); ++i) {
            EXPECT_EQ(stopped[i].rfind(std::to_string(i) + ",100,", 0), 0u) << stopped[i];
        }
    }
    const CliResult resumed = RunCommand(sweep + " --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err.find("runs again"), std::string::npos) << resumed.err;
    EXPECT_EQ(LinesWithoutSeconds(ReadFile(output)).size(), 13u);
    std::system(("rm -rf " + std::string(folder)).c_str());
}

}  // namespace
