// The run's own filters on small real trees: relative ages, exclude and skip-folder masks, size
// bounds, hidden names and emptied folders.
#include "Purgell.h"
#include "ScopedEnv.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

class FilterRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed zone keeps the date and time text in advanced lines the same on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        // Each test starts from the default format settings, so a setting changed by another test
        // cannot alter how lines are written.
        FormatSettings() = TFormatSettings();
        // The tree's root is always the first listed folder, so any folder a test adds is listed
        // after it and may be walked a second time.
        job.AddDirectory(tree.Root());
    }

    // The lines relative to the tree's root, in the run's order.
    std::vector<std::string> RunRelative() {
        TStringList output;
        job.Run(output);
        std::vector<std::string> lines = output.Lines();
        for (std::string& line : lines) {
            // Only the first occurrence of "<root>/" is cut, wherever it sits in the line, so "NOT
            // DELETED: <root>/locked/" becomes "NOT DELETED: locked/".
            const size_t at = line.find(tree.Root() + "/");
            if (at != std::string::npos) line.erase(at, tree.Root().size() + 1);
        }
        return lines;
    }

    // Sorting is for tests where the order across folders and masks is not under test.
    std::vector<std::string> RunSorted() {
        std::vector<std::string> lines = RunRelative();
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    TTempTree tree;
    TPurgell job;
};

// A clock fixed at a chosen moment that counts how often it is read.
struct TFixedClock {
    // The members are static because Time must be a plain function with no captures to be stored
    // in Sys().Time, and it still needs to reach them.
    static inline std::time_t Now = 0;
    static inline int Reads = 0;
    static std::time_t Time() {
        ++Reads;
        return Now;
    }
    // Building a second clock resets Reads to zero and points every read at the new moment, which
    // is how a test starts a fresh count.
    TFixedClock(std::time_t At) {
        Now = At;
        Reads = 0;
        // Restore is a member, so it is constructed before this body runs and is already in place
        // when Sys().Time is replaced.
        Sys().Time = Time;
    }
    TSysCallsOverride Restore;
};

using Lines = std::vector<std::string>;

TEST_F(FilterRunTest, AgesCountBackFromTheRunsStartBothBoundsInclusive) {
    const std::time_t start = 1700000000;
    // Thirty days in seconds. The three files sit one second either side of it and exactly on it.
    const int64_t span = 30 * 86400;
    TFixedClock clock(start);
    tree.FileAt("at.log", start - span);
    tree.FileAt("older.log", start - span - 1);
    tree.FileAt("newer.log", start - span + 1);
    job.AddMask("*.log");
    job.SetPreview(true);
    struct {
        int64_t OlderThan, NewerThan;
        Lines Expected;
    } const cases[] = {
        {span, -1, {"at.log", "older.log"}},
        {-1, span, {"at.log", "newer.log"}},
        {span, span, {"at.log"}},
        {span + 1, span - 1, {}},
        {-1, -1, {"at.log", "newer.log", "older.log"}},
    };
    // The same job is reused for every case, and each case sets both bounds so none carries over;
    // -1 leaves a bound off. For example, {span + 1, span - 1} wants an age of at least span + 1
    // and at most span - 1, so even at.log, aged exactly span, fails.
    for (const auto& c : cases) {
        job.SetOlderThan(c.OlderThan);
        job.SetNewerThan(c.NewerThan);
        EXPECT_EQ(RunSorted(), c.Expected) << "older than " << c.OlderThan << " s, newer than " << c.NewerThan << " s";
    }
}

TEST_F(FilterRunTest, AgesCombineWithTheDateRangeAndReadTheClockOncePerRun) {
    const std::time_t start = 1700000000;  // 2023-11-14 22:13:20 UTC
    TFixedClock clock(start);
    tree.FileAt("a/old.log", start - 40 * 86400);
    tree.FileAt("b/older.log", start - 400 * 86400);
    tree.FileAt("b/new.log", start - 86400);
    job.AddDirectory(tree.Path("a"));
    job.AddDirectory(tree.Path("b"));
    job.AddMask("*.log");
    job.AddMask("old*");
    job.SetRecursive(true);
    job.SetPreview(true);
    job.SetOlderThan(30 * 86400);
    // Three listed folders (root, a, b) times two matching masks: the root's recursive walk and
    // a's own walk each find a/old.log once per mask, four in all, and b/older.log likewise.
    // b/new.log is younger than the bound.
    EXPECT_EQ(RunSorted(), (Lines{"a/old.log", "a/old.log", "a/old.log", "a/old.log", "b/older.log",
                                  "b/older.log", "b/older.log", "b/older.log"}));
    // Six walks were made, three folders times two masks, and the clock was still read only once.
    EXPECT_EQ(TFixedClock::Reads, 1) << "a run reads the clock once, however many folders and masks";
    job.SetAdvanced(true);
    job.SetUseFromDate(true);
    // With the date range on, b/older.log drops out even though it is old enough, as the expected
    // lines show.
    job.SetFromDate(EncodeDate(2023, 1, 1));
    job.SetFromTime(0);
    const std::string longLine = "a/old.log-10/05/23-22:13:20-1b";  // the advanced switch shows details
    EXPECT_EQ(RunSorted(), (Lines{longLine, longLine, longLine, longLine}))
        << "the date range and the age must both hold";
    job.SetAdvanced(false);
    // The age is turned off, and a fresh clock sets Reads back to zero, so any read counted next
    // belongs to this run.
    job.SetOlderThan(-1);
    TFixedClock unused(start);
    // The lines are not checked; only the clock count after the run matters.
    RunRelative();
    EXPECT_EQ(TFixedClock::Reads, 0) << "without an age the run does not read the clock";
}

// Skip masks match a folder's name at any depth ("node_*" skips cache/node_modules too), and
// exclude masks ignore case ("keep*" drops sub/KEEP.log). Without hidden names, hidden files are
// not listed and hidden folders are not entered. The last case shows that a mask of "*" lists no
// folder.
TEST_F(FilterRunTest, ExclusionsSkippedFoldersAndHiddenNamesOnARealTree) {
    for (const char* file : {"app.log", "keep.log", "notes.txt", "sub/b.log", "sub/KEEP.log", "sub/c.txt",
                             "node_modules/d.log", "cache/node_modules/e.log", ".hidden.log", ".git/f.log",
                             "sub/.cfg/g.log"})
        tree.File(file);
    struct {
        Lines Masks, Excludes, Skips;
        bool Hidden, Recursive;
        Lines Expected;
    } const cases[] = {
        {{"*.log"}, {}, {}, false, true,
         {"app.log", "cache/node_modules/e.log", "keep.log", "node_modules/d.log", "sub/KEEP.log", "sub/b.log"}},
        {{"*.log"}, {"keep*"}, {}, false, true,
         {"app.log", "cache/node_modules/e.log", "node_modules/d.log", "sub/b.log"}},
        {{"*.log"}, {}, {"node_*"}, false, true, {"app.log", "keep.log", "sub/KEEP.log", "sub/b.log"}},
        {{"*.log"}, {"keep.*"}, {"node_modules"}, true, true,
         {".git/f.log", ".hidden.log", "app.log", "sub/.cfg/g.log", "sub/b.log"}},
        {{"*.log"}, {}, {".git", "node_modules"}, true, true,
         {".hidden.log", "app.log", "keep.log", "sub/.cfg/g.log", "sub/KEEP.log", "sub/b.log"}},
        {{"*.log"}, {}, {}, true, false, {".hidden.log", "app.log", "keep.log"}},
        {{"*.log", "*.txt"}, {"keep.*", "notes.*"}, {"node_modules"}, false, true,
         {"app.log", "sub/b.log", "sub/c.txt"}},
        {{"*"}, {"*.log"}, {"sub"}, false, true, {"notes.txt"}},
    };
    // In a preview nothing is deleted, so one tree serves every case.
    job.SetPreview(true);
    for (const auto& c : cases) {
        // Masks accumulate across Add calls, so each list is cleared before the case adds its own.
        job.ClearMasks();
        for (const std::string& mask : c.Masks) job.AddMask(mask);
        job.ClearExcludeMasks();
        for (const std::string& mask : c.Excludes) job.AddExcludeMask(mask);
        job.ClearSkipFolderMasks();
        for (const std::string& mask : c.Skips) job.AddSkipFolderMask(mask);
        job.SetShowHidden(c.Hidden);
        job.SetRecursive(c.Recursive);
        EXPECT_EQ(RunSorted(), c.Expected) << "masks " << testing::PrintToString(c.Masks) << ", excluded "
                                           << testing::PrintToString(c.Excludes) << ", skipped "
                                           << testing::PrintToString(c.Skips) << ", hidden " << c.Hidden;
    }
}

TEST_F(FilterRunTest, ExcludedFilesAreNeverDeleted) {
    tree.File("a.log");
    tree.File("a.keep.log");
    tree.File("skip/b.log");
    job.AddMask("*.log");
    job.AddExcludeMask("*.keep.*");
    job.AddSkipFolderMask("skip");
    job.SetRecursive(true);
    // A real run: only a.log is deleted.
    EXPECT_EQ(RunRelative(), (Lines{"a.log"}));
    // The excluded file and the file inside the skipped folder are still on disk, not merely left
    // out of the lines.
    EXPECT_EQ(tree.List(), (Lines{"a.keep.log", "skip", "skip/b.log"}));
}

TEST_F(FilterRunTest, SizeBoundsAreInclusiveToTheByte) {
    tree.File("99.bin", std::string(99, 'x'));
    tree.File("100.bin", std::string(100, 'x'));
    tree.File("101.bin", std::string(101, 'x'));
    job.AddMask("*.bin");
    job.SetPreview(true);
    struct {
        int64_t Larger, Smaller;
        Lines Expected;
    } const cases[] = {
        {100, -1, {"100.bin", "101.bin"}},
        {-1, 100, {"100.bin", "99.bin"}},
        {100, 100, {"100.bin"}},
        {101, 99, {}},
        {0, -1, {"100.bin", "101.bin", "99.bin"}},
    };
    for (const auto& c : cases) {
        job.SetLargerThan(c.Larger);
        job.SetSmallerThan(c.Smaller);
        EXPECT_EQ(RunSorted(), c.Expected) << "larger than " << c.Larger << ", smaller than " << c.Smaller;
    }
}

TEST_F(FilterRunTest, HiddenNamesKeepTheRulesForLinksAndSystemEntries) {
    tree.File(".conf");
    tree.Dir(".d");
    tree.File(".d/x");
    // .link points at a hidden folder; with hidden names shown it appears as one line, and .d/x
    // appears only once, reached through .d and not through the link.
    tree.Link(".link", tree.Path(".d"));
    job.AddMask("*");
    job.SetRecursive(true);
    job.SetPreview(true);
    EXPECT_EQ(RunSorted(), Lines{}) << "hidden names are left alone by default";
    job.SetShowHidden(true);
    EXPECT_EQ(RunSorted(), (Lines{".conf", ".d/x", ".link"})) << "a link to a folder is listed, not entered";
}

TEST_F(FilterRunTest, EmptiedFoldersGoBottomUpOthersStay) {
    tree.File("top.tmp");
    tree.File("a/x.tmp");
    tree.File("a/b/y.tmp");
    tree.Dir("empty");
    tree.File("keep/z.tmp");
    tree.File("keep/z.keep");
    // After w.tmp goes, inner still holds still-empty, which was empty before the run, so neither
    // folder is removed.
    tree.File("inner/w.tmp");
    tree.Dir("inner/still-empty");
    job.AddMask("*.tmp");
    job.AddMask("*.keep");
    // The exclusion wins over the "*.keep" mask, so keep/z.keep stays and keeps its folder from
    // being emptied.
    job.AddExcludeMask("*.keep");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);

    job.SetPreview(true);
    const Lines preview = RunSorted();
    // Folder lines end in '/'.
    EXPECT_EQ(std::count_if(preview.begin(), preview.end(), [](const std::string& l) { return l.back() == '/'; }), 0)
        << "a preview removes no folder and shows none";

    job.SetPreview(false);
    const Lines lines = RunRelative();
    Lines sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Lines{"a/", "a/b/", "a/b/y.tmp", "a/x.tmp", "inner/w.tmp", "keep/z.tmp", "top.tmp"}));
    // The index is in the run's own order; a missing line yields lines.size(), which would fail
    // the comparisons below.
    const auto at = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("a/b/y.tmp"), at("a/b/"));
    EXPECT_LT(at("a/b/"), at("a/")) << "a folder goes after the folders below it";
    EXPECT_EQ(tree.List(), (Lines{"empty", "inner", "inner/still-empty", "keep", "keep/z.keep"}))
        << "already empty folders, a folder holding an excluded file and the listed folder stay";
    // Exists("") checks the tree's root, which is the listed folder.
    EXPECT_TRUE(tree.Exists("")) << "the listed folder is never removed";
}

TEST_F(FilterRunTest, FoldersEmptiedAcrossSeveralMasksAreRemovedOnce) {
    // m is emptied only once the second mask has deleted y.log, yet it still gets a single "m/"
    // line.
    tree.File("m/x.tmp");
    tree.File("m/y.log");
    tree.File("n/z.tmp");  // emptied by the first mask; the last has nothing there
    tree.File("q/r/s.tmp");
    job.AddMask("*.tmp");
    job.AddMask("*.log");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    Lines lines = RunRelative();
    std::sort(lines.begin(), lines.end());
    // The nested folders q/r/ and q/ both go, and the listed root is left empty.
    EXPECT_EQ(lines, (Lines{"m/", "m/x.tmp", "m/y.log", "n/", "n/z.tmp", "q/", "q/r/", "q/r/s.tmp"}));
    EXPECT_EQ(tree.List(), Lines{});
}

TEST_F(FilterRunTest, AFolderThatCannotBeRemovedGivesANotDeletedLine) {
    struct THook {
        static int UnlinkAt(int Dir, const char* Path, int Flags) {
            // The hook sees a bare folder name together with a directory descriptor, so only
            // removing a folder named "locked" fails; file removals go through to the real call.
            if ((Flags & AT_REMOVEDIR) && std::strcmp(Path, "locked") == 0) {
                errno = EACCES;
                return -1;
            }
            return RealSysCalls().UnlinkAt(Dir, Path, Flags);
        }
    };
    // The override object is made before Sys().UnlinkAt is replaced.
    TSysCallsOverride restore;
    Sys().UnlinkAt = THook::UnlinkAt;
    tree.File("locked/a.tmp");
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    // The file's deletion line comes first, then the failed removal of its folder, with the
    // folder's trailing slash.
    EXPECT_EQ(RunRelative(), (Lines{"locked/a.tmp", "NOT DELETED: locked/"}));
    EXPECT_TRUE(tree.Exists("locked"));
}

// A folder listed below another listed folder is its own job: never removed as the other's
// emptied subfolder, whatever the number of masks, and its own turn finds it.
TEST_F(FilterRunTest, AListedFolderIsNeverRemovedAsAnEmptiedOne) {
    // Each round makes a new job but reuses the tree, so sub/a.tmp, deleted in the first round, is
    // made again.
    for (const bool laterMask : {false, true}) {
        SCOPED_TRACE(laterMask ? "a later mask" : "one mask");
        tree.File("sub/a.tmp");
        TPurgell nested;
        ASSERT_EQ(nested.AddDirectory(tree.Root()), 0);
        ASSERT_EQ(nested.AddDirectory(tree.Path("sub")), 0);
        // With "*.none" first, "*.tmp" becomes a later mask, the case where the folder empties
        // only after the first mask's walk.
        if (laterMask) nested.AddMask("*.none");
        nested.AddMask("*.tmp");
        nested.SetRecursive(true);
        nested.SetRemoveEmptiedFolders(true);
        int unreadable = 0;
        // Had the root's walk removed sub, sub's own turn could not read it and this count would
        // rise.
        nested.SetOnUnreadableDirectory([&](const std::string&, int) { ++unreadable; });
        TStringList output;
        nested.Run(output);
        // This run's lines carry full paths. The root's walk deletes sub/a.tmp, sub's own turn
        // finds nothing, and no "sub/" line appears.
        EXPECT_EQ(output.Lines(), Lines{tree.Path("sub/a.tmp")});
        EXPECT_TRUE(tree.Exists("sub")) << "a listed folder was removed";
        EXPECT_EQ(unreadable, 0) << "the listed folder's own turn could not read it";
    }
}

// The folder is checked to be the one the walk emptied just before it is removed: an empty folder
// put in its place meanwhile stays.
struct TSwapAfterDelete {
    // Static, so the capture-free hook can reach the path.
    static inline std::string Root;
    // Once a.tmp is deleted, its folder sub moves away and an empty folder takes its name.
    static int UnlinkAt(int Dir, const char* Path, int Flags) {
        // The real removal runs first; the swap follows only a successful removal of a.tmp.
        const int result = RealSysCalls().UnlinkAt(Dir, Path, Flags);
        if (result == 0 && std::strcmp(Path, "a.tmp") == 0) {
            EXPECT_EQ(rename((Root + "/sub").c_str(), (Root + "/moved").c_str()), 0);
            EXPECT_EQ(mkdir((Root + "/sub").c_str(), 0700), 0);
        }
        return result;
    }
};

TEST_F(FilterRunTest, AnEmptyFolderSwappedInForTheEmptiedOneStays) {
    using THook = TSwapAfterDelete;
    THook::Root = tree.Root();
    TSysCallsOverride restore;
    Sys().UnlinkAt = THook::UnlinkAt;
    tree.File("sub/a.tmp");
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    EXPECT_EQ(RunRelative(), Lines{"sub/a.tmp"});
    // Both the moved original, now empty, and the new empty sub remain.
    EXPECT_EQ(tree.List(), (Lines{"moved", "sub"})) << "the folder that took the emptied one's name was removed";
}

// With the trash, emptied folders stay: a restore would make them again, with another mode.
TEST_F(FilterRunTest, ATrashRunKeepsEmptiedFolders) {
    TTempTree data;
    // The trash is made under the second temporary tree rather than the user's own data folder.
    const TScopedEnv dataHome("XDG_DATA_HOME", data.Root());
    tree.File("sub/a.tmp");
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetRemoveEmptiedFolders(true);
    // The expected lines show only the file, with no "sub/" line.
    job.SetTrash(true);
    const Lines lines = RunRelative();
    EXPECT_EQ(lines, Lines{"sub/a.tmp"});
    EXPECT_TRUE(tree.Exists("sub"));
}

TEST_F(FilterRunTest, NewSettingsAreOffByDefaultAndAfterReset) {
    EXPECT_EQ(job.GetFilters(), TJobFilters());
    job.SetOlderThan(5);
    job.AddExcludeMask("*.keep");
    job.SetShowHidden(true);
    job.Reset();
    EXPECT_EQ(job.GetFilters(), TJobFilters());
    // -1 is the "off" value for the age bound.
    EXPECT_EQ(job.GetOlderThan(), -1);
    EXPECT_EQ(job.ClearExcludeMasks(), 1) << "nothing to clear after Reset";
}

}  // namespace
