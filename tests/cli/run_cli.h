#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Starts the command-line program with the given arguments, its standard output and error on the
// given descriptors, SIGPIPE ignored when asked (an ignored signal stays ignored across exec).
inline pid_t SpawnCli(const std::vector<std::string>& arguments, int out, int err,
                      bool ignoreSigpipe = false) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(QUENDAR_CLI)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUENDAR_CLI, argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status of the process, or 128 + the number of the signal that ended it.
inline int AwaitStatus(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
