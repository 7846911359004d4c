// Deletes on workers (PURGELL_DELETE_WORKERS), and a preview's stats for the space it would free,
// give the run of the run's own thread: the same lines in the same order, the same files left, the
// same counts and space, on a tree of many folders, one of them larger than a worker's part, with
// read-only files, links, hard links across folders, names of other masks and folders that the run
// empties. So do the totals rules' acting walks, whose workers check each file against the
// decision: the same files kept and told, and a file rewritten since the decision kept and said.
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::time_t FileTime = 1700000000;  // the same in both trees, for the long lines

void MakeTree(TTempTree& Tree) {
    for (int i = 0; i < 1100; ++i)  // more than one part of a worker's folder
        Tree.FileAt("big/f" + std::to_string(i) + (i % 3 == 0 ? ".log" : ".tmp"), FileTime);
    for (int d = 0; d < 40; ++d) {
        const std::string folder = "many/d" + std::to_string(d);
        for (int i = 0; i < 12; ++i) Tree.FileAt(folder + "/f" + std::to_string(i) + ".tmp", FileTime, std::string(i, 'x'));
        Tree.FileAt(folder + "/keep.txt", FileTime);
        if (d % 4 == 0) Tree.FileAt(folder + "/deeper/only.tmp", FileTime);  // emptied by the run
        if (d % 5 == 0) {
            Tree.FileAt(folder + "/locked.tmp", FileTime);
            Tree.MakeReadOnly(folder + "/locked.tmp");
        }
        if (d % 6 == 1)  // a second link, in another folder, of a file of the folder before
            ASSERT_EQ(link(Tree.Path("many/d" + std::to_string(d - 1) + "/f5.tmp").c_str(),
                           Tree.Path(folder + "/hard.tmp").c_str()),
                      0);
        if (d % 7 == 0) {
            const std::string link = Tree.Link(folder + "/link.tmp", "../../outside.tmp");
            const struct timespec times[2] = {{FileTime, 0}, {FileTime, 0}};
            utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    Tree.FileAt("outside.tmp", FileTime);
}

struct TRunSeen {
    std::vector<std::string> Lines;  // with the tree's root left out
    std::vector<std::string> Left;
    TRunResult Result;
    std::vector<std::string> Kept;     // each kept file told, with why, in the order told
    std::vector<std::string> Changed;  // each file said to have changed since the decision
};

std::string Relative(std::string Text, const TTempTree& Tree) {
    if (const size_t at = Text.find(Tree.Root()); at != std::string::npos) Text.erase(at, Tree.Root().size());
    return Text;
}

// Runs the job Setup makes of MakeTree's "big" and "many", recursively, on Workers workers.
TRunSeen RunJob(const char* Workers, const std::function<void(TPurgell&, const TTempTree&)>& Setup) {
    TTempTree tree;
    MakeTree(tree);
    setenv("PURGELL_DELETE_WORKERS", Workers, 1);
    TPurgell job;
    job.AddDirectory(tree.Path("big"));
    job.AddDirectory(tree.Path("many"));
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetCountSpace(true);  // as both front ends ask
    TRunSeen outcome;
    job.SetOnOutcome([&](const TEntryOutcome& Outcome) {
        if (Outcome.Kind == TOutcome::Kept)
            outcome.Kept.push_back(Relative(std::string(Outcome.Folder) + "/" + Outcome.Rec->Name, tree) + " " +
                                   std::to_string(static_cast<int>(Outcome.KeptBy)));
    });
    job.SetOnChangedSinceDecision([&](const std::string& Path) { outcome.Changed.push_back(Relative(Path, tree)); });
    Setup(job, tree);
    TStringList output;
    job.Run(output);
    setenv("PURGELL_DELETE_WORKERS", "1", 1);
    for (const std::string& line : output.Lines()) outcome.Lines.push_back(Relative(line, tree));
    outcome.Left = tree.List();
    outcome.Result = job.GetRunResult();
    return outcome;
}

TRunSeen RunWith(const char* Workers, bool LongLines, bool TwoMasks, bool Preview = false) {
    return RunJob(Workers, [&](TPurgell& Job, const TTempTree&) {
        if (TwoMasks) Job.AddMask("*.log");
        Job.SetRemoveEmptiedFolders(true);
        Job.SetAdvanced(LongLines);
        Job.SetPreview(Preview);
    });
}

void ExpectSameLines(const TRunSeen& Workers, const TRunSeen& Alone) {
    EXPECT_EQ(Workers.Lines, Alone.Lines);
    for (size_t i = 0; i < std::min(Workers.Lines.size(), Alone.Lines.size()); ++i)
        if (Workers.Lines[i] != Alone.Lines[i]) {
            ADD_FAILURE() << "line " << i << ": " << Workers.Lines[i] << " against " << Alone.Lines[i];
            break;
        }
    EXPECT_EQ(Workers.Lines.size(), Alone.Lines.size());
}

}  // namespace

TEST(RunWorkers, TheLinesTheirOrderAndTheFilesLeftAreThoseOfOneThread) {
    for (const bool preview : {false, true}) {
        for (const bool longLines : {false, true}) {
            for (const bool twoMasks : {false, true}) {
                SCOPED_TRACE(std::string(preview ? "preview, " : "delete, ") + (longLines ? "long lines" : "short lines") +
                             (twoMasks ? ", two masks" : ", one mask"));
                const TRunSeen alone = RunWith("1", longLines, twoMasks, preview);
                const TRunSeen workers = RunWith("2", longLines, twoMasks, preview);
                ASSERT_GT(alone.Lines.size(), 1000u);
                ExpectSameLines(workers, alone);
                EXPECT_EQ(workers.Left, alone.Left);
                EXPECT_EQ(workers.Result.Listed, alone.Result.Listed);
                EXPECT_GT(alone.Result.Freed, 0);
                EXPECT_EQ(workers.Result.Deleted, alone.Result.Deleted);
                EXPECT_EQ(workers.Result.Refused, alone.Result.Refused);
                EXPECT_EQ(workers.Result.FoldersRemoved, alone.Result.FoldersRemoved);
                EXPECT_EQ(workers.Result.Freed, alone.Result.Freed);
            }
        }
    }
}

TEST(RunWorkers, TheTotalsRulesKeepAndSendTheFilesOfOneThread) {
    // The bound is half the space of "many"'s f*.tmp (each but f0 holds a block); "big"'s files
    // hold none and are all kept.
    const auto halfOfMany = [](const TTempTree& Tree) {
        int64_t usage = 0;
        for (int d = 0; d < 40; ++d)
            for (int i = 0; i < 12; ++i) {
                struct stat st;
                if (lstat(Tree.Path("many/d" + std::to_string(d) + "/f" + std::to_string(i) + ".tmp").c_str(), &st) == 0)
                    usage += static_cast<int64_t>(st.st_blocks) * 512;
            }
        return usage / 2;
    };
    const struct {
        const char* What;
        bool Preview;
        bool TwoMasks;
        bool TellKept;
        TAgeBasis AgeBy;
    } cases[] = {
        {"a delete", false, false, false, TAgeBasis::Mtime},
        {"a delete of two masks, each kept file told", false, true, true, TAgeBasis::Mtime},
        {"a preview by last access, each kept file told", true, false, true, TAgeBasis::Atime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto setup = [&](TPurgell& Job, const TTempTree& Tree) {
            if (c.TwoMasks) Job.AddMask("*.log");
            Job.SetPreview(c.Preview);
            Job.SetReportKept(c.TellKept);
            Job.SetAgeBy(c.AgeBy);
            Job.SetMaxTotal(halfOfMany(Tree));
        };
        const TRunSeen alone = RunJob("1", setup);
        const TRunSeen workers = RunJob("2", setup);
        ASSERT_GT(alone.Lines.size(), 100u);
        ExpectSameLines(workers, alone);
        EXPECT_EQ(workers.Kept, alone.Kept);
        EXPECT_EQ(alone.Kept.empty(), !c.TellKept);
        EXPECT_EQ(workers.Left, alone.Left);
        EXPECT_EQ(workers.Result.Listed, alone.Result.Listed);
        EXPECT_EQ(workers.Result.Deleted, alone.Result.Deleted);
        EXPECT_EQ(workers.Result.Refused, alone.Result.Refused);
        EXPECT_EQ(workers.Result.Freed, alone.Result.Freed);
        EXPECT_TRUE(alone.Changed.empty() && workers.Changed.empty());
    }
}

// Rewrites each file named f3.tmp at its second look: the decision's look saw it as it was, the
// act's look finds it grown. Counts the looks that were not on the thread that runs the job.
struct TRewriteOnSecondLook {
    static inline std::mutex Mutex;
    static inline std::map<std::pair<int, std::string>, int> Looks;  // by folder handle's inode and name
    static inline std::thread::id RunThread;
    static inline std::atomic<int> AwayRewrites{0};
    static int FStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
        struct stat dir;
        if (std::string(Path) == "f3.tmp" && fstat(DirFd, &dir) == 0) {
            bool rewrite = false;
            {
                const std::lock_guard<std::mutex> lock(Mutex);
                rewrite = ++Looks[{static_cast<int>(dir.st_ino), Path}] == 2;
            }
            if (rewrite) {
                const int fd = openat(DirFd, Path, O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!write(fd, "more", 4);
                    close(fd);
                }
                if (std::this_thread::get_id() != RunThread) ++AwayRewrites;
            }
        }
        return RealSysCalls().FStatAt(DirFd, Path, St, Flags);
    }
};

TEST(RunWorkers, AFileRewrittenBeforeAWorkerActsOnItIsKeptAndSaid) {
    const auto setup = [](TPurgell& Job, const TTempTree&) { Job.SetMaxTotal(0); };
    TSysCallsOverride restore;
    Sys().FStatAt = TRewriteOnSecondLook::FStatAt;
    TRewriteOnSecondLook::RunThread = std::this_thread::get_id();
    TRewriteOnSecondLook::Looks.clear();
    const TRunSeen alone = RunJob("1", setup);
    TRewriteOnSecondLook::Looks.clear();
    TRewriteOnSecondLook::AwayRewrites = 0;
    const TRunSeen workers = RunJob("2", setup);
    EXPECT_GT(TRewriteOnSecondLook::AwayRewrites.load(), 0) << "a worker looked at a rewritten file as it acted";
    ASSERT_EQ(alone.Changed.size(), 40u) << "each f3.tmp";
    EXPECT_EQ(workers.Changed, alone.Changed) << "said in the walk's order";
    ExpectSameLines(workers, alone);
    EXPECT_EQ(workers.Left, alone.Left);
    for (int d = 0; d < 40; ++d) {
        const std::string kept = "many/d" + std::to_string(d) + "/f3.tmp";
        EXPECT_TRUE(std::find(workers.Left.begin(), workers.Left.end(), kept) != workers.Left.end()) << kept;
    }
}
