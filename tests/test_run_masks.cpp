// Several masks on one tree: the lines come mask by mask as if each mask walked the tree on its own,
// while each folder is read from the file system only once per listed directory.
#include "FolderPool.h"
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void MakeFiles(TTempTree& Tree) {
    for (const char* file : {"a.tmp", "b.log", "c.bak", "Read.ME", "sub/d.TMP", "sub/e.log",
                             "sub/deeper/f.tmp", "sub/deeper/g.bak", "v1.2/h.log", "other/i.tmp"})
        Tree.File(file);
}

std::vector<std::string> RunJob(TPurgell& Job) {
    TStringList output;
    Job.Run(output);
    return output.Lines();
}

void SetUpJob(TPurgell& job, const TTempTree& Tree, const std::vector<std::string>& Masks, bool Preview) {
    job.AddDirectory(Tree.Root());
    for (const std::string& mask : Masks) job.AddMask(mask);
    job.SetRecursive(true);
    job.SetPreview(Preview);
}

// The lines of one job per mask, one after the other, on a tree of the same files: what several
// masks must give, written with Root in place of that tree's root.
std::vector<std::string> RunEachMaskAlone(const std::string& Root, const std::vector<std::string>& Masks,
                                          bool Preview) {
    TTempTree reference;
    MakeFiles(reference);
    std::vector<std::string> all;
    for (const std::string& mask : Masks) {
        TPurgell single;
    SetUpJob(single, reference, {mask}, Preview);
        for (std::string line : RunJob(single)) all.push_back(line.replace(0, reference.Root().size(), Root));
    }
    return all;
}

class RunMasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        FormatSettings() = TFormatSettings();
        MakeFiles(tree);
    }

    TTempTree tree;
};

const std::vector<std::string> Masks = {"*.tmp", "*.log", "*", "*.bak", "*.tmp"};

TEST_F(RunMasksTest, PreviewGivesTheLinesOfEachMaskInTurn) {
    TPurgell job;
    SetUpJob(job, tree, Masks, true);
    EXPECT_EQ(RunJob(job), RunEachMaskAlone(tree.Root(), Masks, true));
}

TEST_F(RunMasksTest, DeleteGivesTheLinesOfEachMaskInTurnAndLaterMasksMissWhatEarlierOnesDeleted) {
    TPurgell job;
    SetUpJob(job, tree, Masks, false);
    const std::vector<std::string> lines = RunJob(job);
    EXPECT_EQ(lines.size(), 10u) << "every file deleted once, by the first mask that matched it";
    EXPECT_EQ(lines, RunEachMaskAlone(tree.Root(), Masks, false));
}

TEST_F(RunMasksTest, EachFolderIsReadOncePerListedDirectory) {
    static int reads;
    reads = 0;
    TSysCallsOverride restore;
    Sys().GetDents = [](int Fd, void* Buffer, size_t Size) {
        ++reads;
        return RealSysCalls().GetDents(Fd, Buffer, Size);
    };
    TPurgell one;
    SetUpJob(one, tree, {"*.tmp"}, true);
    RunJob(one);
    const int readsForOneMask = reads;
    reads = 0;
    TPurgell five;
    SetUpJob(five, tree, Masks, true);
    RunJob(five);
    EXPECT_EQ(reads, readsForOneMask) << "five masks must not read the folders five times";
}

TEST_F(RunMasksTest, AFileReplacedByAFolderBetweenMasksGivesNoLine) {
    TPurgell job;
    SetUpJob(job, tree, {"*.tmp", "*.log"}, false);
    int entered = 0;
    job.SetOnProgress([&] {
        // The first mask enters the tree's 5 folders; the second starts with the root.
        if (++entered != 6) return;
        ASSERT_EQ(std::remove(tree.Path("b.log").c_str()), 0);
        ASSERT_EQ(mkdir(tree.Path("b.log").c_str(), 0755), 0);
    });
    for (const std::string& line : RunJob(job)) {
        EXPECT_EQ(line.find("NOT DELETED"), std::string::npos) << line;
        EXPECT_NE(line, tree.Path("b.log")) << "a folder is never deleted nor listed";
    }
    EXPECT_TRUE(tree.Exists("b.log"));
}

TEST_F(RunMasksTest, AFolderMovedOutOfTheTreeBetweenMasksIsLeftAlone) {
    TTempTree outside;
    TPurgell job;
    SetUpJob(job, tree, {"*.tmp", "*.log"}, false);
    int entered = 0;
    job.SetOnProgress([&] {
        if (++entered != 6) return;
        ASSERT_EQ(rename(tree.Path("sub").c_str(), outside.Path("sub").c_str()), 0);
        tree.File("sub/e.log");  // the same name, in another folder
    });
    RunJob(job);
    EXPECT_TRUE(outside.Exists("sub/e.log")) << "nothing outside the tree may be deleted";
}

// Folders opened during a run, counted through the system-call seam.
struct TFolderOpens {
    static inline int Count = 0;
    static int OpenAt(int DirFd, const char* Path, int Flags, mode_t Mode) {
        if (Flags & O_DIRECTORY) ++Count;
        return RealSysCalls().OpenAt(DirFd, Path, Flags, Mode);
    }
};

// The first mask walks all 5 folders; a later mask opens only the folders where it has a name to
// act on and those on the way to them, and none for a preview of short lines.
struct TLaterMaskOpens {
    std::vector<std::string> Masks;
    bool Preview;
    bool Advanced;
    int LaterOpens;
    // A preview on workers: the first walk's workers examine the later mask's files too, which
    // then open no folder.
    bool NoneWithWorkers = false;
};

const TLaterMaskOpens LaterMaskOpenTable[] = {
    {{"*.tmp", "*.log"}, false, false, 3},           // the root, sub and v1.2 hold a .log
    {{"*.tmp", "*.bak"}, false, false, 3},           // the root and sub/deeper, and sub on the way
    {{"*.tmp", "*.log"}, true, false, 0},            // short lines: the names as listed
    {{"*.tmp", "*.log"}, true, true, 3, true},       // long lines need each file's details
    {{"*.tmp", "*.zip"}, false, false, 0},           // nothing to do
    {{"*.log", "*.tmp", "*.bak"}, false, false, 7},  // 4 for .tmp (all but v1.2), 3 for .bak
};

TEST_F(RunMasksTest, LaterMasksOpenOnlyTheFoldersWhereTheyHaveSomethingToDo) {
    for (const TLaterMaskOpens& c : LaterMaskOpenTable) {
        TTempTree fresh;
        MakeFiles(fresh);
        TPurgell job;
        SetUpJob(job, fresh, c.Masks, c.Preview);
        job.SetAdvanced(c.Advanced);
        TSysCallsOverride restore;
        Sys().OpenAt = TFolderOpens::OpenAt;
        TFolderOpens::Count = 0;
        const std::vector<std::string> lines = RunJob(job);
        Sys() = RealSysCalls();
        const int expected = c.NoneWithWorkers && DeleteWorkers() > 1 ? 0 : c.LaterOpens;
        EXPECT_EQ(TFolderOpens::Count - 5, expected) << c.Masks.back() << (c.Preview ? " preview" : " delete");
        // The lines are still those of each mask walking the tree on its own (long lines carry
        // times that two trees need not share: their number is compared).
        const std::vector<std::string> alone = RunEachMaskAlone(fresh.Root(), c.Masks, c.Preview);
        if (c.Advanced)
            EXPECT_EQ(lines.size(), alone.size());
        else
            EXPECT_EQ(lines, alone);
    }
}

// Between the masks a folder on the way to a later mask's file is changed: it is never entered,
// and nothing outside the tree is touched.
TEST_F(RunMasksTest, AFolderOnTheWayChangedBetweenMasksIsNotEntered) {
    enum class TChange { MovedAndRecreated, SwappedForALink, Removed };
    for (const TChange change : {TChange::MovedAndRecreated, TChange::SwappedForALink, TChange::Removed}) {
        TTempTree fresh;
        TTempTree outside;
        MakeFiles(fresh);
        TPurgell job;
        SetUpJob(job, fresh, {"*.tmp", "*.bak"}, false);
        int entered = 0;
        job.SetOnProgress([&] {
            if (++entered != 6) return;
            ASSERT_EQ(rename(fresh.Path("sub").c_str(), outside.Path("sub").c_str()), 0);
            if (change == TChange::MovedAndRecreated) fresh.File("sub/deeper/g.bak");
            if (change == TChange::SwappedForALink) fresh.Link("sub", outside.Path("sub"));
        });
        const std::vector<std::string> lines = RunJob(job);
        EXPECT_TRUE(outside.Exists("sub/deeper/g.bak")) << "nothing outside the tree may be deleted";
        EXPECT_EQ(lines.back(), fresh.Path("c.bak")) << "the root's own file is still deleted";
        if (change == TChange::MovedAndRecreated)
            EXPECT_TRUE(fresh.Exists("sub/deeper/g.bak")) << "a folder made after the listing is not the one listed";
    }
}

// A later mask's files deep down a chain longer than the handles held open: each is reached
// through the folders on the way, and each is deleted once.
TEST_F(RunMasksTest, ALaterMaskReachesFilesDownAChainDeeperThanTheOpenHandles) {
    constexpr int Depth = 130;
    TTempTree deep;
    ASSERT_TRUE(MakeFolderChain(deep.Root(), "d", Depth, "x.log", 3));
    deep.File("top.log");
    TPurgell job;
    SetUpJob(job, deep, {"*.tmp", "*.log"}, false);
    const std::vector<std::string> lines = RunJob(job);
    ASSERT_EQ(lines.size(), size_t(Depth / 3 + 2)) << "every third folder, the deepest and the top";
    EXPECT_EQ(lines.front(), deep.Path("top.log"));
    for (const std::string& line : lines) EXPECT_EQ(line.find("NOT DELETED"), std::string::npos) << line;
    TPurgell again;
    SetUpJob(again, deep, {"*.log"}, true);
    EXPECT_TRUE(RunJob(again).empty()) << "every .log down the chain was deleted";
}

TEST_F(RunMasksTest, WithoutRecursionOnlyTheListedFolderCounts) {
    TPurgell job;
    SetUpJob(job, tree, {"*.log", "*.tmp"}, true);
    job.SetRecursive(false);
    EXPECT_EQ(RunJob(job), (std::vector<std::string>{tree.Path("b.log"), tree.Path("a.tmp")}));
}

}  // namespace
