// The run result: what a run did, counted per outcome from the action's reports, with the disk
// space of what it deleted; the lines are made from the same outcomes.
#include "CountsTree.h"
#include "Purgell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t DiskBytes(const std::string& Path) {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}

TEST(RunResultTest, EveryOutcomeIsCountedOnceWithTheBytesOfWhatWasDeleted) {
    TTempTree tree;
    TCountsTree::Make(tree);
    tree.File("a.tmp", std::string(10000, 'x'));  // takes disk space of its own
    const int64_t bytes = DiskBytes(tree.Path("a.tmp")) + DiskBytes(tree.Path("sub/x.tmp")) +
                          DiskBytes(tree.Path("kept/y.tmp"));
    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask(TCountsTree::Mask);
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    std::vector<std::pair<int, std::string>> refusals;  // error and folder: the outcome lasts the call only
    job.SetOnOutcome([&](const TEntryOutcome& Outcome) {
        if (Outcome.Kind == TOutcome::Refused) refusals.emplace_back(Outcome.Error, Outcome.Folder);
    });
    TStringList lines;
    job.Run(lines);

    const TRunResult& result = job.GetRunResult();
    EXPECT_EQ(result.Deleted, TCountsTree::Deleted);
    EXPECT_EQ(result.Refused, TCountsTree::Refused);
    EXPECT_EQ(result.FoldersRemoved, TCountsTree::FoldersRemoved);
    EXPECT_EQ(result.Listed + result.Trashed + result.FoldersRefused, 0);
    EXPECT_EQ(result.Freed, bytes) << "the disk space of the deleted files";
    EXPECT_EQ(lines.Count(), result.Done() + result.NotDone() + result.FoldersRemoved) << "one line per outcome";
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].first, EACCES) << "a read-only file is refused as the system refuses a file it may not write";
    EXPECT_EQ(refusals[0].second, tree.Root());
    EXPECT_FALSE(result.Stopped);
}

TEST(RunResultTest, APreviewCountsWhatItListedAndTheNextRunStartsAfresh) {
    TTempTree tree;
    TCountsTree::Make(tree);
    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask(TCountsTree::Mask);
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    job.SetPreview(true);
    TStringList lines;
    job.Run(lines);
    EXPECT_EQ(job.GetRunResult().Listed, TCountsTree::Deleted + TCountsTree::Refused);
    EXPECT_EQ(job.GetRunResult().FoldersRemoved, 0) << "a preview removes no folder";
    job.ClearMasks();
    job.AddMask("none");
    job.Run(lines);
    EXPECT_EQ(job.GetRunResult().Listed, 0) << "the counts of the last run only";
}

// A file with several hard links frees its space once all of them go, and nothing while one stays:
// a preview, which removes none, says what the delete then frees.
TEST(RunResultTest, AFileFreesItsSpaceWithTheLastOfItsHardLinksInPreviewAndDelete) {
    TTempTree tree;
    const std::string content(20000, 'x');
    tree.File("two.tmp", content);  // its other link in another folder
    tree.Dir("sub");
    ASSERT_EQ(link(tree.Path("two.tmp").c_str(), tree.Path("sub/two-too.tmp").c_str()), 0);
    tree.File("three.tmp", content);  // three links in one folder
    ASSERT_EQ(link(tree.Path("three.tmp").c_str(), tree.Path("three-b.tmp").c_str()), 0);
    ASSERT_EQ(link(tree.Path("three.tmp").c_str(), tree.Path("three-c.tmp").c_str()), 0);
    tree.File("kept.tmp", content);  // one link outside the mask stays
    ASSERT_EQ(link(tree.Path("kept.tmp").c_str(), tree.Path("kept.keep").c_str()), 0);
    const int64_t bytes = DiskBytes(tree.Path("two.tmp")) + DiskBytes(tree.Path("three.tmp"));
    ASSERT_GT(bytes, 0);

    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetCountSpace(true);
    job.SetPreview(true);
    TStringList lines;
    job.Run(lines);
    EXPECT_EQ(job.GetRunResult().Listed, 6);
    EXPECT_EQ(job.GetRunResult().Freed, bytes) << "a preview: every link of two files is listed";
    job.SetPreview(false);
    job.Run(lines);
    EXPECT_EQ(job.GetRunResult().Deleted, 6);
    EXPECT_EQ(job.GetRunResult().Freed, bytes) << "the delete frees what the preview said";
    EXPECT_TRUE(tree.Exists("kept.keep"));
}


// A file that several masks match, or that lies below two listed folders, is listed (or refused)
// each time the run meets it; the result counts it once, as the delete that follows does.
TEST(RunResultTest, AFileMetTwiceCountsOnce) {
    struct TCase {
        const char* What;
        std::vector<const char*> Masks;
        std::vector<const char*> Folders;  // relative to the tree
        bool ExaminesEach;                 // lines with sizes, or the name alone
        long Lines;
        long Files;
    };
    const TCase cases[] = {
        {"overlapping masks", {"*.log.*", "*.gz"}, {""}, true, 7, 5},
        {"overlapping masks, lines of names alone", {"*.log.*", "*.gz"}, {""}, false, 7, 5},
        {"a listed folder below another", {"*.gz"}, {"", "/sub"}, true, 5, 4},
        {"two links in one folder, each its own entry", {"*.lnk", "l*"}, {""}, true, 4, 2},
    };
    for (const TCase& c : cases) {
        TTempTree tree;
        const std::string content(10000, 'x');
        for (const char* name : {"a.log.1.gz", "b.log.2.gz", "c.log.3", "d.gz", "sub/e.gz"}) tree.File(name, content);
        tree.File("link1.lnk", content);
        ASSERT_EQ(link(tree.Path("link1.lnk").c_str(), tree.Path("link2.lnk").c_str()), 0);
        const int64_t each = DiskBytes(tree.Path("d.gz"));
        TPurgell job;
        for (const char* folder : c.Folders) job.AddDirectory(tree.Root() + folder);
        for (const char* mask : c.Masks) job.AddMask(mask);
        job.SetRecursive(true);
        job.SetCountSpace(c.ExaminesEach);
        job.SetPreview(true);
        TStringList lines;
        job.Run(lines);
        EXPECT_EQ(lines.Count(), c.Lines) << c.What << ": a line each time the file is met";
        EXPECT_EQ(job.GetRunResult().Listed, c.Files) << c.What;
        const long files = c.Files;
        if (c.ExaminesEach)
            EXPECT_EQ(job.GetRunResult().Freed, std::string(c.What).find("links") != std::string::npos ? each : files * each)
                << c.What;
        job.SetPreview(false);
        job.Run(lines);
        EXPECT_EQ(job.GetRunResult().Deleted, files) << c.What << ": the delete that follows";
    }
}

TEST(RunResultTest, AReadOnlyFileTwoMasksMatchIsRefusedTwiceAndCountedOnce) {
    TTempTree tree;
    tree.File("a.log.gz");
    tree.MakeReadOnly("a.log.gz");
    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask("*.log*");
    job.AddMask("*.gz");
    TStringList lines;
    job.Run(lines);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(job.GetRunResult().Refused, 1);
}


// Each outcome says what it adds to Freed, so that a front end can sum the space by folder: a
// file's space goes with the last of its links, an empty file frees nothing.
TEST(RunResultTest, EachOutcomeCarriesTheSpaceItAddsToFreed) {
    for (const bool preview : {true, false}) {
        TTempTree tree;
        const std::string content(20000, 'x');
        tree.File("a/one.tmp", content);
        tree.File("a/two.tmp", content);
        tree.Dir("b");
        ASSERT_EQ(link(tree.Path("a/two.tmp").c_str(), tree.Path("b/two-too.tmp").c_str()), 0);
        tree.File("b/three.tmp", "");
        const int64_t one = DiskBytes(tree.Path("a/one.tmp")), two = DiskBytes(tree.Path("a/two.tmp"));
        ASSERT_GT(one, 0);
        TPurgell job;
        job.AddDirectory(tree.Root());
        job.AddMask("*.tmp");
        job.SetRecursive(true);
        job.SetCountSpace(true);
        job.SetPreview(preview);
        std::map<std::string, int64_t> frees;
        job.SetOnOutcome([&](const TEntryOutcome& Outcome) { frees[Outcome.Rec->Name] += Outcome.Frees; });
        TStringList lines;
        job.Run(lines);
        const char* run = preview ? "preview" : "delete";
        EXPECT_EQ(frees.size(), 4u) << run;
        EXPECT_EQ(frees["one.tmp"], one) << run;
        EXPECT_EQ(frees["two.tmp"] + frees["two-too.tmp"], two) << run << ": once, with the last of its links";
        EXPECT_TRUE(frees["two.tmp"] == 0 || frees["two-too.tmp"] == 0) << run;
        EXPECT_EQ(frees["three.tmp"], 0) << run;
        EXPECT_EQ(one + two, job.GetRunResult().Freed) << run;
    }
}

}  // namespace
