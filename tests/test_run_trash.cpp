// A run that moves files to the trash: the lines of a delete, every file restorable by a real trash
// client, refusals that never delete instead, no trash folder ever walked, and a folder swapped for
// a link during the run that leads nothing outside the tree into the trash.
#include "Purgell.h"
#include "Safety.h"
#include "ScopedEnv.h"
#include "Sys.h"
#include "TempTree.h"
#include "TrashClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using trashtest::Names;

// Takes its lines by value and sorts that copy, so a run's lines, whose order the walk decides,
// can be compared with an expected list written in any order.
std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// Every test gets its own tree, its own job and an XDG_DATA_HOME that points into the tree, so the
// home trash the job picks is Trash(), under the tree's data folder.
class TrashRun : public ::testing::Test {
protected:
    // Each test starts from a recursive trash run over *.tmp. Every folder the job reports as
    // unusable is kept as "folder: reason", so a test can count the reports and search their text.
    void SetUp() override {
        job.AddMask("*.tmp");
        job.SetRecursive(true);
        job.SetTrash(true);
        job.SetOnTrashUnusable([this](const std::string& Dir, const std::string& Reason) {
            unusable.push_back(Dir + ": " + Reason);
        });
    }
    // A fresh TStringList per call keeps one run's lines out of the next; the lines come back in
    // the order the job added them.
    std::vector<std::string> Run() {
        TStringList output;
        job.Run(output);
        return output.Lines();
    }
    // The trash folders the job says it used, which the tests compare with Trash() or with a file
    // system's own top trash.
    std::vector<std::string> Locations() const {
        TStringList locations;
        job.GetTrashLocations(locations);
        return locations.Lines();
    }
    std::string Trash() const { return dataHome + "/Trash"; }

    // Declared before dataHome, whose initializer calls tree.Path: members are built in
    // declaration order, so moving this below would read a tree not yet built.
    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    TPurgell job;
    std::vector<std::string> unusable;
    // Declared after dataHome, so the variable is set from a finished path before SetUp or any
    // test body runs.
    const TScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome};
};

// The trash run must give the same bare-path lines a delete gives. The file that matches no mask
// stays, and each moved file is named as itself in the trash's files folder.
TEST_F(TrashRun, EveryMatchedFileGoesToTheTrashWithTheLineADeleteGivesAndIsRestoredWhole) {
    const std::string a = tree.File("work/a.tmp", "alpha"), b = tree.File("work/sub/b.tmp", "beta");
    tree.File("work/keep.txt", "kept");
    job.AddDirectory(tree.Path("work"));
    EXPECT_EQ(Sorted(Run()), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(tree.Exists("work/a.tmp") || tree.Exists("work/sub/b.tmp")) << "a trashed file is still in place";
    EXPECT_TRUE(tree.Exists("work/keep.txt"));
    EXPECT_EQ(Names(Trash() + "/files"), (std::vector<std::string>{"a.tmp", "b.tmp"}));
    EXPECT_EQ(Locations(), std::vector<std::string>{Trash()});
    EXPECT_EQ(unusable, std::vector<std::string>{});
    // The skip comes after the job's own checks, so those still run where the client is missing.
    // Restoring only what lay under work/sub brings b back with its contents.
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), (std::vector<std::string>{a, b}));
    trashtest::RestoreOnly(tree.Path("work/sub"), dataHome, tree.Root());
    EXPECT_EQ(ReadWholeFile(b), "beta");
}

// A file the read-only test refuses gets a "NOT DELETED: " line, keeps its contents, and nothing
// reaches the trash.
TEST_F(TrashRun, AReadOnlyFileIsRefusedAndStaysWhereItIs) {
    const std::string locked = tree.File("work/locked.tmp", "locked");
    tree.MakeReadOnly("work/locked.tmp");
    job.AddDirectory(tree.Path("work"));
    EXPECT_EQ(Run(), std::vector<std::string>{"NOT DELETED: " + locked});
    EXPECT_EQ(ReadWholeFile(locked), "locked");
    EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{});
}

TEST_F(TrashRun, APreviewOnlyLists) {
    const std::string a = tree.File("work/a.tmp");
    job.AddDirectory(tree.Path("work"));
    job.SetPreview(true);
    EXPECT_EQ(Run(), std::vector<std::string>{a});
    EXPECT_TRUE(tree.Exists("work/a.tmp"));
    // A preview must not even create the trash folder.
    EXPECT_FALSE(fs::exists(Trash())) << "a preview made the trash";
}

// Here data/Trash is a link to a folder elsewhere, so the trash is unusable.
TEST_F(TrashRun, WithoutAUsableTrashEveryFileIsRefusedNeverDeletedAndTheFolderReportedOnce) {
    const std::string elsewhere = tree.Dir("elsewhere");
    tree.Dir("data");
    tree.Link("data/Trash", elsewhere);
    // b.tmp.tmp matches both *.tmp and the added *.tmp.tmp, so it is refused once per mask. That
    // gives three lines for two files, while the folder is reported once only.
    const std::string a = tree.File("work/a.tmp"), b = tree.File("work/b.tmp.tmp");
    job.AddMask("*.tmp.tmp");
    job.AddDirectory(tree.Path("work"));
    EXPECT_EQ(Sorted(Run()), Sorted({"NOT DELETED: " + a, "NOT DELETED: " + b, "NOT DELETED: " + b}));
    EXPECT_TRUE(tree.Exists("work/a.tmp") && tree.Exists("work/b.tmp.tmp")) << "a file was deleted instead";
    // Nothing may reach the link's target, neither a moved file nor trash metadata.
    EXPECT_EQ(Names(elsewhere), std::vector<std::string>{}) << "the link was followed";
    ASSERT_EQ(unusable.size(), 1u);
    EXPECT_NE(unusable[0].find(" is a link"), std::string::npos) << unusable[0];
}

// The first run creates the trash inside the tree. The second job walks the whole root with "*"
// and hidden names shown, yet no line may start with the trash path. The new file lands beside the
// first, each with its own .trashinfo.
TEST_F(TrashRun, ATrashInsideAListedFolderIsNotWalkedEvenWithHiddenNames) {
    const std::string first = tree.File("work/first.tmp");
    job.AddDirectory(tree.Path("work"));
    ASSERT_EQ(Run(), std::vector<std::string>{first});
    TPurgell again;
    again.AddDirectory(tree.Root());
    again.AddMask("*");
    again.SetRecursive(true);
    again.SetShowHidden(true);
    again.SetTrash(true);
    tree.File("work/second.tmp");
    TStringList output;
    again.Run(output);
    for (const std::string& line : output.Lines())
        EXPECT_FALSE(line.starts_with(Trash())) << "a file of the trash was trashed again: " << line;
    EXPECT_EQ(Names(Trash() + "/files"), (std::vector<std::string>{"first.tmp", "second.tmp"}));
    EXPECT_EQ(Names(Trash() + "/info"), (std::vector<std::string>{"first.tmp.trashinfo", "second.tmp.trashinfo"}));
}

TEST_F(TrashRun, AListedFolderInsideATrashIsNotWalked) {
    tree.File("work/first.tmp");
    job.AddDirectory(tree.Path("work"));
    ASSERT_EQ(Run().size(), 1u);
    // A listed folder that is the trash itself, or its files folder, gives no lines and one
    // unusable report, and the trash's contents stay as they were.
    for (const char* inside : {"data/Trash", "data/Trash/files"}) {
        TPurgell again;
        again.AddDirectory(tree.Path(inside));
        again.AddMask("*");
        again.SetRecursive(true);
        again.SetTrash(true);
        std::vector<std::string> reports;
        // Folder and reason are joined without a separator here, since only the count is checked.
        again.SetOnTrashUnusable([&](const std::string& Dir, const std::string& Reason) { reports.push_back(Dir + Reason); });
        TStringList output;
        again.Run(output);
        EXPECT_EQ(output.Lines(), std::vector<std::string>{}) << inside;
        EXPECT_EQ(reports.size(), 1u) << inside;
        EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{"first.tmp"}) << inside;
    }
}

// The preview of a trash run must list exactly what the real run would move. From the root that is
// only the new file; from inside the trash it is nothing, with one report.
TEST_F(TrashRun, ItsPreviewWalksNoTrashFolderEither) {
    const std::string first = tree.File("work/first.tmp");
    job.AddDirectory(tree.Path("work"));
    ASSERT_EQ(Run().size(), 1u);
    const std::string second = tree.File("work/second.tmp");
    const struct {
        const char* Listed;
        std::vector<std::string> Lines;
        // The number of unusable reports the preview must give for this listed folder.
        size_t Reports;  // the listed folder lies in a trash
    } cases[] = {
        {"", {second}, 0},
        {"data/Trash", {}, 1},
        {"data/Trash/files", {}, 1},
    };
    for (const auto& c : cases) {
        TPurgell preview;
        // An empty Listed stands for the tree's root.
        preview.AddDirectory(c.Listed[0] ? tree.Path(c.Listed) : tree.Root());
        preview.AddMask("*.tmp");
        preview.SetRecursive(true);
        preview.SetShowHidden(true);
        preview.SetTrash(true);
        preview.SetPreview(true);
        size_t reports = 0;
        preview.SetOnTrashUnusable([&](const std::string&, const std::string&) { ++reports; });
        TStringList output;
        preview.Run(output);
        EXPECT_EQ(output.Lines(), c.Lines) << "listed " << c.Listed << ": the trash run trashes only these";
        EXPECT_EQ(reports, c.Reports) << c.Listed;
    }
}

// The first rename the job asks for runs this hook first. The hook moves work/sub aside and puts a
// link to an outside folder in its place. The outside file must keep its place and contents, while
// own.tmp still reaches the trash through the folder the run had already entered.
TEST_F(TrashRun, AFolderSwappedForALinkDuringTheRunLeadsNothingOutsideIntoTheTrash) {
    TTempTree outside;
    outside.File("victims/precious.tmp", "precious");
    tree.File("work/sub/own.tmp", "own");
    job.AddDirectory(tree.Path("work"));
    TSysCallsOverride restore;
    // The replaced call takes no captures, so the swap reaches it through a static. It clears
    // itself after the first call, so the swap happens once.
    static std::function<void()> beforeMove;
    beforeMove = [&] {
        fs::rename(tree.Path("work/sub"), tree.Path("work/sub.away"));
        fs::create_directory_symlink(outside.Path("victims"), tree.Path("work/sub"));
        beforeMove = nullptr;
    };
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        if (beforeMove) beforeMove();
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    // The line keeps the path as walked, although the folder now lies at work/sub.away.
    EXPECT_EQ(Run(), std::vector<std::string>{tree.Path("work/sub/own.tmp")});
    EXPECT_EQ(ReadWholeFile(outside.Path("victims/precious.tmp")), "precious") << "a file outside the tree moved";
    EXPECT_EQ(ReadWholeFile(Trash() + "/files/own.tmp"), "own");
}

TEST_F(TrashRun, TheTrashsFilesFolderRemovedDuringTheRunRefusesEveryFileLeftAndSaysWhy) {
    const std::string a = tree.File("work/a.tmp", "a"), b = tree.File("work/b.tmp", "b"), c = tree.File("work/c.tmp", "c");
    tree.Dir("data/Trash/files");
    tree.Dir("data/Trash/info");
    job.AddDirectory(tree.Path("work"));
    std::vector<std::string> reasons;
    job.SetOnTrashRefused([&](const std::string& Path, const std::string& Reason) { reasons.push_back(Path + ": " + Reason); });
    TSysCallsOverride restore;
    // Static for the same reason as beforeMove: the hook has no captures.
    static std::string files;
    files = Trash() + "/files";
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        // After the first call removes the folder, rmdir on the missing path only fails, so later
        // renames see the same missing folder.
        rmdir(files.c_str());  // once open, then removed by another program
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    EXPECT_EQ(Sorted(Run()), Sorted({"NOT DELETED: " + a, "NOT DELETED: " + b, "NOT DELETED: " + c}))
        << "a file the trash could not take was counted as gone";
    EXPECT_EQ(ReadWholeFile(a) + ReadWholeFile(b) + ReadWholeFile(c), "abc");
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_NE(reasons[0].find("files was removed during the run"), std::string::npos) << reasons[0];
    EXPECT_EQ(Names(Trash() + "/info"), std::vector<std::string>{}) << "an info file was left for a refused file";
}

// A folder put in place of a matched file between its examination and its move (with files an
// exclusion keeps) is not trashed: the run moves it back, and the file gets its refusal line.
TEST_F(TrashRun, AFolderSwappedInForAMatchedFileStaysWithWhatItHoldsAndTheFileIsRefused) {
    // The excluded .log keeps the folder from being emptied, so its contents show whether it was
    // trashed or put back.
    const std::string a = tree.File("work/a.tmp", "mine");
    tree.File("work/keep/excluded.log", "theirs");
    job.AddDirectory(tree.Path("work"));
    job.AddExcludeMask("*.log");
    std::vector<std::string> reasons;
    job.SetOnTrashRefused([&](const std::string& Path, const std::string& Reason) { reasons.push_back(Path + ": " + Reason); });
    TSysCallsOverride restore;
    static std::string work;
    work = tree.Path("work");
    Sys().RenameAt2 = [](int A, const char* B, int C, const char* D, unsigned F) {
        // Only the rename of a.tmp triggers the swap, and only while keep still exists, which
        // limits it to one time. The real file goes to aside.tmp and the folder takes its name.
        if (std::string(B) == "a.tmp" && fs::exists(work + "/keep")) {
            fs::rename(work + "/a.tmp", work + "/aside.tmp");
            fs::rename(work + "/keep", work + "/a.tmp");
        }
        return RealSysCalls().RenameAt2(A, B, C, D, F);
    };
    EXPECT_EQ(Run(), std::vector<std::string>{"NOT DELETED: " + a});
    EXPECT_EQ(ReadWholeFile(tree.Path("work/a.tmp/excluded.log")), "theirs") << "the folder swapped in was not put back";
    EXPECT_EQ(ReadWholeFile(tree.Path("work/aside.tmp")), "mine");
    EXPECT_EQ(Names(Trash() + "/files"), std::vector<std::string>{});
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("put back"), std::string::npos) << reasons[0];
}

// ---- A listed folder on a second file system (a tmpfs, as root) -------------------------------

TEST_F(TrashRun, FilesOfAnotherFileSystemGoToItsTopTrashWhichNoRunWalks) {
    // A 1 MiB (1 << 20 bytes) tmpfs is mounted on mnt, which needs root, so the test skips where
    // the mount fails.
    const std::string top = tree.Dir("mnt");
    safety::TMount mount;
    if (!mount.Tmpfs(top, 1 << 20)) GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << mount.Error;
    const std::string a = tree.File("mnt/deep/a.tmp", "on the tmpfs");
    job.AddDirectory(top);
    EXPECT_EQ(Run(), std::vector<std::string>{a});
    // A file on another file system goes to that file system's own .Trash-<uid> at its top, named
    // here by the real uid. The home trash gets nothing, and the reported location is the
    // canonical path.
    const std::string own = top + "/.Trash-" + std::to_string(getuid());
    EXPECT_EQ(ReadWholeFile(own + "/files/a.tmp"), "on the tmpfs");
    EXPECT_EQ(Locations(), std::vector<std::string>{fs::canonical(own).string()});
    EXPECT_FALSE(fs::exists(Trash() + "/files/a.tmp"));

    // A second run over the mount with "*" and hidden names must not walk the top trash, so the
    // moved file stays its only entry.
    TPurgell again;
    again.AddDirectory(top);
    again.AddMask("*");
    again.SetRecursive(true);
    again.SetShowHidden(true);
    again.SetTrash(true);
    TStringList output;
    again.Run(output);
    EXPECT_EQ(output.Lines(), std::vector<std::string>{}) << "the top trash was walked";
    EXPECT_EQ(Names(own + "/files"), std::vector<std::string>{"a.tmp"});
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    trashtest::RestoreOnly(fs::canonical(top).string() + "/deep", dataHome, tree.Root());
    EXPECT_EQ(ReadWholeFile(a), "on the tmpfs");
    mount.Unmount();
}

}  // namespace

namespace {

// The job's purge of the trash: its own state folder, so that a purge of every age takes no other
// test's entries.
class TrashRunPurge : public TrashRun {
protected:
    // Set after the base's members, so the trash entries the job records land in this test's own
    // state folder.
    const TScopedEnv stateHomeEnv{"XDG_STATE_HOME", tree.Path("state")};
};

// The 1000-byte file from this run and the 2-byte one later make up the 1002 bytes the purge must
// report.
TEST_F(TrashRunPurge, EachRunThatChangesFilesEndsWithTheJobsPurgeOfPurgellsOwnEntries) {
    tree.File("work/a.tmp", std::string(1000, 'a'));
    job.AddDirectory(tree.Path("work"));
    Run();
    ASSERT_EQ(Names(Trash() + "/files"), std::vector<std::string>{"a.tmp"});
    // No purge span has been set yet, so the job reports no purge at all.
    EXPECT_FALSE(job.GetTrashPurge()) << "a job without a purge span purged";
    const bool client = trashtest::ClientInstalled();
    // With the client, another program's entry goes into the same trash. The purge must leave it,
    // since it was not the job's own.
    if (client) ASSERT_EQ(trashtest::Run("/usr/bin/trash-put", {tree.File("other/theirs.tmp", "t")}, dataHome, tree.Root()).Exit, 0);

    // A span of 0 makes every entry old enough to purge.
    job.SetPurgeTrashAfter(0);  // every age
    job.SetPreview(true);
    Run();
    EXPECT_FALSE(job.GetTrashPurge()) << "a preview purged";
    job.SetPreview(false);
    // A stop asked for before the run ends that run at once, so it changes no file and must not
    // purge.
    job.RequestStop();
    Run();
    EXPECT_FALSE(job.GetTrashPurge()) << "a stopped run purged";
    // Two entries with the client (the job's a.tmp and the other program's theirs.tmp), one
    // without.
    ASSERT_EQ(Names(Trash() + "/files").size(), client ? 2u : 1u);

    tree.File("work/b.tmp", "bb");
    // This run moves b.tmp and then purges both of the job's entries, a.tmp and b.tmp, while only
    // theirs.tmp, where it exists, stays.
    EXPECT_EQ(Run(), std::vector<std::string>{tree.Path("work/b.tmp")});
    ASSERT_TRUE(job.GetTrashPurge()) << "the run did not purge";
    EXPECT_EQ(job.GetTrashPurge()->Purged, 2) << "the earlier run's entry and this run's own";
    EXPECT_EQ(job.GetTrashPurge()->Bytes, 1002);
    EXPECT_EQ(job.GetTrashPurge()->NotPurged, 0);
    EXPECT_EQ(Names(Trash() + "/files"), client ? std::vector<std::string>{"theirs.tmp"} : std::vector<std::string>{})
        << "another program's entry was purged, or one of Purgell's was not";
}

}  // namespace
