// The command line stopped by SIGINT or SIGTERM in the middle of a deleting run: it ends after the
// file in hand, its lines are exactly the files it deleted, the summary is written and the exit
// status is the one shells expect of a program a signal ended.
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int FileCount = 6000;  // far more lines than a pipe holds, so the run waits on the reader

struct TStopped {
    int ExitCode = -1;
    std::vector<std::string> Lines;
    std::string Err;
};

// Runs purgell with Args, its standard output into a pipe; after reading LinesBeforeSignal lines it
// sends Signal, then reads the rest until the end.
TStopped RunAndSignal(const std::vector<std::string>& Args, int LinesBeforeSignal, int Signal) {
    char errName[] = "/tmp/purgell-signal-XXXXXX";
    const int errFd = mkstemp(errName);
    int out[2];
    if (errFd < 0 || pipe(out) != 0) throw std::runtime_error("cannot set up the child's output");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(errFd, 2);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(PURGELL_CLI)};
        for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        execv(PURGELL_CLI, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(errFd);
    TStopped result;
    std::FILE* lines = fdopen(out[0], "r");
    char* line = nullptr;
    size_t size = 0;
    for (ssize_t n; (n = getline(&line, &size, lines)) > 0;) {
        result.Lines.emplace_back(line, static_cast<size_t>(n) - 1);
        if (static_cast<int>(result.Lines.size()) == LinesBeforeSignal) kill(pid, Signal);
    }
    free(line);
    std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    result.Err = ReadWholeFile(errName);
    unlink(errName);
    return result;
}

struct TSignalCase {
    const char* Name;
    int Signal;
    int ExitCode;
    int LinesBeforeSignal;
};

}  // namespace

TEST(CliSignals, ASignalEndsTheRunAfterTheFileInHandWithALineForEveryFileDeleted) {
    const TSignalCase cases[] = {
        {"SIGINT", SIGINT, 130, 1},
        {"SIGINT", SIGINT, 130, 1500},
        {"SIGTERM", SIGTERM, 143, 1},
        {"SIGTERM", SIGTERM, 143, 2500},
    };
    for (const TSignalCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " after " + std::to_string(c.LinesBeforeSignal) + " lines");
        TTempTree tree;
        for (int i = 0; i < FileCount; ++i) tree.File("work/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".tmp");
        const TStopped r = RunAndSignal({"-r", "-m", "*.tmp", tree.Path("work")}, c.LinesBeforeSignal, c.Signal);

        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        ASSERT_GE(static_cast<int>(r.Lines.size()), c.LinesBeforeSignal);
        EXPECT_LT(static_cast<int>(r.Lines.size()), FileCount) << "the run should have stopped before the end";
        const std::set<std::string> named(r.Lines.begin(), r.Lines.end());
        EXPECT_EQ(named.size(), r.Lines.size()) << "no file is named twice";
        int left = 0;
        for (const std::string& entry : tree.List()) {
            if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".tmp") != 0) continue;
            ++left;
            EXPECT_EQ(named.count(tree.Path(entry)), 0u) << entry << " has a line but is still there";
        }
        EXPECT_EQ(left + static_cast<int>(r.Lines.size()), FileCount)
            << "every file that is gone has its line, and no line names a file that is still there";
        const std::string files = r.Lines.size() == 1 ? "1 file" : std::to_string(r.Lines.size()) + " files";
        EXPECT_NE(r.Err.find("purgell: stopped by " + std::string(c.Name) + ": " + files + " deleted, 0 not deleted\n"),
                  std::string::npos)
            << r.Err;
    }
}
