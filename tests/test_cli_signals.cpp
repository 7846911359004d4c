// The command line stopped by a signal in the middle of a deleting run: every catchable signal whose
// default would end the process, a reader that goes away (EPIPE) and a file-size limit end the run
// after the file in hand; the files gone are exactly the files the summary counts, every line names
// a file that is gone, the summary is written and the exit status is the one shells expect of a
// program a signal ended. A closed standard output is refused before any file is touched.
#include "CliRun.h"
#include "FolderPool.h"
#include "ScopedEnv.h"
#include "StreamLines.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using cli::ExecPurgell;

constexpr int FileCount = 6000;  // far more lines than a pipe holds, so the run waits on the reader
// With the deletes on workers, they may be up to the pool's window ahead of the lines the run has
// written: far more files than that and the lines read, so that the run is still going when its
// signal comes.
constexpr int ParallelFileCount = 20000;

struct TStopped {
    int ExitCode = -1;
    std::vector<std::string> Lines;
    std::string Err;
};

// How the child is ended: a signal sent after reading some lines, or the reader closing the pipe.
struct TEnding {
    int Signal = 0;             // sent with kill after LinesBeforeEnd lines; 0: the pipe is closed then
    int LinesBeforeEnd = 1;
    bool IgnoreSigpipe = false;  // the child starts with SIGPIPE ignored
    rlim_t FileSizeLimit = 0;    // > 0: standard output is a file, limited to this many bytes
    const char* Workers = nullptr;  // PURGELL_DELETE_WORKERS for the child, when given
};

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = Text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(Text.substr(from, end - from));
    return lines;
}

// Runs purgell with Args, its standard output into a pipe (or a size-limited file), ended as Ending says.
TStopped RunAndEnd(const std::vector<std::string>& Args, const TEnding& Ending) {
    char errName[] = "/tmp/purgell-signal-XXXXXX";
    char outName[] = "/tmp/purgell-signal-out-XXXXXX";
    const int errFd = mkstemp(errName);
    const int outFd = mkstemp(outName);
    int out[2];
    if (errFd < 0 || outFd < 0 || pipe(out) != 0) throw std::runtime_error("cannot set up the child's output");
    const pid_t pid = fork();
    if (pid == 0) {
        if (Ending.FileSizeLimit > 0) {
            const struct rlimit limit = {Ending.FileSizeLimit, Ending.FileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            dup2(outFd, 1);
        } else {
            dup2(out[1], 1);
        }
        dup2(errFd, 2);
        close(out[0]);
        if (Ending.IgnoreSigpipe) signal(SIGPIPE, SIG_IGN);
        if (Ending.Workers) setenv("PURGELL_DELETE_WORKERS", Ending.Workers, 1);
        ExecPurgell(Args);
    }
    close(out[1]);
    close(errFd);
    close(outFd);
    TStopped result;
    std::FILE* lines = fdopen(out[0], "r");
    char* line = nullptr;
    size_t size = 0;
    for (ssize_t n; (n = getline(&line, &size, lines)) > 0;) {
        result.Lines.emplace_back(line, static_cast<size_t>(n) - 1);
        if (static_cast<int>(result.Lines.size()) != Ending.LinesBeforeEnd) continue;
        if (Ending.Signal == 0) break;
        kill(pid, Ending.Signal);
    }
    free(line);
    std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    result.Err = ReadWholeFile(errName);
    if (Ending.FileSizeLimit > 0) result.Lines = SplitLines(ReadWholeFile(outName));
    unlink(errName);
    unlink(outName);
    return result;
}

// The files the summary of a run stopped by SignalName says were deleted; -1 without that summary.
int SummaryCount(const std::string& Err, const std::string& SignalName) {
    const std::string prefix = "purgell: stopped by " + SignalName + ": ";
    const size_t at = Err.find(prefix);
    if (at == std::string::npos) return -1;
    const std::regex summary(
        "([0-9]+) files? deleted, 0 not deleted, [0-9.]+ [KMGTPE]?i?B freed(; [0-9]+ of their lines could not be written)?\n");
    std::smatch match;
    const std::string rest = Err.substr(at + prefix.size());
    return std::regex_search(rest, match, summary, std::regex_constants::match_continuous) ? std::stoi(match[1]) : -1;
}

// The tree's files against the run: those gone are the ones the summary counts, each line names
// one of them (and, when every line was read, each of them has its line).
void ExpectLinesMatchTheDisk(const TTempTree& Tree, const TStopped& Run, const std::string& SignalName,
                             bool EveryLineRead, int Files = FileCount) {
    const int counted = SummaryCount(Run.Err, SignalName);
    ASSERT_GE(counted, 0) << "no summary naming " << SignalName << ": " << Run.Err;
    EXPECT_LT(counted, Files) << "the run should have stopped before the end";
    const std::set<std::string> named(Run.Lines.begin(), Run.Lines.end());
    EXPECT_EQ(named.size(), Run.Lines.size()) << "no file is named twice";
    int left = 0;
    for (const std::string& entry : Tree.List()) {
        if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".tmp") != 0) continue;
        ++left;
        EXPECT_EQ(named.count(Tree.Path(entry)), 0u) << entry << " has a line but is still there";
    }
    EXPECT_EQ(Files - left, counted) << "the summary counts exactly the files that are gone";
    if (EveryLineRead) EXPECT_EQ(static_cast<int>(Run.Lines.size()), counted) << "every file gone has its line";
    else EXPECT_LE(static_cast<int>(Run.Lines.size()), counted);
}

void MakeFiles(TTempTree& Tree, int Folders = 3, int Files = FileCount) {
    for (int i = 0; i < Files; ++i)
        Tree.File("work/d" + std::to_string(i % Folders) + "/f" + std::to_string(i) + ".tmp");
}

struct TSignalCase {
    const char* Name;
    int Signal;
    int LinesBeforeSignal;
};

}  // namespace

TEST(CliSignals, ASignalEndsTheRunAfterTheFileInHandWithALineForEveryFileDeleted) {
    const TSignalCase cases[] = {
        {"SIGINT", SIGINT, 1},        {"SIGINT", SIGINT, 1500},     {"SIGTERM", SIGTERM, 1},
        {"SIGTERM", SIGTERM, 2500},   {"SIGHUP", SIGHUP, 700},      {"SIGQUIT", SIGQUIT, 700},
        {"SIGUSR1", SIGUSR1, 700},    {"SIGUSR2", SIGUSR2, 700},    {"SIGPIPE", SIGPIPE, 700},
        {"SIGALRM", SIGALRM, 700},    {"SIGXCPU", SIGXCPU, 700},    {"SIGXFSZ", SIGXFSZ, 700},
        {"SIGPWR", SIGPWR, 700},
        {"SIGABRT", SIGABRT, 700},    {"SIGSEGV", SIGSEGV, 700},    {"SIGRTMIN+2", SIGRTMIN + 2, 700},
    };
    for (const TSignalCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " after " + std::to_string(c.LinesBeforeSignal) + " lines");
        TTempTree tree;
        MakeFiles(tree);
        TEnding ending;
        ending.Signal = c.Signal;
        ending.LinesBeforeEnd = c.LinesBeforeSignal;
        const TStopped r = RunAndEnd({"-r", "-m", "*.tmp", tree.Path("work")}, ending);

        EXPECT_EQ(r.ExitCode, 128 + c.Signal) << r.Err;
        ASSERT_GE(static_cast<int>(r.Lines.size()), c.LinesBeforeSignal);
        ExpectLinesMatchTheDisk(tree, r, c.Name, true);
    }
}

// With the deletes on workers, several folders at once: the files in the workers' hands when the
// signal comes are deleted and have their lines, and nothing else is begun.
TEST(CliSignals, ASignalDuringAParallelDeleteLeavesNoFileGoneWithoutItsLine) {
    const TSignalCase cases[] = {{"SIGTERM", SIGTERM, 1}, {"SIGTERM", SIGTERM, 2500}, {"SIGINT", SIGINT, 700}};
    for (const TSignalCase& c : cases) {
        for (const int folders : {3, 60}) {
            SCOPED_TRACE(std::string(c.Name) + " after " + std::to_string(c.LinesBeforeSignal) + " lines, " +
                         std::to_string(folders) + " folders");
            TTempTree tree;
            MakeFiles(tree, folders, ParallelFileCount);
            TEnding ending;
            ending.Signal = c.Signal;
            ending.LinesBeforeEnd = c.LinesBeforeSignal;
            ending.Workers = "2";
            const TStopped r = RunAndEnd({"-r", "-m", "*.tmp", tree.Path("work")}, ending);
            EXPECT_EQ(r.ExitCode, 128 + c.Signal) << r.Err;
            ASSERT_GE(static_cast<int>(r.Lines.size()), c.LinesBeforeSignal);
            ExpectLinesMatchTheDisk(tree, r, c.Name, true, ParallelFileCount);
        }
    }
}

namespace {

// The files below Dir (one level of folders).
int FilesBelow(const std::string& Dir) {
    int count = 0;
    for (const auto& folder : std::filesystem::directory_iterator(Dir))
        for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder.path())) ++count;
    return count;
}

// Whether every thread of the process Pid sleeps (state S in /proc): none is at work.
bool EveryThreadSleeps(pid_t Pid) {
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S') return false;
        ++threads;
    }
    return threads > 0;
}

// Waits until the run Pid makes no more progress: every thread asleep and the same files left
// twice in a row. It cannot move on: its output is a pipe nobody reads. (Should it never settle,
// it is killed all the same after a minute; the bound below holds wherever it is killed.)
void WaitUntilStuck(pid_t Pid, const std::string& Dir) {
    int last = -1, sameTimes = 0;
    for (int i = 0; i < 3000 && sameTimes < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = FilesBelow(Dir);
        sameTimes = now == last && EveryThreadSleeps(Pid) ? sameTimes + 1 : 0;
        last = now;
    }
}

}  // namespace

// SIGKILL cannot be caught: what the run holds in memory is lost, the lines not yet written and the
// files deleted ahead of them. The run writes into a pipe nobody reads, so that it blocks with its
// workers as far ahead of the lines as they may go; killed then, the files gone without a line are
// at most the pool's window and the lines the line writer holds (a batch being written, a part of
// which is in the pipe, and the batch being gathered).
TEST(CliSignals, AKilledParallelDeleteLeavesAtMostTheWindowAndTwoBatchesOfFilesGoneWithoutALine) {
    constexpr int Folders = 6, Files = 12000;  // more than the largest window and the lines a pipe holds
    TTempTree tree;
    const std::string name(150, 'n');
    for (int i = 0; i < Files; ++i) tree.File("work/d" + std::to_string(i % Folders) + "/" + name + std::to_string(i) + ".tmp");
    const std::string work = tree.Path("work");
    const size_t shortestLine = (work + "/d0/" + name + "0.tmp").size() + 1;  // with its line end
    const size_t linesPerBatch = TStreamLines::BatchBytes / shortestLine + 1;
    const size_t window = TFolderPool<std::string, int>::MaxEntries;

    const TScopedEnv workers("PURGELL_DELETE_WORKERS", "2");
    int out;
    const pid_t pid = cli::StartPiped({"-r", "-m", "*.tmp", work}, out);
    pollfd first{out, POLLIN, 0};
    ASSERT_EQ(poll(&first, 1, 60000), 1) << "the run wrote no line";
    WaitUntilStuck(pid, work);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string written;
    char buffer[65536];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
    close(out);
    written.erase(written.rfind('\n') + 1);  // a line cut short is not written

    const int left = FilesBelow(work);
    ASSERT_GT(left, 0) << "the run ended before it was killed";
    const std::vector<std::string> lines = SplitLines(written);
    for (const std::string& line : lines) EXPECT_FALSE(std::filesystem::exists(line)) << line << " has a line but is there";
    const long goneWithoutLine = static_cast<long>(Files - left) - static_cast<long>(lines.size());
    EXPECT_LE(goneWithoutLine, static_cast<long>(window + 2 * linesPerBatch))
        << Files - left << " files gone and " << lines.size() << " lines written";
}

TEST(CliSignals, AReaderThatGoesAwayOrAFileSizeLimitEndsTheRunAsItsSignalWould) {
    struct TCase {
        const char* What;
        TEnding Ending;
        const char* SignalName;
        int ExitCode;
    };
    const TCase cases[] = {
        {"the pipe closed", {0, 400, false, 0}, "SIGPIPE", 128 + SIGPIPE},
        {"the pipe closed, SIGPIPE ignored", {0, 400, true, 0}, "SIGPIPE", 128 + SIGPIPE},
        {"a file-size limit", {0, 0, false, 20000}, "SIGXFSZ", 128 + SIGXFSZ},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempTree tree;
        MakeFiles(tree);
        // A line the limit cut short has no line end and is not read.
        const TStopped r = RunAndEnd({"-r", "-m", "*.tmp", tree.Path("work")}, c.Ending);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        ExpectLinesMatchTheDisk(tree, r, c.SignalName, false);
    }
}

// An output that fails part way (a file-size limit): the deletes run at most one batch of lines
// ahead of the lines written, and the summary and the metrics say how many lines were lost.
TEST(CliSignals, AnOutputThatFailsSaysHowManyOfTheLinesItLost) {
    TTempTree tree;
    const int files = 300;
    for (int i = 0; i < files; ++i) tree.File("work/a-file-whose-name-takes-some-room-" + std::to_string(i) + ".tmp");
    const std::string metrics = tree.Path("run.prom");
    const TStopped r = RunAndEnd({"-m", "*.tmp", tree.Path("work"), "--metrics", metrics}, {0, 0, false, 4096});
    EXPECT_EQ(r.ExitCode, 128 + SIGXFSZ) << r.Err;
    const int deleted = SummaryCount(r.Err, "SIGXFSZ");
    ASSERT_GT(deleted, 0) << r.Err;
    const int lost = deleted - static_cast<int>(r.Lines.size());
    EXPECT_GT(lost, 0) << "the limit should have cut the lines short: " << r.Err;
    EXPECT_NE(r.Err.find("; " + std::to_string(lost) + " of their lines could not be written\n"), std::string::npos)
        << deleted << " deleted, " << r.Lines.size() << " lines written: " << r.Err;
    const std::string text = ReadWholeFile(metrics);
    EXPECT_NE(text.find("purgell_last_run_lost_lines{job=\"cli\"} " + std::to_string(lost) + "\n"), std::string::npos)
        << text;
    const int linesPerBatch = static_cast<int>(TStreamLines::BatchBytes / (tree.Path("work").size() + 44));
    EXPECT_LE(lost, linesPerBatch) << "the deletes ran more than a batch ahead of the lines";
}

TEST(CliSignals, AClosedStandardOutputIsRefusedBeforeAnyFileIsTouched) {
    TTempTree tree;
    tree.File("work/a.tmp");
    char errName[] = "/tmp/purgell-signal-XXXXXX";
    const int errFd = mkstemp(errName);
    ASSERT_GE(errFd, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errFd, 2);
        close(1);
        ExecPurgell({"-m", "*.tmp", tree.Path("work")});
    }
    close(errFd);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string err = ReadWholeFile(errName);
    unlink(errName);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    EXPECT_NE(err.find("standard output is closed"), std::string::npos) << err;
    EXPECT_TRUE(tree.Exists("work/a.tmp")) << "nothing is deleted when the lines could not be written";
}
