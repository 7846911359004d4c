// A run asked to stop: it ends after the entry in hand, every line it wrote is true of the disk, and
// the next run is not affected. With the deletes on workers, the entries in hand are those the
// workers acted on before the stop reached them, each with its line.
#include "FolderPool.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Output lines that ask the job to stop once StopAfter lines have been added, as a signal handler
// or the window's Stop button would while the run is on.
class TStoppingLines final : public TStringList {
public:
    TStoppingLines(TPurgell& Job, int StopAfter) : FJob(Job), FStopAfter(StopAfter) {}
    int Add(const std::string& S) override {
        const int index = TStringList::Add(S);
        if (Count() == FStopAfter) FJob.RequestStop();
        return index;
    }

private:
    TPurgell& FJob;
    int FStopAfter;
};

struct TStopCase {
    const char* Title;
    std::vector<std::string> Masks;
    bool TwoDirectories;
    bool Preview;
    int Lines;  // of the whole run
};

// Two folders of 20 files each, a subfolder in each, so that a stop can land in a folder's own
// files, between folders, between masks and between listed directories.
void MakeTree(TTempTree& Tree) {
    for (const char* top : {"one", "two"})
        for (int i = 0; i < 10; ++i) {
            Tree.File(std::string(top) + "/f" + std::to_string(i) + ".tmp");
            Tree.File(std::string(top) + "/f" + std::to_string(i) + ".log");
            Tree.File(std::string(top) + "/sub/g" + std::to_string(i) + ".tmp");
        }
}

}  // namespace

TEST(RunStop, TheRunEndsAfterTheEntryInHandAndEveryLineIsTrue) {
    const TStopCase cases[] = {
        {"one mask", {"*.tmp"}, false, false, 20},
        {"several masks", {"*.tmp", "*.log"}, false, false, 30},
        {"several directories", {"*.tmp"}, true, false, 40},
        {"several masks and directories", {"*.log", "*.tmp"}, true, false, 60},
        {"preview", {"*.tmp", "*.log"}, true, true, 60},
    };
    for (const TStopCase& c : cases) {
        for (const int stopAfter : {1, 7, 10, 11, 19, 25, 35, 45, c.Lines - 1}) {
            if (stopAfter >= c.Lines) continue;
            SCOPED_TRACE(std::string(c.Title) + ", stop after " + std::to_string(stopAfter) + " lines");
            TTempTree tree;
            MakeTree(tree);
            TPurgell job;
            job.AddDirectory(tree.Path("one"));
            if (c.TwoDirectories) job.AddDirectory(tree.Path("two"));
            for (const std::string& mask : c.Masks) job.AddMask(mask);
            job.SetRecursive(true);
            job.SetPreview(c.Preview);

            TStoppingLines lines(job, stopAfter);
            job.Run(lines);
            if (c.Preview || DeleteWorkers() == 1)
                EXPECT_EQ(lines.Count(), stopAfter) << "the run must end right after the line that asked it to stop";
            else
                EXPECT_GE(lines.Count(), stopAfter) << "every line up to the stop is written";
            EXPECT_TRUE(job.Stopped());
            const std::set<std::string> named(lines.Lines().begin(), lines.Lines().end());
            EXPECT_EQ(named.size(), lines.Lines().size()) << "no file is reported twice";
            for (const std::string& entry : tree.List()) {
                const std::string path = tree.Path(entry);
                if (entry.find('.') == std::string::npos) continue;  // a folder
                const bool reported = named.count(path) > 0;
                EXPECT_EQ(tree.Exists(entry), c.Preview || !reported)
                    << path << (reported ? " has a line but was not deleted" : " was deleted without a line");
            }
        }
    }
}

TEST(RunStop, AStopBetweenFoldersEndsTheRunBeforeTheNextFolder) {
    TTempTree tree;
    MakeTree(tree);
    TPurgell job;
    job.AddDirectory(tree.Path("one"));
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    int folders = 0;
    job.SetOnProgress([&] {
        if (++folders == 1) job.RequestStop();
    });
    TStringList lines;
    job.Run(lines);
    EXPECT_TRUE(job.Stopped());
    EXPECT_EQ(lines.Count(), 0) << "asked to stop on entering the first folder, the run handles none of its files";
    EXPECT_EQ(folders, 1) << "no further folder is entered";
    EXPECT_TRUE(tree.Exists("one/f0.tmp"));
}

TEST(RunStop, TheNextRunIsNotStopped) {
    TTempTree tree;
    MakeTree(tree);
    TPurgell job;
    job.AddDirectory(tree.Path("one"));
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    TStoppingLines first(job, 3);
    job.Run(first);
    ASSERT_TRUE(job.Stopped());

    TStringList second;
    job.Run(second);
    EXPECT_FALSE(job.Stopped()) << "a stop ends one run only";
    if (DeleteWorkers() == 1) EXPECT_EQ(first.Count(), 3);
    EXPECT_EQ(second.Count(), 20 - first.Count()) << "the second run deletes what the first left";
    EXPECT_FALSE(tree.Exists("one/sub/g9.tmp"));
}

TEST(RunStop, AStopAskedForBeforeTheRunEndsItAtOnceAndARunThatFinishedIsNotStopped) {
    TTempTree tree;
    MakeTree(tree);
    TPurgell job;
    job.AddDirectory(tree.Path("one"));
    job.AddMask("*.tmp");
    job.RequestStop();
    TStringList lines;
    job.Run(lines);
    EXPECT_TRUE(job.Stopped()) << "a signal that came while the job was being set up still stops it";
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_TRUE(tree.Exists("one/f0.tmp"));

    job.Run(lines);
    EXPECT_FALSE(job.Stopped());
    EXPECT_EQ(lines.Count(), 10);
}
