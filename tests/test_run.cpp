// The deletion run on small real trees: which files, in which order, with which lines.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

namespace {

class RunTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so tree and job start empty, and SetUp runs before any file
    // is made. TZ is set to UTC and tzset() is called before anything reads local time, so the UTC
    // stamps used below, such as 1078410130 shown as 14:22:10, come out the same on every machine.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        // The format settings are global and some tests change ShortDateFormat or LongTimeFormat,
        // so they are reset here; otherwise one test's date format would leak into the next test's
        // lines.
        FormatSettings() = TFormatSettings();
    }

    std::vector<std::string> Run() {
        TStringList output;
        job.Run(output);
        return output.Lines();
    }

    // The lines relative to the tree's root, for readable expectations.
    std::vector<std::string> RunRelative() {
        // Removes the root and the one separator after it wherever it first appears in a line:
        // "/tmp/t/sub/b.tmp" becomes "sub/b.tmp", and "NOT DELETED: /tmp/t/locked.tmp" keeps its
        // prefix as "NOT DELETED: locked.tmp".
        std::vector<std::string> lines = Run();
        for (std::string& line : lines) {
            const size_t at = line.find(tree.Root());
            if (at != std::string::npos) line.erase(at, tree.Root().size() + 1);
        }
        return lines;
    }

    // Takes its copy by value and sorts it for tests where only the set of lines matters;
    // std::sort uses byte order, so "B.TMP" sorts before "a.tmp".
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    TTempTree tree;
    TPurgell job;
};

TEST_F(RunTest, OutputIsEmptiedAndStaysEmptyWithoutDirectoriesOrMasks) {
    tree.File("a.tmp");
    // The list already holds a line, so a count of zero shows that Run empties the output even
    // when it has nothing to do.
    TStringList output{"left over"};
    job.AddMask("*.tmp");
    job.Run(output);
    EXPECT_EQ(output.Count(), 0) << "no directories: the old lines must go and nothing be added";
    job.ClearMasks();
    job.AddDirectory(tree.Root());
    output.Add("left over");
    job.Run(output);
    EXPECT_EQ(output.Count(), 0) << "no masks";
    EXPECT_TRUE(tree.Exists("a.tmp"));
}

TEST_F(RunTest, DeletesMatchingFilesOnlyAndSaysSo) {
    tree.File("a.tmp");
    tree.File("B.TMP");
    tree.File("c.txt");
    tree.File("sub/d.tmp");
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    EXPECT_EQ(Sorted(RunRelative()), (std::vector<std::string>{"B.TMP", "a.tmp"}))
        << "masks match without regard to case; without recursion subfolders are left alone";
    EXPECT_EQ(tree.List(), (std::vector<std::string>{"c.txt", "sub", "sub/d.tmp"}));
}

TEST_F(RunTest, DirectoriesOuterMasksInnerEachMaskWalkingTheWholeTree) {
    tree.File("one/a.tmp");
    tree.File("one/a.log");
    tree.File("one/deep/b.tmp");
    tree.File("one/deep/b.log");
    tree.File("two/c.log");
    tree.File("two/c.tmp");
    job.AddDirectory(tree.Path("one"));
    job.AddDirectory(tree.Path("two"));
    job.AddMask("*.tmp");
    job.AddMask("*.log");
    job.SetRecursive(true);
    job.SetPreview(true);
    // All .tmp lines of "one", including its subfolder, come before any .log line, and "two" comes
    // only after both masks are done with "one". So the directory loop is outer, the mask loop is
    // inner, and each mask walks the whole tree on its own.
    EXPECT_EQ(RunRelative(), (std::vector<std::string>{"one/a.tmp", "one/deep/b.tmp", "one/a.log",
                                                       "one/deep/b.log", "two/c.tmp", "two/c.log"}));
}

TEST_F(RunTest, WalkIsDepthFirstPreOrder) {
    for (const char* f : {"1.tmp", "a/2.tmp", "a/b/3.tmp", "a/b/c/4.tmp", "a/d/5.tmp", "e/6.tmp", "e/f/7.tmp"})
        tree.File(f);
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    const std::vector<std::string> lines = RunRelative();
    ASSERT_EQ(lines.size(), 7u);
    // Every folder's lines form one block, its own files first.
    for (const std::string dir : {"", "a/", "a/b/", "a/b/c/", "a/d/", "e/", "e/f/"}) {
        std::vector<size_t> at;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(dir, 0) == 0) at.push_back(i);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << "the subtree of '" << dir << "' is split";
        const std::string& first = lines[at.front()];
        EXPECT_EQ(first.find('/', dir.size()), std::string::npos)
            << "'" << dir << "' must show its own file before its subfolders' files, got " << first;
    }
}

TEST_F(RunTest, PreviewListsEverythingAndDeletesNothing) {
    tree.File("a.tmp");
    tree.File("sub/b.tmp");
    const auto before = tree.List();
    job.AddDirectory(tree.Root());
    job.AddMask("*");
    job.SetRecursive(true);
    job.SetPreview(true);
    EXPECT_EQ(Sorted(RunRelative()), (std::vector<std::string>{"a.tmp", "sub/b.tmp"}));
    EXPECT_EQ(tree.List(), before);
}

TEST_F(RunTest, OverlappingMasksListTwiceInPreviewButDeleteOnce) {
    tree.File("report.tmp");
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.AddMask("report.*");
    job.SetPreview(true);
    // Preview deletes nothing, so the file matches both masks and is listed once per mask.
    EXPECT_EQ(RunRelative(), (std::vector<std::string>{"report.tmp", "report.tmp"}));
    job.SetPreview(false);
    EXPECT_EQ(RunRelative(), (std::vector<std::string>{"report.tmp"}))
        << "the second mask must no longer find what the first deleted";
}

TEST_F(RunTest, DirectoryListedWithItsOwnSubdirectoryIsProcessedTwice) {
    tree.File("sub/x.tmp");
    job.AddDirectory(tree.Root());
    job.AddDirectory(tree.Path("sub"));
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    // "sub" is reached once through the recursive walk of the root and once as a directory of its
    // own; no deduplication happens between directories.
    EXPECT_EQ(RunRelative(), (std::vector<std::string>{"sub/x.tmp", "sub/x.tmp"}));
}

TEST_F(RunTest, ReadOnlyFileIsRefused) {
    tree.File("locked.tmp");
    tree.MakeReadOnly("locked.tmp");
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    // A file the run cannot delete still gives a line, but with the "NOT DELETED: " prefix, and it
    // stays on disk.
    EXPECT_EQ(RunRelative(), std::vector<std::string>{"NOT DELETED: locked.tmp"});
    EXPECT_TRUE(tree.Exists("locked.tmp"));
}

TEST_F(RunTest, HiddenAndSystemEntriesAreNeverListedNorEntered) {
    tree.File(".hidden.tmp");
    tree.File(".cache/inside.tmp");
    tree.File("logs.old/entered.tmp");
    tree.File("v1.2/entered.tmp");
    // A named pipe whose name matches "*" must be neither listed nor touched, just like the hidden
    // names.
    ASSERT_EQ(mkfifo(tree.Path("pipe.tmp").c_str(), 0644), 0);
    job.AddDirectory(tree.Root());
    job.AddMask("*");
    job.SetRecursive(true);
    EXPECT_EQ(Sorted(RunRelative()), (std::vector<std::string>{"logs.old/entered.tmp", "v1.2/entered.tmp"}))
        << "dotted folder names are entered; hidden ones and pipes are not touched";
    EXPECT_TRUE(tree.Exists(".hidden.tmp"));
    EXPECT_TRUE(tree.Exists(".cache/inside.tmp"));
    EXPECT_TRUE(tree.Exists("pipe.tmp"));
}

TEST_F(RunTest, MasksThatCannotMatchFindNothing) {
    tree.File("a.tmp");
    tree.File("sub/a.tmp");
    job.AddDirectory(tree.Root());
    job.AddMask("");
    job.AddMask("sub/a.tmp");
    job.AddMask("*/*");
    job.SetRecursive(true);
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(tree.List().size(), 3u);
}

TEST_F(RunTest, TrailingSeparatorIsShownAsBuilt) {
    tree.File("a.tmp");
    job.AddDirectory(tree.Root() + "/");
    job.AddMask("*.tmp");
    job.SetPreview(true);
    // Run is used rather than RunRelative, because stripping the root and one separator would hide
    // the doubled "//" this test checks.
    EXPECT_EQ(Run(), std::vector<std::string>{tree.Root() + "//a.tmp"});
}

TEST_F(RunTest, AdvancedLinesCarryDateTimeAndSize) {
    FormatSettings().ShortDateFormat = "d/m/yy";
    FormatSettings().LongTimeFormat = "hh:nn:ss";
    tree.FileAt("old.tmp", 1078410130, std::string(512, 'x'));  // 2004-03-04 14:22:10 UTC
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetPreview(true);
    job.SetAdvanced(true);
    // The advanced line is name-date-time-size followed by "b": 512 bytes give "512b", and d/m/yy
    // turns 4 March 2004 into "4/3/04".
    EXPECT_EQ(RunRelative(), std::vector<std::string>{"old.tmp-4/3/04-14:22:10-512b"});
    job.SetAdvanced(false);
    EXPECT_EQ(RunRelative(), std::vector<std::string>{"old.tmp"});
}

TEST_F(RunTest, BothBoundsAreInclusiveToTheSecond) {
    // 2024-03-10 and 2024-03-12, UTC.
    const std::time_t march10 = 1710028800, march12 = march10 + 2 * 86400;
    // The from bound is March 10 plus a time of 0.25 of a day, that is 06:00:00, or march10 +
    // 21600. The stamps -2 and -1 fall outside it and the stamp at 21600 passes; the to side
    // mirrors this at March 12 18:00:00 (0.75 of a day).
    tree.FileAt("before-from.tmp", march10 + 6 * 3600 - 2);
    tree.FileAt("one-second-early.tmp", march10 + 6 * 3600 - 1);
    tree.FileAt("at-from.tmp", march10 + 6 * 3600);
    tree.FileAt("between.tmp", march10 + 86400);
    tree.FileAt("at-to.tmp", march12 + 18 * 3600);
    tree.FileAt("one-second-late.tmp", march12 + 18 * 3600 + 1);
    tree.FileAt("after-to.tmp", march12 + 18 * 3600 + 2);
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetPreview(true);
    job.SetAdvanced(true);
    job.SetUseFromDate(true);
    job.SetUseToDate(true);
    const TDateTime from = EncodeDate(2024, 3, 10), to = EncodeDate(2024, 3, 12);
    job.SetFromDate(from);
    job.SetFromTime(0.25);
    job.SetToDate(to);
    job.SetToTime(0.75);
    std::vector<std::string> names;
    // Advanced lines carry the date after the name, so each line is cut just after ".tmp" to
    // compare names only.
    for (const std::string& line : RunRelative()) names.push_back(line.substr(0, line.find(".tmp") + 4));
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"at-from.tmp", "at-to.tmp", "between.tmp"}));

    job.SetUseToDate(false);
    // With no upper bound, at-from, between, at-to, one-second-late and after-to pass, which makes
    // five.
    EXPECT_EQ(RunRelative().size(), 5u) << "with only the lower bound, later files all pass";
}

// A file stamped at a bound's second passes whether the bound was set directly or read back from a
// saved job file, for seconds all through the day; one second outside never does.
TEST_F(RunTest, ABoundReadFromItsJobFileSelectsTheSameFilesAsTheBoundTyped) {
    FormatSettings().ShortDateFormat = "yyyy/mm/dd";
    const std::time_t day = 1710028800;  // 2024-03-10 00:00:00 UTC
    // The midnight edges, the edges of the first second, minute and hour, the noon edges and the
    // last seconds of the day, plus a sample every 877 seconds from 7.
    std::vector<int> seconds = {0, 1, 59, 3599, 43199, 43200, 43201, 86398, 86399};
    for (int s = 7; s < 86400; s += 877) seconds.push_back(s);
    int mismatches = 0;
    for (const int second : seconds) {
        const std::string dir = tree.Dir("s" + std::to_string(second));
        tree.FileAt("s" + std::to_string(second) + "/early.tmp", day + second - 1);
        tree.FileAt("s" + std::to_string(second) + "/at.tmp", day + second);
        tree.FileAt("s" + std::to_string(second) + "/late.tmp", day + second + 1);
        // The bound is the day plus hours, minutes and seconds split from the second of the day:
        // 3599 gives 0:59:59.
        const TDateTime bound = EncodeDate(2024, 3, 10) + EncodeTime(second / 3600, second / 60 % 60, second % 60, 0);
        for (const bool lower : {true, false}) {
            TPurgell direct;
            direct.AddDirectory(dir);
            direct.AddMask("*.tmp");
            direct.SetPreview(true);
            direct.SetAdvanced(true);
            direct.SetUseFromDate(lower);
            direct.SetUseToDate(!lower);
            direct.SetFromDate(bound);  // a setter stores only while its bound is in use
            direct.SetFromTime(bound);
            direct.SetToDate(bound);
            direct.SetToTime(bound);
            direct.SetFileName(tree.Path("job"));
            ASSERT_EQ(direct.SaveJob(), 0) << direct.SaveFailureReason();
            TPurgell loaded;
            loaded.SetFileName(tree.Path("job"));
            ASSERT_EQ(loaded.LoadJob(), 0);

            // Both bounds are inclusive, so the file at the bound passes together with the one on
            // the inner side: later for a lower bound, earlier for an upper one.
            const std::set<std::string> expected = lower ? std::set<std::string>{"at.tmp", "late.tmp"}
                                                         : std::set<std::string>{"early.tmp", "at.tmp"};
            for (TPurgell* job : {&direct, &loaded}) {
                TStringList output;
                job->Run(output);
                std::set<std::string> names;
                for (const std::string& line : output.Lines()) {
                    // Takes the base name between the last '/' before ".tmp" and the end of
                    // ".tmp", dropping the folder and the advanced fields.
                    const size_t end = line.find(".tmp") + 4, start = line.rfind('/', end) + 1;
                    names.insert(line.substr(start, end - start));
                }
                if (names != expected) {
                    ++mismatches;
                    ADD_FAILURE() << (job == &direct ? "the bound as set" : "the bound read from its job file")
                                  << (lower ? ", lower" : ", upper") << " bound at second " << second
                                  << " of the day selected " << names.size() << " files, not the file at the bound "
                                  << "and the one on its inner side";
                }
            }
        }
        if (mismatches > 5) break;  // one kind of fault, reported a few times, is enough
    }
}

TEST_F(RunTest, LowerBoundAfterUpperBoundLetsNothingPass) {
    // The file's stamp, March 10 00:00 UTC, lies between the two days, yet it passes neither
    // bound, because the lower bound is later than the upper one.
    tree.FileAt("a.tmp", 1710028800);
    job.AddDirectory(tree.Root());
    job.AddMask("*");
    job.SetPreview(true);
    job.SetAdvanced(true);
    job.SetUseFromDate(true);
    job.SetUseToDate(true);
    job.SetFromDate(EncodeDate(2024, 3, 11));
    job.SetToDate(EncodeDate(2024, 3, 9));
    EXPECT_TRUE(Run().empty());
}

TEST_F(RunTest, MissingDirectoryContributesNothingAndTheRunGoesOn) {
    tree.File("keep/a.tmp");
    tree.Dir("gone");
    job.AddDirectory(tree.Path("gone"));
    job.AddDirectory(tree.Path("keep"));
    job.AddMask("*.tmp");
    // The folder is removed after it was added to the job, so the run meets a directory that no
    // longer exists; it gives no line for it and still processes "keep".
    ASSERT_EQ(rmdir(tree.Path("gone").c_str()), 0);
    EXPECT_EQ(RunRelative(), std::vector<std::string>{"keep/a.tmp"});
}

TEST_F(RunTest, LargeFileSizeIsShownInFull) {
    const std::string path = tree.File("big.tmp");
    // 5368709120 is 5 × 2^30 and does not fit in 32 bits, so the line must show every digit.
    // truncate makes the file sparse, so it uses little disk space.
    ASSERT_EQ(truncate(path.c_str(), 5368709120LL), 0);  // sparse 5 GiB
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetPreview(true);
    job.SetAdvanced(true);
    const std::vector<std::string> lines = Run();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("-5368709120b")) << lines[0];
}

}  // namespace
