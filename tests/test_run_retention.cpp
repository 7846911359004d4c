// The retention rules in a run on small real trees: keep the newest N, keep under a total, keep
// space free, the age basis, the preview agreeing with the run, and a file changed before the act.
#include "DirSearch.h"
#include "FileSystemKind.h"
#include "Purgell.h"
#include "ScopedEnv.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

const std::time_t Day = 86400;
const std::time_t Base = 1700000000;  // a fixed past moment: the files' times count from it

class RetentionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        FormatSettings() = TFormatSettings();
    }

    // The lines relative to Top, in the run's order.
    Lines RunRelative(TPurgell& Job, const std::string& Top) {
        TStringList output;
        Job.Run(output);
        Lines lines = output.Lines();
        for (std::string& line : lines) {
            const size_t at = line.find(Top + "/");
            if (at != std::string::npos) line.erase(at, Top.size() + 1);
        }
        return lines;
    }

    static Lines Sorted(Lines L) {
        std::sort(L.begin(), L.end());
        return L;
    }

    // Previews the job, then runs it for real: both must give the same lines, which are returned.
    Lines PreviewThenDelete(TPurgell& Job, const std::string& Top) {
        Job.SetPreview(true);
        const Lines preview = RunRelative(Job, Top);
        Job.SetPreview(false);
        const Lines deleted = RunRelative(Job, Top);
        EXPECT_EQ(preview, deleted) << "the preview lists what the run deletes, in the same order";
        return deleted;
    }

    // The job on the tree's root for the masks.
    void Job(std::initializer_list<const char*> Masks, bool Recursive = false) {
        job.AddDirectory(tree.Root());
        for (const char* mask : Masks) job.AddMask(mask);
        job.SetRecursive(Recursive);
    }

    Lines Run() { return RunRelative(job, tree.Root()); }

    TTempTree tree;
    TPurgell job;
};

// Sets the last access and last write of a file (its change time is then the clock's).
void SetTimes(const std::string& Path, std::time_t Access, std::time_t Write) {
    const struct timespec times[2] = {{Access, 0}, {Write, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << Path;
}

int64_t Usage(const std::string& Path) {
    struct stat st;
    EXPECT_EQ(lstat(Path.c_str(), &st), 0) << Path;
    return static_cast<int64_t>(st.st_blocks) * 512;
}

TEST_F(RetentionRunTest, KeepNewestRotatesInOneFolder) {
    for (int i = 1; i <= 5; ++i) tree.FileAt("backup" + std::to_string(i) + ".tar", Base + i * Day);
    tree.FileAt("notes.txt", Base);
    Job({"*.tar"});
    job.SetKeepNewest(2);
    EXPECT_EQ(Sorted(PreviewThenDelete(job, tree.Root())), (Lines{"backup1.tar", "backup2.tar", "backup3.tar"}));
    EXPECT_EQ(tree.List(), (Lines{"backup4.tar", "backup5.tar", "notes.txt"}));
}

TEST_F(RetentionRunTest, KeepNewestRanksEachSubfolderOnItsOwn) {
    for (const char* folder : {"a", "b", "b/c"})
        for (int i = 1; i <= 3; ++i) tree.FileAt(std::string(folder) + "/" + std::to_string(i) + ".log", Base + i * Day);
    Job({"*.log"}, true);
    job.SetKeepNewest(1);
    PreviewThenDelete(job, tree.Root());
    EXPECT_EQ(tree.List(), (Lines{"a", "a/3.log", "b", "b/3.log", "b/c", "b/c/3.log"}));
}

TEST_F(RetentionRunTest, KeepNewestBreaksTiesByTheGreaterName) {
    for (const char* name : {"a.bak", "c.bak", "B.bak", "b.bak"}) tree.FileAt(name, Base);
    Job({"*.bak"});
    job.SetKeepNewest(2);
    PreviewThenDelete(job, tree.Root());
    EXPECT_EQ(tree.List(), (Lines{"b.bak", "c.bak"})) << "byte order: 'B' sorts before 'a'";
}

TEST_F(RetentionRunTest, TwoMasksShareOneRanking) {
    // The two newest are both *.gz: every *.tar goes although it is its mask's newest.
    tree.FileAt("1.tar", Base + 1 * Day);
    tree.FileAt("2.tar", Base + 2 * Day);
    tree.FileAt("3.gz", Base + 3 * Day);
    tree.FileAt("4.gz", Base + 4 * Day);
    tree.FileAt("0.gz", Base);
    Job({"*.tar", "*.gz"});
    job.SetKeepNewest(2);
    EXPECT_EQ(PreviewThenDelete(job, tree.Root()).size(), 3u);
    EXPECT_EQ(tree.List(), (Lines{"3.gz", "4.gz"}));
}

TEST_F(RetentionRunTest, KeepNewestIsAFloorUnderOlderThan) {
    struct TCase {
        const char* What;
        int Keep;
        Lines Left;
    };
    const TCase cases[] = {
        {"every file is old: the newest two stay", 2, {"4.log", "5.log"}},
        {"without the floor all would go", 0, {}},
        {"a floor above the count keeps all", 9, {"1.log", "2.log", "3.log", "4.log", "5.log"}},
    };
    for (const TCase& c : cases) {
        TTempTree local;
        for (int i = 1; i <= 5; ++i) local.FileAt(std::to_string(i) + ".log", Base + i * Day);
        TPurgell rotation;
        rotation.AddDirectory(local.Root());
        rotation.AddMask("*.log");
        rotation.SetOlderThan(30 * Day);  // every file is years old
        rotation.SetKeepNewest(c.Keep);
        PreviewThenDelete(rotation, local.Root());
        EXPECT_EQ(local.List(), c.Left) << c.What;
    }
}

TEST_F(RetentionRunTest, KeepNewestAlsoHoldsFilesTheFiltersWouldKeep) {
    // The newest file is too small for the size filter, yet it counts in the ranking: only one
    // of the others is protected.
    tree.FileAt("1.log", Base + 1 * Day, std::string(100, 'x'));
    tree.FileAt("2.log", Base + 2 * Day, std::string(100, 'x'));
    tree.FileAt("3.log", Base + 3 * Day, "x");
    Job({"*.log"});
    job.SetLargerThan(50);
    job.SetKeepNewest(2);
    PreviewThenDelete(job, tree.Root());
    EXPECT_EQ(tree.List(), (Lines{"2.log", "3.log"}));
}

int EntryStats = 0;  // fstatat calls that name an entry (not those on a handle itself)

int CountingFStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
    if (Path[0] != '\0') ++EntryStats;
    return RealSysCalls().FStatAt(DirFd, Path, St, Flags);
}

TEST_F(RetentionRunTest, KeepNewestAloneLooksAtEachFileOfTheSetOnceAndOnlyWhereItMustRank) {
    for (const char* folder : {"a", "a/b"})
        for (int i = 1; i <= 4; ++i) {
            tree.FileAt(std::string(folder) + "/" + std::to_string(i) + ".tar", Base + i * Day);
            tree.FileAt(std::string(folder) + "/" + std::to_string(i) + ".log", Base + i * Day);
        }
    Job({"*.tar"}, true);
    const struct {
        const char* What;
        int Keep;
        bool Preview;
        size_t Lines;
        int Stats;
    } cases[] = {
        {"a folder holding no more than the rule keeps: no time is needed", 4, true, 0, 0},
        {"a preview of short lines: the ranking's look at each file of the set", 1, true, 6, 8},
        {"a delete: the ranking's, then the read-only test of each matched file", 1, false, 6, 8 + 8},
    };
    for (const auto& c : cases) {
        job.SetKeepNewest(c.Keep);
        job.SetPreview(c.Preview);
        TSysCallsOverride restore;
        Sys().FStatAt = CountingFStatAt;
        EntryStats = 0;
        EXPECT_EQ(Run().size(), c.Lines) << c.What;
        EXPECT_EQ(EntryStats, c.Stats) << c.What;
    }
}

TEST_F(RetentionRunTest, KeepNewestPreviewCountingSpaceLooksAtEachFileOfTheSetOnce) {
    // The ranking's look at a file gives the preview's line and the space it would free too.
    for (int i = 1; i <= 4; ++i) tree.FileAt(std::to_string(i) + ".tar", Base + i * Day, std::string(3000, 'x'));
    tree.FileAt("5.log", Base);
    Job({"*.tar"});
    job.SetKeepNewest(2);
    job.SetPreview(true);
    job.SetCountSpace(true);
    TSysCallsOverride restore;
    Sys().FStatAt = CountingFStatAt;
    EntryStats = 0;
    EXPECT_EQ(Sorted(Run()), (Lines{"1.tar", "2.tar"}));
    EXPECT_EQ(EntryStats, 4) << "each file of the set once, for the ranking and the line";
    EXPECT_GT(job.GetRunResult().Freed, 0) << "the lines carry the space they would free";
}

// Four files of growing size, the largest the newest; the bound is the usage of the newest ones.
class MaxTotalTest : public RetentionRunTest {
protected:
    void MakeFiles(TTempTree& Tree) {
        for (int i = 1; i <= 4; ++i)
            Tree.FileAt(std::to_string(i) + ".dat", Base + i * Day, std::string(static_cast<size_t>(i) * 5000, 'x'));
    }
    // A job that keeps the files of Tree under Bound.
    static void CapJob(TPurgell& Job, const TTempTree& Tree, int64_t Bound) {
        Job.AddDirectory(Tree.Root());
        Job.AddMask("*.dat");
        Job.SetMaxTotal(Bound);
    }
};

TEST_F(MaxTotalTest, CutsAtTheBoundAndOneByteEitherSide) {
    int64_t newest3 = 0;
    {
        TTempTree probe;
        MakeFiles(probe);
        for (int i = 2; i <= 4; ++i) newest3 += Usage(probe.Path(std::to_string(i) + ".dat"));
    }
    struct TCase {
        int64_t Bound;
        Lines Deleted;
    };
    const TCase cases[] = {
        {newest3, {"1.dat"}},
        {newest3 + 1, {"1.dat"}},
        {newest3 - 1, {"1.dat", "2.dat"}},
        {0, {"1.dat", "2.dat", "3.dat", "4.dat"}},
    };
    for (const TCase& c : cases) {
        TTempTree local;
        MakeFiles(local);
        TPurgell cap;
        CapJob(cap, local, c.Bound);
        EXPECT_EQ(Sorted(PreviewThenDelete(cap, local.Root())), c.Deleted) << "bound " << c.Bound;
    }
}

TEST_F(MaxTotalTest, TheActingWalkLooksOnlyAtTheFilesThatGo) {
    {
        const TFileHandle root = OpenListedDirectory(tree.Root());
        if (!ListingGivesInodes(root))
            GTEST_SKIP() << "the test folder's file system is not known to list the inodes a stat gives";
    }
    // 1.dat and 2.dat go. The decision looks at each file of the set once; after it, a preview
    // lists from what it saw, a delete checks each file that goes, and a reported kept file is
    // looked at to be told.
    const struct {
        const char* What;
        bool Preview;
        bool ReportKept;
        int Stats;
    } cases[] = {
        {"a preview", true, false, 4},
        {"a delete", false, false, 4 + 2},
        {"a delete telling each kept file", false, true, 4 + 4},
    };
    for (const auto& c : cases) {
        TTempTree local;
        MakeFiles(local);
        TPurgell cap;
        CapJob(cap, local, Usage(local.Path("4.dat")) + Usage(local.Path("3.dat")));
        cap.SetPreview(c.Preview);
        cap.SetCountSpace(true);
        int kept = 0;
        cap.SetOnOutcome([&](const TEntryOutcome& Outcome) { kept += Outcome.Kind == TOutcome::Kept ? 1 : 0; });
        cap.SetReportKept(c.ReportKept);
        const int64_t goes = Usage(local.Path("1.dat")) + Usage(local.Path("2.dat"));
        TSysCallsOverride restore;
        Sys().FStatAt = CountingFStatAt;
        EntryStats = 0;
        EXPECT_EQ(Sorted(RunRelative(cap, local.Root())), (Lines{"1.dat", "2.dat"})) << c.What;
        EXPECT_EQ(EntryStats, c.Stats) << c.What;
        EXPECT_EQ(kept, c.ReportKept ? 2 : 0) << c.What;
        EXPECT_EQ(cap.GetRunResult().Freed, goes) << c.What << ": the space of the files that go";
    }
}

TEST_F(MaxTotalTest, CountsHardLinksOnceAndTheWholeTree) {
    MakeFiles(tree);
    tree.Dir("sub");
    ASSERT_EQ(link(tree.Path("4.dat").c_str(), tree.Path("sub/4.dat").c_str()), 0);
    const int64_t bound = Usage(tree.Path("4.dat")) + Usage(tree.Path("3.dat"));
    Job({"*.dat"}, true);
    job.SetMaxTotal(bound);
    EXPECT_EQ(Sorted(PreviewThenDelete(job, tree.Root())), (Lines{"1.dat", "2.dat"}));
    EXPECT_EQ(tree.List(), (Lines{"3.dat", "4.dat", "sub", "sub/4.dat"}));
}

TEST_F(MaxTotalTest, AFileInATrashBelowTheListedFolderCountsForNothing) {
    // The home trash lies below the listed folder; the file moved there, the newest and the
    // largest, is no file of the set, as the run never enters a trash folder.
    const TScopedEnv dataHome("XDG_DATA_HOME", tree.Path("data"));
    tree.FileAt("big.dat", Base + 9 * Day, std::string(40000, 'x'));
    TPurgell first;
    first.AddDirectory(tree.Root());
    first.AddMask("big.dat");
    first.SetTrash(true);
    ASSERT_EQ(RunRelative(first, tree.Root()), Lines{"big.dat"});
    ASSERT_TRUE(tree.Exists("data/Trash/files/big.dat"));
    MakeFiles(tree);
    Job({"*.dat"}, true);
    job.SetTrash(true);
    job.SetMaxTotal(Usage(tree.Path("4.dat")) + Usage(tree.Path("3.dat")));
    EXPECT_EQ(Sorted(Run()), (Lines{"1.dat", "2.dat"}));
    EXPECT_TRUE(tree.Exists("3.dat") && tree.Exists("4.dat"));
}

TEST_F(MaxTotalTest, KeepNewestProtectsAndOnlyTheTotalSends) {
    MakeFiles(tree);
    Job({"*.dat"});
    job.SetMaxTotal(0);
    job.SetKeepNewest(1);
    job.SetOlderThan(0);
    EXPECT_EQ(Sorted(PreviewThenDelete(job, tree.Root())), (Lines{"1.dat", "2.dat", "3.dat"}));
    // Under the bound, the other filters send nothing on their own.
    TTempTree roomy;
    MakeFiles(roomy);
    TPurgell big;
    big.AddDirectory(roomy.Root());
    big.AddMask("*.dat");
    big.SetOlderThan(0);
    big.SetMaxTotal(int64_t(1) << 40);
    EXPECT_EQ(PreviewThenDelete(big, roomy.Root()), Lines{});
}

TEST_F(MaxTotalTest, AHardLinkToAFolderNewestKeepsItUnderEveryName) {
    // b/3.log, the newest of b, has a link a/old.log, an ordinary candidate of a.
    for (int i = 1; i <= 3; ++i)
        tree.FileAt("b/" + std::to_string(i) + ".log", Base + i * Day, std::string(5000, 'x'));
    tree.FileAt("a/new.log", Base + 9 * Day);
    ASSERT_EQ(link(tree.Path("b/3.log").c_str(), tree.Path("a/old.log").c_str()), 0);
    Job({"*.log"}, true);
    job.SetKeepNewest(1);
    job.SetMaxTotal(0);
    EXPECT_EQ(Sorted(PreviewThenDelete(job, tree.Root())), (Lines{"b/1.log", "b/2.log"}));
    EXPECT_EQ(tree.List(), (Lines{"a", "a/new.log", "a/old.log", "b", "b/3.log"}));
}

// The rewrite happens on the second look at the file: the first walk's stat decided, the act's
// stat finds it changed.
struct TRewriteOnSecondLook {
    static inline std::string Name;
    static inline int Looks = 0;
    static int FStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
        if (Name == Path && ++Looks == 2) {
            const int fd = openat(DirFd, Path, O_WRONLY | O_APPEND);
            if (fd >= 0) {
                (void)!write(fd, "more", 4);
                close(fd);
            }
        }
        return RealSysCalls().FStatAt(DirFd, Path, St, Flags);
    }
};

TEST_F(MaxTotalTest, AFileRewrittenAfterTheDecisionIsKeptAndSaid) {
    MakeFiles(tree);
    Job({"*.dat"});
    job.SetMaxTotal(0);
    Lines changed;
    job.SetOnChangedSinceDecision([&](const std::string& Path) { changed.push_back(Path); });
    TSysCallsOverride restore;
    TRewriteOnSecondLook::Name = "2.dat";
    TRewriteOnSecondLook::Looks = 0;
    Sys().FStatAt = TRewriteOnSecondLook::FStatAt;
    EXPECT_EQ(Sorted(Run()), (Lines{"1.dat", "3.dat", "4.dat"}));
    EXPECT_EQ(changed, Lines{tree.Path("2.dat")});
    EXPECT_EQ(tree.List(), Lines{"2.dat"});
}

TEST_F(RetentionRunTest, ALinkTakesNoPlaceOfTheNewestAndNoRuleSendsIt) {
    // latest.tar.gz links to the newest backup (and is itself newer): the rules rank only files.
    struct TCase {
        const char* What;
        int64_t MaxTotal;
    };
    for (const TCase& c : {TCase{"keep-newest alone", -1}, TCase{"with max-total", 0}}) {
        TTempTree local;
        for (int i = 1; i <= 3; ++i) local.FileAt("b" + std::to_string(i) + ".tar.gz", Base + i * Day);
        local.Link("latest.tar.gz", "b3.tar.gz");
        TPurgell rotate;
        rotate.AddDirectory(local.Root());
        rotate.AddMask("*.tar.gz");
        rotate.SetKeepNewest(1);
        rotate.SetMaxTotal(c.MaxTotal);
        std::vector<TKeptBy> link;
        rotate.SetReportKept(true);
        rotate.SetOnOutcome([&](const TEntryOutcome& Outcome) {
            if (Outcome.Kind == TOutcome::Kept && Outcome.Rec->Name == "latest.tar.gz") link.push_back(Outcome.KeptBy);
        });
        EXPECT_EQ(Sorted(PreviewThenDelete(rotate, local.Root())), (Lines{"b1.tar.gz", "b2.tar.gz"})) << c.What;
        EXPECT_EQ(local.List(), (Lines{"b3.tar.gz", "latest.tar.gz"})) << c.What;
        EXPECT_EQ(link, (std::vector<TKeptBy>{TKeptBy::Link, TKeptBy::Link})) << c.What << ": kept as a link, twice";
    }
}

// On the second look at Name (the act's, after the ranking's), a new file is renamed over it.
struct TReplaceOnSecondLook {
    static inline std::string Name;
    static inline int Looks = 0;
    static int FStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
        if (Name == Path && ++Looks == 2) {
            const int fd = openat(DirFd, "new.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                (void)!write(fd, "rewritten", 9);
                close(fd);
                renameat(DirFd, "new.tmp", DirFd, Path);
            }
        }
        return RealSysCalls().FStatAt(DirFd, Path, St, Flags);
    }
};

TEST_F(RetentionRunTest, KeepNewestAloneActsOnlyOnTheFileItRanked) {
    for (int i = 1; i <= 3; ++i) tree.FileAt(std::to_string(i) + ".log", Base + i * Day);
    Job({"*.log"});
    job.SetKeepNewest(1);
    Lines changed;
    job.SetOnChangedSinceDecision([&](const std::string& Path) { changed.push_back(Path); });
    TSysCallsOverride restore;
    TReplaceOnSecondLook::Name = "1.log";
    TReplaceOnSecondLook::Looks = 0;
    Sys().FStatAt = TReplaceOnSecondLook::FStatAt;
    EXPECT_EQ(Run(), Lines{"2.log"});
    EXPECT_EQ(changed, Lines{tree.Path("1.log")});
    EXPECT_EQ(tree.List(), (Lines{"1.log", "3.log"}));
    EXPECT_EQ(ReadWholeFile(tree.Path("1.log")), "rewritten");
}

TEST_F(RetentionRunTest, AgeByPicksTheTimeOfTheAges) {
    // Old by write but read yesterday, the other way round, old by both; every change time is now.
    const std::time_t now = std::time(nullptr);
    struct TCase {
        TAgeBasis Basis;
        Lines Old;
    };
    const TCase cases[] = {
        {TAgeBasis::Mtime, {"read-lately", "untouched"}},
        {TAgeBasis::Atime, {"untouched", "written-lately"}},
        {TAgeBasis::Ctime, {}},
        {TAgeBasis::Newest, {}},
    };
    for (const TCase& c : cases) {
        TTempTree local;
        SetTimes(local.File("read-lately"), now - Day, now - 100 * Day);
        SetTimes(local.File("written-lately"), now - 100 * Day, now - Day);
        SetTimes(local.File("untouched"), now - 100 * Day, now - 100 * Day);
        TPurgell aged;
        aged.AddDirectory(local.Root());
        aged.AddMask("*");
        aged.SetPreview(true);
        aged.SetOlderThan(50 * Day);
        aged.SetAgeBy(c.Basis);
        EXPECT_EQ(Sorted(RunRelative(aged, local.Root())), c.Old) << "basis " << static_cast<int>(c.Basis);
    }
}

TEST_F(RetentionRunTest, AgeByRanksTheNewestByItsTime) {
    // Written in the order a, b, c; read in the order c, b, a: the newest by access is a.
    const std::time_t now = std::time(nullptr);
    SetTimes(tree.File("a"), now - 1 * Day, now - 3 * Day);
    SetTimes(tree.File("b"), now - 2 * Day, now - 2 * Day);
    SetTimes(tree.File("c"), now - 3 * Day, now - 1 * Day);
    Job({"*"});
    job.SetKeepNewest(1);
    job.SetAgeBy(TAgeBasis::Atime);
    PreviewThenDelete(job, tree.Root());
    EXPECT_EQ(tree.List(), Lines{"a"});
}

// A tmpfs of 1 MiB mounted for the test (as root only).
class MinFreeTest : public RetentionRunTest {
protected:
    void SetUp() override {
        RetentionRunTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "the free-space test mounts a tmpfs and needs root";
        mountPoint = tree.Dir("fs");
        if (mount("purgell-test", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    }

    // Ten files of 64 KiB, 1 the oldest.
    void Fill() {
        for (int i = 1; i <= 10; ++i) {
            const std::string path = mountPoint + "/" + std::to_string(i) + ".bin";
            WriteWholeFile(path, std::string(65536, 'x'));
            SetTimes(path, Base + i * Day, Base + i * Day);
        }
    }

    struct statvfs Space() {
        struct statvfs st {};
        EXPECT_EQ(statvfs(mountPoint.c_str(), &st), 0);
        return st;
    }

    // The names of the K oldest files.
    static Lines Oldest(int K) {
        Lines names;
        for (int i = 1; i <= K; ++i) names.push_back(std::to_string(i) + ".bin");
        std::sort(names.begin(), names.end());
        return names;
    }

    Lines RunMinFree(int64_t Bytes, int64_t Percent) {
        TPurgell job;
        job.AddDirectory(mountPoint);
        job.AddMask("*.bin");
        if (Percent >= 0) job.SetMinFreePercent(Percent);
        else job.SetMinFree(Bytes);
        return Sorted(PreviewThenDelete(job, mountPoint));
    }

    std::string mountPoint;
    bool mounted = false;
};

TEST_F(MinFreeTest, TheOldestFilesThatCoverTheShortfallGoInBytes) {
    Fill();
    const struct statvfs st = Space();
    const int64_t available = static_cast<int64_t>(st.f_bavail * st.f_frsize);
    const int64_t file = 65536;
    struct TCase {
        int64_t Wanted;
        int Going;
    };
    const TCase cases[] = {
        {available, 0},                 // enough space: none
        {available + 2 * file, 2},      // exactly two files' worth
        {available + 2 * file + 1, 3},  // one byte more
    };
    for (const TCase& c : cases) {
        Fill();
        EXPECT_EQ(RunMinFree(c.Wanted, -1), Oldest(c.Going)) << "wanted " << c.Wanted;
    }
}

TEST_F(MinFreeTest, TheOldestFilesThatCoverTheShortfallGoInPercent) {
    Fill();
    const struct statvfs st = Space();
    const int64_t size = static_cast<int64_t>(st.f_blocks * st.f_frsize);
    const int64_t available = static_cast<int64_t>(st.f_bavail * st.f_frsize);
    for (int64_t percent : {0, 40, 60, 100}) {
        Fill();
        const int64_t shortfall = std::max<int64_t>(0, (size * percent + 99) / 100 - available);
        const int going = static_cast<int>(std::min<int64_t>(10, (shortfall + 65535) / 65536));
        EXPECT_EQ(RunMinFree(-1, percent), Oldest(going)) << percent << "%";
    }
}


TEST_F(MinFreeTest, OverlappingMasksPreviewWhatTheRunDoes) {
    Fill();
    const struct statvfs st = Space();
    const int64_t available = static_cast<int64_t>(st.f_bavail * st.f_frsize);
    TPurgell job;
    job.AddDirectory(mountPoint);
    job.AddMask("*.bin");
    job.AddMask("1*");  // 1.bin and 10.bin once more
    job.SetMinFree(available + 3 * 65536);
    job.SetPreview(true);
    TStringList lines;
    job.Run(lines);
    const TRunResult preview = job.GetRunResult();
    EXPECT_EQ(lines.Count(), 4) << "1.bin under each mask";
    job.SetPreview(false);
    job.Run(lines);
    EXPECT_EQ(preview.Listed, 3);
    EXPECT_EQ(job.GetRunResult().Deleted, preview.Listed);
    EXPECT_EQ(job.GetRunResult().Freed, preview.Freed);
}

TEST_F(MinFreeTest, OnlyFilesThatGoAndFreeSpaceCoverTheShortfall) {
    // 1.bin, the oldest, is read-only (the run refuses it) and 2.bin has a link outside the set:
    // neither would free anything, so 3.bin and 4.bin go for a shortfall of two files.
    struct TCase {
        const char* What;
        bool Force;
        Lines Going;
    };
    const TCase cases[] = {
        {"a refused read-only file frees nothing", false, {"3.bin", "4.bin"}},
        {"a read-only file deleted with --force frees its space", true, {"1.bin", "3.bin"}},
    };
    for (const TCase& c : cases) {
        Fill();
        chmod((mountPoint + "/1.bin").c_str(), 0444);
        ASSERT_EQ(link((mountPoint + "/2.bin").c_str(), (mountPoint + "/2.keep").c_str()), 0);
        const struct statvfs st = Space();
        const int64_t available = static_cast<int64_t>(st.f_bavail * st.f_frsize);
        TPurgell job;
        job.AddDirectory(mountPoint);
        job.AddMask("*.bin");
        job.SetMinFree(available + 2 * 65536);
        job.SetDeleteReadOnly(c.Force);
        EXPECT_EQ(Sorted(PreviewThenDelete(job, mountPoint)), c.Going) << c.What;
        EXPECT_EQ(job.GetRunResult().Freed, 2 * 65536) << c.What;
        EXPECT_GE(static_cast<int64_t>(Space().f_bavail * Space().f_frsize), available + 2 * 65536) << c.What;
        for (const char* name : {"1.bin", "2.bin", "2.keep", "3.bin", "4.bin"}) unlink((mountPoint + "/" + name).c_str());
    }
}

TEST_F(MinFreeTest, AHardLinkBetweenTwoListedFoldersPreviewsWhatTheRunDoes) {
    const std::string a = mountPoint + "/a", b = mountPoint + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    for (int i = 1; i <= 4; ++i) {
        for (const std::string& folder : {a, b}) {
            const std::string path = folder + "/" + std::to_string(i) + ".bin";
            if (folder == b && i == 1) {
                ASSERT_EQ(link((a + "/1.bin").c_str(), path.c_str()), 0);  // the oldest of both
                continue;
            }
            WriteWholeFile(path, std::string(65536, 'x'));
            SetTimes(path, Base + i * Day + (folder == b ? 1 : 0), Base + i * Day + (folder == b ? 1 : 0));
        }
    }
    const struct statvfs st = Space();
    const int64_t available = static_cast<int64_t>(st.f_bavail * st.f_frsize);
    TPurgell job;
    job.AddDirectory(a);
    job.AddDirectory(b);
    job.AddMask("*.bin");
    job.SetMinFree(available + 5 * 65536);  // a's three that free space, then two of b's
    EXPECT_EQ(Sorted(PreviewThenDelete(job, mountPoint)), (Lines{"a/2.bin", "a/3.bin", "a/4.bin", "b/2.bin", "b/3.bin"}));
    EXPECT_EQ(job.GetRunResult().Freed, 5 * 65536);
}

// The change time a stat gives of a file the run deleted a link of moves on by a minute, as it
// does when the run deletes that link (within one second, the clock's would not show it).
struct TChangeOnDelete {
    static inline std::vector<ino_t> Deleted;
    static int FStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
        const int result = RealSysCalls().FStatAt(DirFd, Path, St, Flags);
        if (result == 0 && std::find(Deleted.begin(), Deleted.end(), St->st_ino) != Deleted.end())
            St->st_ctim.tv_sec += 60;
        return result;
    }
    static int UnlinkAt(int DirFd, const char* Path, int Flags) {
        struct stat st;
        const bool known = RealSysCalls().FStatAt(DirFd, Path, &st, AT_SYMLINK_NOFOLLOW) == 0;
        const int result = RealSysCalls().UnlinkAt(DirFd, Path, Flags);
        if (result == 0 && known) Deleted.push_back(st.st_ino);
        return result;
    }
};

TEST_F(MaxTotalTest, TheRunsOwnDeleteOfALinkChangesNoOtherLinkOfTheFile) {
    for (TAgeBasis basis : {TAgeBasis::Ctime, TAgeBasis::Newest}) {
        TTempTree local;
        MakeFiles(local);
        ASSERT_EQ(link(local.Path("1.dat").c_str(), local.Path("1-too.dat").c_str()), 0);
        TPurgell cap;
        CapJob(cap, local, 0);
        cap.SetAgeBy(basis);
        Lines changed;
        cap.SetOnChangedSinceDecision([&](const std::string& Path) { changed.push_back(Path); });
        TSysCallsOverride restore;
        TChangeOnDelete::Deleted.clear();
        Sys().FStatAt = TChangeOnDelete::FStatAt;
        Sys().UnlinkAt = TChangeOnDelete::UnlinkAt;
        EXPECT_EQ(RunRelative(cap, local.Root()).size(), 5u) << static_cast<int>(basis);
        EXPECT_EQ(changed, Lines{}) << static_cast<int>(basis);
        EXPECT_EQ(local.List(), Lines{}) << static_cast<int>(basis);
    }
}

// A tmpfs keeps any time of 64 bits, where ext4 ends in the year 2446.
using FarTimeTest = MinFreeTest;

TEST_F(FarTimeTest, AFileDatedPastTheRecordsRangeRanksAsTheNewest) {
    // The bound holds one file: the newest stays. Dated about the year 36812, far.dat is the
    // newest, and it stays as the file it was when the run decided.
    const std::string far = mountPoint + "/far.dat";
    const std::string old = mountPoint + "/old.dat";
    const std::string later = mountPoint + "/a-later.dat";  // the lesser name, the later time
    for (const std::string& path : {far, old, later}) WriteWholeFile(path, std::string(4096, 'x'));
    SetTimes(old, Base, Base);
    SetTimes(far, Base, std::time_t(1) << 40);
    SetTimes(later, Base, (std::time_t(1) << 40) + Day);  // both beyond the range: by their times
    TPurgell cap;
    cap.AddDirectory(mountPoint);
    cap.AddMask("*.dat");
    cap.SetMaxTotal(Usage(far));
    Lines changed;
    cap.SetOnChangedSinceDecision([&](const std::string& Path) { changed.push_back(Path); });
    EXPECT_EQ(Sorted(PreviewThenDelete(cap, mountPoint)), (Lines{"far.dat", "old.dat"}));
    EXPECT_EQ(changed, Lines{}) << "no file changed";
    struct stat st;
    EXPECT_EQ(lstat(later.c_str(), &st), 0) << "the newest file stays";
}

}  // namespace
