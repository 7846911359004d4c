// The walk never leaves the listed tree: links, hostile masks, trees changed during the run,
// deep trees, and file-system calls that fail.
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Runs the job once and returns every line it wrote, in the order written; the tests read these as
// listed paths or "NOT DELETED: " lines.
std::vector<std::string> RunJob(TPurgell& Job) {
    TStringList output;
    Job.Run(output);
    return output.Lines();
}

// Lets a test act right before a chosen system call; the real call follows.
struct THooks {
    // Called with the directory handle and relative name just before the real open, so a test can
    // change the tree exactly at that point.
    static inline std::function<void(int, const char*)> BeforeOpenAt;
    static inline std::function<void(int, const char*)> BeforeUnlinkAt;
    // A non-zero return makes OpenAt fail with that errno without reaching the real call.
    static inline std::function<int(int, const char*)> FailOpenAt;    // errno to fail with, 0 = no
    static inline std::function<int(int, const char*)> FailUnlinkAt;  // errno to fail with, 0 = no

    // The Before hook runs first, so it fires even for a call that FailOpenAt then makes fail.
    static int OpenAt(int dir, const char* path, int flags, mode_t mode) {
        if (BeforeOpenAt) BeforeOpenAt(dir, path);
        if (FailOpenAt)
            if (int e = FailOpenAt(dir, path)) {
                errno = e;
                return -1;
            }
        return RealSysCalls().OpenAt(dir, path, flags, mode);
    }
    static int UnlinkAt(int dir, const char* path, int flags) {
        if (BeforeUnlinkAt) BeforeUnlinkAt(dir, path);
        if (FailUnlinkAt)
            if (int e = FailUnlinkAt(dir, path)) {
                errno = e;
                return -1;
            }
        return RealSysCalls().UnlinkAt(dir, path, flags);
    }
};

// SetUp routes the job's open and unlink calls through THooks; TearDown empties the static hooks,
// which would otherwise carry over into the next test.
class WalkSafety : public ::testing::Test {
protected:
    void SetUp() override {
        Sys().OpenAt = THooks::OpenAt;
        Sys().UnlinkAt = THooks::UnlinkAt;
        // The outside tree is never listed; its two files must survive every test.
        outsideDir = outside.Dir("victims");
        outside.File("victims/precious.tmp");
        outside.File("victims/deeper/precious.tmp");
    }
    void TearDown() override {
        THooks::BeforeOpenAt = nullptr;
        THooks::BeforeUnlinkAt = nullptr;
        THooks::FailOpenAt = nullptr;
        THooks::FailUnlinkAt = nullptr;
    }

    void ExpectOutsideUntouched() {
        EXPECT_TRUE(outside.Exists("victims/precious.tmp")) << "a file outside the listed tree was deleted";
        EXPECT_TRUE(outside.Exists("victims/deeper/precious.tmp")) << "a file outside the listed tree was deleted";
    }

    // Declared first, so it is destroyed last, after the job.
    TSysCallsOverride restoreSys;
    TTempTree tree, outside;
    std::string outsideDir;
    TPurgell job;
};

TEST_F(WalkSafety, LinksBelowTheListedFolderAreNeverFollowed) {
    tree.File("own.tmp");
    tree.Link("linked-dir", outsideDir);                                  // a link to a folder
    tree.Link("precious.tmp", outside.Path("victims/precious.tmp"));      // a link named like a match
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.AddMask("*");
    job.SetRecursive(true);
    const auto lines = RunJob(job);
    // The link matches both masks yet must be reported once, and its target must stay.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), tree.Path("precious.tmp")), 1)
        << "the matching link is deleted as an entry of its own";
    EXPECT_FALSE(tree.Exists("precious.tmp"));
    EXPECT_FALSE(tree.Exists("linked-dir")) << "mask * deletes the link itself";
    ExpectOutsideUntouched();
}

// A listed folder that is a link is opened through it; the run is not recursive, so only the top
// victims file is listed, and the preview deletes nothing.
TEST_F(WalkSafety, AListedFolderThatIsALinkIsFollowed) {
    const std::string link = tree.Link("via-link", outsideDir);
    job.AddDirectory(link);
    job.AddMask("*.tmp");
    job.SetPreview(true);
    EXPECT_EQ(RunJob(job), std::vector<std::string>{link + "/precious.tmp"});
}

// Each mask holds a slash, so none of them matches, even against a name that equals their last
// part.
TEST_F(WalkSafety, MaskWithAPathPartMatchesNothing) {
    tree.Dir("listed");
    tree.File("listed/precious.tmp");
    job.AddDirectory(tree.Path("listed"));
    job.AddMask("../../" + outsideDir.substr(1) + "/*.tmp");
    job.AddMask("../victims/*.tmp");
    job.AddMask("/*");
    job.SetRecursive(true);
    EXPECT_TRUE(RunJob(job).empty());
    EXPECT_TRUE(tree.Exists("listed/precious.tmp")) << "a file that merely shares a found name was hit";
    ExpectOutsideUntouched();
}

// The hook swaps "sub" for a link to the outside folder right before it is opened; nothing may be
// listed, neither the moved folder's file nor the victims.
TEST_F(WalkSafety, SubdirectorySwappedForALinkBeforeItIsEnteredIsNotEntered) {
    tree.File("sub/own.tmp");
    THooks::BeforeOpenAt = [&](int, const char* path) {
        if (std::strcmp(path, "sub") != 0) return;
        // Clears itself first, so the swap happens only once.
        THooks::BeforeOpenAt = nullptr;
        ASSERT_EQ(rename(tree.Path("sub").c_str(), tree.Path("sub.moved").c_str()), 0);
        ASSERT_EQ(symlink(outsideDir.c_str(), tree.Path("sub").c_str()), 0);
    };
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    EXPECT_TRUE(RunJob(job).empty());
    ExpectOutsideUntouched();
}

// The swap comes right before the first unlink; the second file must still go from the moved
// folder, and the precious.tmp mask would hit the victims if the walk took the new link.
TEST_F(WalkSafety, FolderSwappedWhileItsFilesAreDeletedKeepsDeletingInTheRealFolder) {
    tree.File("sub/a.tmp");
    tree.File("sub/b.tmp");
    THooks::BeforeUnlinkAt = [&](int, const char*) {
        THooks::BeforeUnlinkAt = nullptr;
        ASSERT_EQ(rename(tree.Path("sub").c_str(), tree.Path("sub.moved").c_str()), 0);
        ASSERT_EQ(symlink(outsideDir.c_str(), tree.Path("sub").c_str()), 0);
    };
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.AddMask("precious.tmp");
    job.SetRecursive(true);
    RunJob(job);
    EXPECT_FALSE(tree.Exists("sub.moved/a.tmp"));
    EXPECT_FALSE(tree.Exists("sub.moved/b.tmp"));
    ExpectOutsideUntouched();
}

TEST_F(WalkSafety, DeepChainWithPathsBeyondPathMaxIsWalkedWithFewHandles) {
    constexpr int Depth = 10000;
    // Built through handles: the paths are far longer than the system accepts in one call.
    ASSERT_TRUE(MakeFolderChain(tree.Root(), "d", Depth, "x.tmp", 1000));

    int open = 0, mostOpen = 0;
    // The replacement lambdas capture nothing, so they reach the counters through these static
    // pointers.
    static int* openCount;
    static int* peak;
    openCount = &open;
    peak = &mostOpen;
    // Only successful opens count; the peak is the largest number open at the same time.
    Sys().OpenAt = [](int d, const char* p, int f, mode_t m) {
        const int r = RealSysCalls().OpenAt(d, p, f, m);
        if (r >= 0) *peak = std::max(*peak, ++*openCount);
        return r;
    };
    Sys().Close = [](int f) {
        --*openCount;
        return RealSysCalls().Close(f);
    };

    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    auto lines = RunJob(job);
    ASSERT_EQ(lines.size(), 11u);
    std::string expectedLast = tree.Root();
    for (int i = 0; i < Depth; ++i) expectedLast += "/d";
    EXPECT_EQ(lines.back(), expectedLast + "/x.tmp") << "the deepest file must be shown with its full path";
    // The deepest path is longer than 4096 bytes, more than one system call accepts as a path.
    EXPECT_GT(expectedLast.size(), 4096u);
    EXPECT_LE(mostOpen, 64) << "open handles must stay bounded";
    EXPECT_EQ(open, 0) << "every handle must be closed";

    // A real run must delete all 11 files without a failure line, so the following run finds
    // nothing.
    job.SetPreview(false);
    lines = RunJob(job);
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("NOT DELETED"); }));
    EXPECT_TRUE(RunJob(job).empty()) << "every file was deleted";
}

TEST_F(WalkSafety, FaultsDuringARunAreReportedPerFileAndTheRunGoesOn) {
    tree.File("unreadable/a.tmp");
    tree.File("refused.tmp");
    tree.File("readonlyfs.tmp");
    tree.File("vanishing.tmp");
    tree.File("fine.tmp");
    // The open of "unreadable" fails, so its a.tmp is never reached and stays.
    THooks::FailOpenAt = [](int, const char* p) { return std::strcmp(p, "unreadable") == 0 ? EACCES : 0; };
    THooks::FailUnlinkAt = [](int, const char* p) {
        if (std::strcmp(p, "refused.tmp") == 0) return EACCES;
        if (std::strcmp(p, "readonlyfs.tmp") == 0) return EROFS;
        if (std::strcmp(p, "vanishing.tmp") == 0) return ENOENT;
        return 0;
    };
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    auto lines = RunJob(job);
    // Sorted, since the expectation does not fix the order of the walk.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{tree.Path("fine.tmp"), "NOT DELETED: " + tree.Path("readonlyfs.tmp"),
                                               "NOT DELETED: " + tree.Path("refused.tmp")}))
        << "a vanished file gives no line; an unreadable folder gives none either";
    EXPECT_TRUE(tree.Exists("unreadable/a.tmp"));
}

TEST_F(WalkSafety, FoldersThatCannotBeReadAreReportedButChangesAreNot) {
    tree.File("locked/a.tmp");
    tree.File("broken/a.tmp");
    tree.File("gone/a.tmp");
    tree.File("swapped/a.tmp");
    THooks::FailOpenAt = [](int, const char* p) {
        if (std::strcmp(p, "locked") == 0) return EACCES;
        if (std::strcmp(p, "gone") == 0) return ENOENT;
        if (std::strcmp(p, "swapped") == 0) return ELOOP;
        return 0;
    };
    // Records the handle opened for "broken", so that only reading that folder fails, with EIO.
    static int brokenFd = -1;
    Sys().GetDents = [](int fd, void* buffer, size_t size) -> ssize_t {
        if (fd == brokenFd) {
            errno = EIO;
            return -1;
        }
        return RealSysCalls().GetDents(fd, buffer, size);
    };
    // Replaces the fixture's OpenAt but still calls THooks::OpenAt, so FailOpenAt keeps working.
    Sys().OpenAt = [](int dir, const char* path, int flags, mode_t mode) {
        const int fd = THooks::OpenAt(dir, path, flags, mode);
        if (std::strcmp(path, "broken") == 0) brokenFd = fd;
        return fd;
    };
    std::vector<std::pair<std::string, int>> reported;
    job.SetOnUnreadableDirectory([&](const std::string& path, int error) { reported.emplace_back(path, error); });
    job.AddDirectory(tree.Root());
    // Added while it exists, then removed, so the run meets a listed folder that is gone.
    ASSERT_EQ(job.AddDirectory(tree.Dir("missing-later")), 0);
    ASSERT_EQ(rmdir(tree.Path("missing-later").c_str()), 0);
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    RunJob(job);
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::pair<std::string, int>>{{tree.Path("broken"), EIO},
                                                                   {tree.Path("locked"), EACCES},
                                                                   {tree.Path("missing-later"), ENOENT}}))
        << "a folder that vanished or turned into a link is a change, not a refusal; a listed folder that is gone is";
}

}  // namespace
