#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

// Runs a command (a shell word list) and returns what it printed on stdout and stderr and its
// exit status.
struct CliResult {
    std::string out;
    std::string err;
    int status = -1;
};

inline CliResult RunCommand(const std::string& line) {
    char errPath[] = "/tmp/quendar-cli-err-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd >= 0) close(fd);
    const std::string command = line + " 2>" + errPath;
    CliResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.out.append(buffer.data(), n);
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    if (FILE* err = fopen(errPath, "r")) {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), err)) > 0)
            result.err.append(buffer.data(), n);
        fclose(err);
    }
    std::remove(errPath);
    return result;
}

// Runs the command-line program with the given arguments (a shell word list).
inline CliResult RunCli(const std::string& arguments) {
    return RunCommand(std::string(QUENDAR_CLI) + " " + arguments);
}
