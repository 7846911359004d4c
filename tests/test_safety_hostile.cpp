// Hostile conditions for the save, the job file and the walk: names as long as the system allows,
// links planted by another user in a shared folder, oversized job files, folders the user may
// read but not search, folders moved away during a run and a low limit of open files.
#include "Exceptions.h"
#include "FileSystemKind.h"
#include "HandleBudget.h"
#include "Purgell.h"
#include "ReadAhead.h"
#include "Safety.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user other than the one running the tests (the tests give files to it as root).
constexpr uid_t OtherUser = 4242;

bool IsLink(const std::string& Path) {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SaveTarget : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings() = TFormatSettings();
        job.AddDirectory(tree.Dir("work"));
        job.AddMask("*.tmp");
    }

    // The job saved at Path loads back.
    void ExpectSavedJobAt(const std::string& Path) {
        TPurgell reloaded;
        reloaded.SetFileName(Path);
        EXPECT_EQ(reloaded.LoadJob(), 0) << "the saved job does not load from " << Path << ": "
                                         << reloaded.LoadFailureReason();
    }

    TTempTree tree;
    TPurgell job;
};

TEST_F(SaveTarget, ANameAsLongAsTheSystemAllowsIsSaved) {
    for (const size_t length : {size_t(200), size_t(241), size_t(250), size_t(NAME_MAX)}) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
        const std::string path = tree.Path(std::string(length, 'j'));
        job.SetFileName(path);
        ASSERT_EQ(job.SaveJob(), 0) << job.SaveFailureReason();
        ExpectSavedJobAt(path);
        ASSERT_EQ(job.SaveJob(), 0) << "saving over it again: " << job.SaveFailureReason();
        ExpectSavedJobAt(path);
    }
    EXPECT_EQ(tree.List().size(), 5u) << "the folder holds the four jobs and work, nothing left beside them";
}

// A save through a link: another user's link is not followed, in a shared folder (world-writable
// and sticky, as /tmp) as anywhere else (she chose where it leads); the saver's own link stays and
// the file it names is replaced, or created when it dangles.
struct TLinkCase {
    const char* Name;
    bool SharedFolder;   // the link lies in a world-writable sticky folder
    bool OthersLink;     // the link belongs to another user
    bool TargetExists;   // the file it names exists (else it dangles)
    bool Followed;       // the save goes through it; else it returns 3 and changes nothing
};

void PrintTo(const TLinkCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TLinkCase LinkCases[] = {
    {"OwnLinkInASharedFolder", true, false, true, true},
    {"OwnDanglingLinkInASharedFolder", true, false, false, true},
    {"AnotherUsersLinkInASharedFolder", true, true, true, false},
    {"AnotherUsersDanglingLinkInASharedFolder", true, true, false, false},
    {"AnotherUsersLinkInAPrivateFolder", false, true, true, false},
    {"OwnDanglingLinkInAPrivateFolder", false, false, false, true},
};

class SaveThroughLink : public SaveTarget, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(SaveThroughLink, FollowsOnlyWhereTheKernelWould) {
    const TLinkCase& c = GetParam();
    if (c.OthersLink && geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string folder = tree.Dir("links");
    ASSERT_EQ(chmod(folder.c_str(), c.SharedFolder ? 01777 : 0755), 0);
    const std::string target = tree.Path("victim.pjf");
    const std::string earlier = "the victim's own content\r\n";
    if (c.TargetExists) WriteWholeFile(target, earlier);
    const std::string link = folder + "/job.pjf";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    if (c.OthersLink) ASSERT_EQ(lchown(link.c_str(), OtherUser, OtherUser), 0);

    job.SetFileName(link);
    const int result = job.SaveJob();
    EXPECT_TRUE(IsLink(link)) << "the link must stay a link";
    if (c.Followed) {
        EXPECT_EQ(result, 0) << job.SaveFailureReason();
        ExpectSavedJobAt(target);
    } else {
        EXPECT_EQ(result, 3) << "another user's link must not be followed";
        EXPECT_NE(job.SaveFailureReason().find("not followed"), std::string::npos)
            << "the reason must say why: " << job.SaveFailureReason();
        if (c.TargetExists)
            EXPECT_EQ(ReadWholeFile(target), earlier) << "the file the link names was replaced";
        else
            EXPECT_FALSE(tree.Exists("victim.pjf")) << "the file the link names was created";
    }
    std::vector<std::string> expected{"links", "links/job.pjf"};
    if (c.TargetExists || c.Followed) expected.push_back("victim.pjf");
    expected.push_back("work");
    EXPECT_EQ(tree.List(), expected) << "a save leaves nothing else behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveThroughLink, ::testing::ValuesIn(LinkCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SaveTarget, TheCommandLineSaysWhyALinkIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string folder = tree.Dir("shared");
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const std::string target = tree.File("victim", "kept");
    ASSERT_EQ(symlink(target.c_str(), (folder + "/job.pjf").c_str()), 0);
    ASSERT_EQ(lchown((folder + "/job.pjf").c_str(), OtherUser, OtherUser), 0);
    const safety::TCliResult cli =
        safety::RunCli({"-m", "*.tmp", tree.Path("work"), "--save", folder + "/job.pjf"}, tree.Root());
    EXPECT_EQ(cli.Exit, 3);
    EXPECT_NE(cli.Err.find("is not followed"), std::string::npos) << "stderr: " << cli.Err;
    EXPECT_EQ(ReadWholeFile(target), "kept");
}

// The rule holds for every link on the way, not only the last: another user's link to a folder,
// in a shared folder, is not followed to replace the saver's own file there.
TEST_F(SaveTarget, ALinkOnTheWayIsFollowedOnlyWhereTheKernelWould) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    for (const bool othersLink : {true, false}) {
        SCOPED_TRACE(othersLink ? "another user's link" : "the saver's own link");
        TTempTree fresh;
        const std::string shared = fresh.Dir("shared");
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string own = fresh.File("mine/job.pjf", "the saver's own job\r\n");
        const std::string link = shared + "/jobs";
        ASSERT_EQ(symlink(fresh.Path("mine").c_str(), link.c_str()), 0);
        if (othersLink) ASSERT_EQ(lchown(link.c_str(), OtherUser, OtherUser), 0);
        job.SetFileName(link + "/job.pjf");
        const int result = job.SaveJob();
        if (othersLink) {
            EXPECT_EQ(result, 3) << "another user's link on the way must not be followed";
            EXPECT_NE(job.SaveFailureReason().find("not followed"), std::string::npos) << job.SaveFailureReason();
            EXPECT_EQ(ReadWholeFile(own), "the saver's own job\r\n") << "the saver's file elsewhere was replaced";
        } else {
            EXPECT_EQ(result, 0) << job.SaveFailureReason();
            ExpectSavedJobAt(own);
        }
        EXPECT_TRUE(IsLink(link));
    }
}

// ---- Reading a job file --------------------------------------------------------------------

// A job file in a folder the user may read but not search, or may not enter at all: the reason is
// the system's, not "there is no job file".
TEST(JobFileUnreachable, TheReasonIsTheSystemsOwn) {
    TTempTree tree;
    tree.Dir("work");
    for (const mode_t mode : {mode_t(0600), mode_t(0)}) {
        SCOPED_TRACE("a folder of mode " + std::to_string(mode));
        const std::string path = tree.File("locked/job.pjf", "[Directories]\r\n" + tree.Path("work") + "\r\n");
        ASSERT_EQ(chmod(tree.Path("locked").c_str(), mode), 0);
        EXPECT_EQ(safety::InChildBoundByPermissions([&] {
                      TPurgell job;
                      job.SetFileName(path);
                      if (job.LoadJob() != 1) return 1;
                      return job.LoadFailureReason().find("Permission denied") != std::string::npos ? 0 : 2;
                  }),
                  0)
            << "LoadJob must fail and say \"Permission denied\"";
        const safety::TCliResult cli = safety::RunCli({path}, tree.Root(), /*BoundByPermissions=*/true);
        EXPECT_EQ(cli.Exit, 2);
        EXPECT_NE(cli.Err.find("Permission denied"), std::string::npos) << "stderr: " << cli.Err;
        EXPECT_EQ(cli.Err.find("there is no job file"), std::string::npos) << "stderr: " << cli.Err;
        ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0755), 0);
    }
}

// The most this process has held in memory, in bytes.
size_t PeakMemory() {
    const std::string status = safety::ReadAll("/proc/self/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6)) * 1024;
}

// Oversized job files are refused before they are read; below the cap, reading costs memory in
// proportion to the file's size, whatever it holds. Peak memory is measured in a child process,
// whose peak starts from what it holds at the fork, and bounded loosely.
struct TLargeJobFile {
    const char* Name;
    std::function<void(int Fd)> Make;
    bool Refused;         // the load is refused for the file's size
    size_t MemoryFactor;  // the load's peak memory stays below this many times the file's size
};

void PrintTo(const TLargeJobFile& File, std::ostream* Out) { *Out << File.Name; }

void WriteBytes(int Fd, char Byte, size_t Count) {
    const std::string block(1 << 20, Byte);
    for (size_t done = 0; done < Count; done += block.size())
        ASSERT_GT(write(Fd, block.data(), std::min(block.size(), Count - done)), 0);
}

constexpr size_t MiB = size_t(1) << 20;

const TLargeJobFile LargeJobFiles[] = {
    {"SparseTwoGigabytes", [](int fd) { ASSERT_EQ(ftruncate(fd, off_t(2048) * off_t(MiB)), 0); }, true, 0},
    {"CarriageReturnsAboveTheCap", [](int fd) { WriteBytes(fd, '\r', 65 * MiB); }, true, 0},
    {"CarriageReturnsBelowTheCap", [](int fd) { WriteBytes(fd, '\r', 16 * MiB); }, false, 8},
    {"OneLongLineBelowTheCap", [](int fd) { WriteBytes(fd, 'x', 16 * MiB); }, false, 4},
};

class LargeJobFile : public ::testing::TestWithParam<TLargeJobFile> {};

TEST_P(LargeJobFile, IsRefusedAboveTheCapAndReadInLinearMemoryBelowIt) {
    const TLargeJobFile& file = GetParam();
    TTempTree tree;
    const std::string path = tree.Path("job.pjf");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    file.Make(fd);
    close(fd);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const size_t size = static_cast<size_t>(st.st_size);

    // The child answers 0 when all is well, else what went wrong.
    const int answer = safety::InChildBoundByPermissions([&] {
        const size_t before = PeakMemory();
        TPurgell job;
        job.SetFileName(path);
        std::string error;
        try {
            job.LoadJob();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const size_t grown = PeakMemory() - before;
        const bool refused = error.find("larger than 64 MiB") != std::string::npos;
        if (refused != file.Refused) return 1;
        if (file.Refused ? grown > 16 * MiB : grown > file.MemoryFactor * size) return 2;
        return 0;
    });
    EXPECT_NE(answer, 1) << (file.Refused ? "a file above 64 MiB must be refused for its size"
                                          : "a file below the cap must be read");
    EXPECT_NE(answer, 2) << "loading took more memory than the bound allows";
    EXPECT_EQ(answer == 1 || answer == 2 ? 0 : answer, 0) << "the child did not finish";
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeJobFile, ::testing::ValuesIn(LargeJobFiles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Walking ---------------------------------------------------------------------------------

// Listings that do not tell the entries' types (as on some file systems), so that each entry is
// examined by itself.
ssize_t GetDentsWithoutTypes(int Fd, void* Buffer, size_t Size) {
    const ssize_t n = RealSysCalls().GetDents(Fd, Buffer, Size);
    for (ssize_t at = 0; at < n;) {
        char* record = static_cast<char*>(Buffer) + at;
        unsigned short length;
        std::memcpy(&length, record + 16, sizeof length);
        record[18] = DT_UNKNOWN;
        at += length;
    }
    return n;
}

// A folder its owner may read but not search (mode 0600): its names can be listed, its entries
// cannot be examined. Each match is refused with a line, never passed over as vanished, and the
// folder is reported, whether or not the listing tells the entries' types, and whether the mask
// that matches is the first or a later one (which takes the names from the first one's listing).
TEST(UnsearchableFolder, EachMatchIsRefusedAndTheFolderIsReported) {
    for (const bool typesKnown : {true, false})
    for (const bool preview : {false, true})
    for (const bool laterMask : {false, true}) {
        {
            SCOPED_TRACE(std::string(typesKnown ? "types listed" : "types not listed") +
                         (preview ? ", a preview with dates" : ", a deleting run") +
                         (laterMask ? ", a later mask" : ""));
            TTempTree tree;
            tree.File("listed/d/a.tmp");
            tree.File("listed/d/b.txt");
            tree.File("listed/zz.tmp");
            ASSERT_EQ(chmod(tree.Path("listed/d").c_str(), 0600), 0);
            const int answer = safety::InChildBoundByPermissions([&] {
                TSysCallsOverride restore;
                if (!typesKnown) Sys().GetDents = GetDentsWithoutTypes;
                TPurgell job;
                job.AddDirectory(tree.Path("listed"));
                if (laterMask) job.AddMask("*.none");
                job.AddMask("*.tmp");
                job.SetRecursive(true);
                job.SetPreview(preview);
                if (preview) {  // the long lines need each file's details
                    job.SetAdvanced(true);
                    job.SetUseFromDate(true);
                    job.SetFromDate(1);
                }
                std::vector<std::pair<std::string, int>> unreadable;
                job.SetOnUnreadableDirectory([&](const std::string& Path, int Error) {
                    unreadable.emplace_back(Path, Error);
                });
                TStringList output;
                job.Run(output);
                const std::string refusal = "NOT DELETED: " + tree.Path("listed/d/a.tmp");
                bool refused = false, other = false;
                for (const std::string& line : output.Lines()) {
                    if (line.starts_with(refusal)) refused = true;
                    else if (line.find("/zz.tmp") == std::string::npos) other = true;
                }
                if (!refused) return 1;
                if (other || output.Count() != 2) return 2;
                const std::pair<std::string, int> folder{tree.Path("listed/d"), EACCES};
                if (unreadable.empty() || unreadable.size() > 2 || unreadable.front() != folder ||
                    unreadable.back() != folder)
                    return 3;
                return 0;
            });
            chmod(tree.Path("listed/d").c_str(), 0755);
            EXPECT_NE(answer, 1) << "the file that could not be examined must give a NOT DELETED line";
            EXPECT_NE(answer, 2) << "the only other line is listed/zz.tmp";
            EXPECT_NE(answer, 3) << "the folder must be reported (once per mask at most), with Permission denied";
            EXPECT_TRUE(answer >= 1 && answer <= 3 ? true : answer == 0) << "the child failed: " << answer;
            EXPECT_TRUE(tree.Exists("listed/d/a.tmp"));
        }
    }
}

struct TMoveHook {
    static inline std::function<void(const char*)> BeforeOpenAt;
    static int OpenAt(int Dir, const char* Path, int Flags, mode_t Mode) {
        if (BeforeOpenAt) BeforeOpenAt(Path);
        return RealSysCalls().OpenAt(Dir, Path, Flags, Mode);
    }
};

// A folder high up a deep chain is moved out of the tree while the walk is near the bottom, far
// below the handles it keeps open: only that folder is left (and reported), the walk goes on with
// the folders beside and above it.
TEST(FolderMovedAway, OnlyTheMovedBranchIsLeftAndItIsReported) {
    constexpr int Depth = 60, MovedLevel = 5, WalkAt = 55;
    TTempTree tree, outside;
    tree.Dir("listed/d/first");
    tree.Dir("listed/d/second");
    const std::vector<std::string> order = ListingOrder(tree.Path("listed/d"));
    ASSERT_EQ(order.size(), 2u);
    const std::string chainTop = "listed/d/" + order[0];  // visited first: its sibling still waits
    tree.File("listed/d/" + order[1] + "/zz.tmp");
    tree.File("listed/zz.tmp");
    ASSERT_TRUE(MakeFolderChain(tree.Path(chainTop), "c", Depth, "deepest.tmp"));
    std::string moved = chainTop;
    for (int i = 0; i < MovedLevel; ++i) moved += "/c";

    TSysCallsOverride restore;
    Sys().OpenAt = TMoveHook::OpenAt;
    int opened = 0;
    TMoveHook::BeforeOpenAt = [&](const char* Path) {
        if (std::strcmp(Path, "c") != 0 || ++opened != WalkAt) return;
        ASSERT_EQ(rename(tree.Path(moved).c_str(), outside.Path("moved").c_str()), 0);
    };
    TPurgell job;
    ASSERT_EQ(job.AddDirectory(tree.Path("listed")), 0);
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    std::vector<std::string> reported;
    job.SetOnMovedDirectory([&](const std::string& Path) { reported.push_back(Path); });
    TStringList output;
    job.Run(output);
    TMoveHook::BeforeOpenAt = nullptr;

    ASSERT_GE(opened, WalkAt) << "the walk never got that deep";
    EXPECT_FALSE(tree.Exists("listed/d/" + order[1] + "/zz.tmp")) << "the folder beside the chain was never visited";
    EXPECT_FALSE(tree.Exists("listed/zz.tmp"));
    EXPECT_EQ(reported, std::vector<std::string>{tree.Path(moved)}) << "the moved folder must be reported, once";
    for (const std::string& line : output.Lines()) EXPECT_FALSE(line.starts_with("NOT DELETED: ")) << line;
}

// Under a low limit of open files (set in a child process), a deep chain with files on every
// level and a folder beside it is walked whole, by the first mask's walk or by a later mask from
// its listing: the walk keeps fewer handles, it skips nothing.
TEST(LowOpenFileLimit, CostsSpeedNotFiles) {
    for (const rlim_t limit : {rlim_t(20), rlim_t(10)})
    for (const bool laterMask : {false, true}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " open files" + (laterMask ? ", a later mask" : ""));
        TTempTree tree;
        ASSERT_TRUE(MakeFolderChain(tree.Dir("listed/chain"), "c", 80, "f.tmp", 1));
        tree.File("listed/beside/b.tmp");
        const auto entries = tree.List();
        const int files = static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.ends_with(".tmp"); }));
        const int answer = safety::InChildBoundByPermissions([&] {
#ifdef __SANITIZE_ADDRESS__
            // The sanitizers' runtime opens descriptors of its own (a pipe for each check that
            // memory is readable, and takes a failed one for a fault): the readers' share of the
            // limit would leave it none.
            ReadAheadMode() = TReadAheadMode::Never;
#endif
            const struct rlimit low{limit, limit};
            if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 10;
            TPurgell job;
            job.AddDirectory(tree.Path("listed"));
            if (laterMask) job.AddMask("*.none");
            job.AddMask("*.tmp");
            job.SetRecursive(true);
            int unreadable = 0;
            job.SetOnUnreadableDirectory([&](const std::string&, int) { ++unreadable; });
            TStringList output;
            job.Run(output);
            if (unreadable > 0) return 1;
            return output.Count() == files ? 0 : 2;
        });
        EXPECT_NE(answer, 1) << "a folder was reported unreadable for want of handles";
        EXPECT_NE(answer, 2) << "not every file was deleted";
        EXPECT_TRUE(answer == 1 || answer == 2 || answer == 0) << "the child failed: " << answer;
        EXPECT_FALSE(tree.Exists("listed/beside/b.tmp"));
    }
}

// Under any limit of open files a run either refuses to start, saying how many it needs and
// touching nothing, or does all of its work: every file, no refusal, no folder left unread or taken
// for moved, with or without the readers of a cold cache and the trash.
TEST(LowOpenFileLimit, ARunRefusesToStartOrDoesItAll) {
    // The sanitizers' runtime opens descriptors of its own while the run goes (a pipe for each
    // check that memory is readable), which no limit set here leaves room for.
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers need open files of their own";
#endif
    for (const bool trash : {false, true})
    for (const bool readers : {false, true})
    for (const rlim_t limit : {rlim_t(5), rlim_t(7), rlim_t(9), rlim_t(12), rlim_t(16), rlim_t(24)}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + (trash ? ", the trash" : "") + (readers ? ", readers" : ""));
        TTempTree tree, data;
        ASSERT_TRUE(MakeFolderChain(tree.Dir("listed/chain"), "c", 30, "f.tmp", 1));
        tree.File("listed/beside/b.tmp");
        tree.File("listed/beside/more/m.tmp");
        const auto entries = tree.List();
        const int files = static_cast<int>(
            std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.ends_with(".tmp"); }));
        const int answer = safety::InChildBoundByPermissions([&] {
            setenv("XDG_DATA_HOME", data.Root().c_str(), 1);
            ReadAheadMode() = readers ? TReadAheadMode::Always : TReadAheadMode::Never;
            const struct rlimit low{limit, limit};
            if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 10;
            TPurgell job;
            job.AddDirectory(tree.Path("listed"));
            job.AddMask("*.tmp");
            job.SetRecursive(true);
            job.SetTrash(trash);
            int troubles = 0;
            job.SetOnUnreadableDirectory([&](const std::string&, int) { ++troubles; });
            job.SetOnMovedDirectory([&](const std::string&) { ++troubles; });
            job.SetOnTrashUnusable([&](const std::string&, const std::string&) { ++troubles; });
            TStringList output;
            const bool refusedToStart = !OpenFileShortage(RunHandleBudget(job.GetJob())).empty();
            try {
                job.Run(output);
            } catch (const EInOutError& e) {
                const bool said = std::string(e.what()).find("needs at least") != std::string::npos;
                return said && refusedToStart && output.Count() == 0 ? 5 : 6;
            }
            if (refusedToStart) return 7;
            if (troubles > 0) return 1;
            for (const std::string& line : output.Lines())
                if (line.starts_with("NOT DELETED: ")) return 2;
            return output.Count() == files ? 0 : 3;
        });
        EXPECT_NE(answer, 1) << "a folder was reported unreadable or moved, or the trash unusable, for want of handles";
        EXPECT_NE(answer, 2) << "a file was refused for want of handles";
        EXPECT_NE(answer, 3) << "not every file was handled";
        EXPECT_NE(answer, 6) << "a refusal to start must say how many open files the run needs, and touch nothing";
        EXPECT_NE(answer, 7) << "Run must refuse what OpenFileShortage says it cannot do";
        EXPECT_TRUE(answer == 0 || answer == 5 || (answer >= 1 && answer <= 7)) << "the child failed: " << answer;
        if (answer == 5) EXPECT_TRUE(tree.Exists("listed/beside/b.tmp")) << "a run that refused to start touched a file";
        if (trash && answer == 0) {
            const auto trashed = data.List();
            EXPECT_EQ(std::count_if(trashed.begin(), trashed.end(),
                                    [](const std::string& e) { return e.starts_with("Trash/files/"); }),
                      files)
                << "every file goes to the home trash, none to a trash made elsewhere for want of handles";
        }
        if (limit == 5) EXPECT_EQ(answer, 5) << "five open files are too few for any run";
        if (limit == 24) EXPECT_EQ(answer, 0) << "24 open files are enough for this run";
    }
}

// A folder above the listed one that may be searched but not read (mode 0711, as home folders'
// parents often are) does not keep a run from finding its trash: the files go there, run by an
// ordinary user.
TEST(TrashBelowAnUnreadableFolder, TheFilesGoToTheTrash) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const std::string above = tree.Dir("home");
    const std::string listed = tree.Dir("home/user/tmp");
    const std::string data = tree.Dir("home/user/data");
    tree.File("home/user/tmp/a.tmp");
    for (const char* mine : {"home/user", "home/user/tmp", "home/user/data", "home/user/tmp/a.tmp"})
        ASSERT_EQ(chown(tree.Path(mine).c_str(), OtherUser, OtherUser), 0);
    ASSERT_EQ(chmod(above.c_str(), 0711), 0);
    const int answer = safety::InChildBoundByPermissions([&] {
        if (setgroups(0, nullptr) != 0 || setgid(OtherUser) != 0 || setuid(OtherUser) != 0) return 10;
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_STATE_HOME", (data + "/state").c_str(), 1);  // the run's record, in the user's own folder
        TPurgell job;
        job.AddDirectory(listed);
        job.AddMask("*.tmp");
        job.SetTrash(true);
        std::string unusable;
        job.SetOnTrashUnusable([&](const std::string&, const std::string& Reason) { unusable = Reason; });
        TStringList output;
        job.Run(output);
        if (!unusable.empty()) return 1;
        return output.Lines() == std::vector<std::string>{listed + "/a.tmp"} ? 0 : 2;
    });
    EXPECT_NE(answer, 1) << "the trash was taken for unusable";
    EXPECT_NE(answer, 2) << "the file did not go to the trash with its line";
    EXPECT_TRUE(answer <= 2) << "the child failed: " << answer;
    EXPECT_FALSE(tree.Exists("home/user/tmp/a.tmp"));
    EXPECT_TRUE(tree.Exists("home/user/data/Trash/files/a.tmp"));
}

// The command line refuses a folder on a kernel pseudo file system, as the window's "&Add" does,
// whether it is given as an argument or in a job file.
TEST(PseudoFileSystem, TheCommandLineRefusesAFolderOnOne) {
    TTempTree tree;
    for (const std::string dir : {"/proc", "/sys", "/dev"}) {
        SCOPED_TRACE(dir);
        if (PseudoFileSystemName(dir).empty()) continue;  // /dev is an ordinary tmpfs in some containers
        const std::string job = tree.File("job.pjf", "[Directories]\r\n" + dir + "\r\n\r\n[FileNameMasks]\r\n*\r\n\r\n"
                                                     "[Options]\r\nRecursiveDirs=0\r\nPreviewMode=1\r\n");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-n", "-r", "-m", "*", dir}, std::vector<std::string>{"-n", job}}) {
            const safety::TCliResult cli = safety::RunCli(args, tree.Root());
            EXPECT_EQ(cli.Exit, 2);
            EXPECT_EQ(cli.Out, "") << "no line may be listed";
            EXPECT_NE(cli.Err.find("refusing the folder " + dir + ": it is on the kernel's"), std::string::npos) << cli.Err;
        }
    }
}

}  // namespace
