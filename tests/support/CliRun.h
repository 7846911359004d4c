// Runs the built command line as a child process on real trees, for the command-line tests.
#pragma once

#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cli {

struct TCliResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

inline std::string TempFile() {
    char name[] = "/tmp/purgell-cli-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return name;
}

// In a child process: becomes purgell with Args, under LC_ALL=C and TZ=UTC.
[[noreturn]] inline void ExecPurgell(const std::vector<std::string>& Args) {
    std::vector<char*> argv{const_cast<char*>(PURGELL_CLI)};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC", 1);
    execv(PURGELL_CLI, argv.data());
    _exit(127);
}

// Starts purgell with Args, its standard output into a pipe whose reading end goes to ReadEnd and
// its standard error to /dev/null, for a test that stops or kills it part way. The child's pid.
inline pid_t StartPiped(const std::vector<std::string>& Args, int& ReadEnd) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("cannot make the child's pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        dup2(open("/dev/null", O_WRONLY), 2);
        ExecPurgell(Args);
    }
    close(out[1]);
    ReadEnd = out[0];
    return pid;
}

// Runs purgell with Args under LC_ALL=C and TZ=UTC; standard output goes to StdoutPath when given,
// and it runs in the folder WorkingDir when given.
inline TCliResult RunCli(const std::vector<std::string>& Args, const std::string& StdoutPath = "",
                  const std::string& WorkingDir = "") {
    const std::string outPath = StdoutPath.empty() ? TempFile() : StdoutPath;
    const std::string errPath = TempFile();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        if (!WorkingDir.empty() && chdir(WorkingDir.c_str()) != 0) _exit(126);
        ExecPurgell(Args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TCliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (StdoutPath.empty()) {
        result.out = ReadWholeFile(outPath);
        unlink(outPath.c_str());
    }
    result.err = ReadWholeFile(errPath);
    unlink(errPath.c_str());
    return result;
}

// A command line that must be refused before it touches anything: exit status 2, Message on
// standard error, no line.
struct TRefusal {
    std::vector<std::string> Args;
    std::string Message;
};

inline void ExpectEachRefused(const std::vector<TRefusal>& Refusals) {
    for (const TRefusal& c : Refusals) {
        std::string shown;
        for (const std::string& a : c.Args) shown += " " + a;
        const TCliResult r = RunCli(c.Args);
        EXPECT_EQ(r.exitCode, 2) << "purgell" << shown;
        EXPECT_NE(r.err.find(c.Message), std::string::npos)
            << "purgell" << shown << ": stderr '" << r.err << "' should say '" << c.Message << "'";
        EXPECT_EQ(r.out, "") << shown;
    }
}

}  // namespace cli
