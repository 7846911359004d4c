// Deletes on workers (PURGELL_DELETE_WORKERS), and a preview's stats for the space it would free,
// give the run of the run's own thread: the same lines in the same order, the same files left, the
// same counts and space, on a tree of many folders, one of them larger than a worker's part, with
// read-only files, links, hard links across folders, names of other masks and folders that the run
// empties.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
};

TRunSeen RunWith(const char* Workers, bool LongLines, bool TwoMasks, bool Preview = false) {
    TTempTree tree;
    MakeTree(tree);
    setenv("PURGELL_DELETE_WORKERS", Workers, 1);
    TPurgell job;
    job.AddDirectory(tree.Path("big"));
    job.AddDirectory(tree.Path("many"));
    job.AddMask("*.tmp");
    if (TwoMasks) job.AddMask("*.log");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    job.SetAdvanced(LongLines);
    job.SetPreview(Preview);
    job.SetCountSpace(true);  // as both front ends ask
    TStringList output;
    job.Run(output);
    setenv("PURGELL_DELETE_WORKERS", "1", 1);
    TRunSeen outcome;
    for (std::string line : output.Lines()) {
        if (const size_t at = line.find(tree.Root()); at != std::string::npos) line.erase(at, tree.Root().size());
        outcome.Lines.push_back(line);
    }
    outcome.Left = tree.List();
    outcome.Result = job.GetRunResult();
    return outcome;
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
                EXPECT_EQ(workers.Lines, alone.Lines);
                for (size_t i = 0; i < std::min(workers.Lines.size(), alone.Lines.size()); ++i)
                    if (workers.Lines[i] != alone.Lines[i]) {
                        ADD_FAILURE() << "line " << i << ": " << workers.Lines[i] << " against " << alone.Lines[i];
                        break;
                    }
                EXPECT_EQ(workers.Lines.size(), alone.Lines.size());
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
