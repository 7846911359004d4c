// One run of a job at a time, by a lock on the job's name in a folder only the caller may write:
// a reader of the job file cannot hold it, a job file replaced by a rename keeps it, each way of
// naming one job file gives one lock, and a run leaves no lock file behind.
#include "CliRun.h"
#include "RunLock.h"
#include "Safety.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;

constexpr uid_t OtherUser = 4242;
constexpr gid_t OtherGroup = 4242;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// work/a.tmp and the job file nightly.job that deletes "*.tmp" there; folders any user may read.
std::string MakeJob(TTempTree& Tree) {
    if (chmod(Tree.Root().c_str(), 0755) != 0) throw std::runtime_error("cannot open the tree to readers");
    Tree.File("work/a.tmp");
    const std::string job = Tree.Path("nightly.job");
    const TCliResult saved = RunCli({"-m", "*.tmp", Tree.Path("work"), "--save", job});
    if (saved.exitCode != 0) throw std::runtime_error("the job could not be saved: " + saved.err);
    return job;
}

bool Exists(const std::string& Path) {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0;
}

}  // namespace

// As root, any user who may read the job file could flock it, and the run then refused to start.
TEST(RunLock, AReaderOfTheJobFileCannotHoldTheRunsLock) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    TTempTree tree;
    const std::string job = MakeJob(tree);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        close(ready[0]);
        close(release[1]);
        char byte = 0;
        const int fd = setgid(OtherGroup) == 0 && setuid(OtherUser) == 0 ? open(job.c_str(), O_RDONLY) : -1;
        byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) < 0) _exit(2);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y') << "the other user could not lock the job file to begin with";
    const TCliResult run = RunCli({job});
    close(release[1]);
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(run.exitCode, 0) << "her lock on the job file held the run up: " << run.err;
    EXPECT_FALSE(Exists(tree.Path("work/a.tmp")));

    struct stat folder;
    ASSERT_EQ(stat(RunLockFolder().Path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << "only root may reach the locks of root's runs";
}

// Configuration management writes a copy and renames it over the job file: a run in progress
// keeps the job's lock, so that the next run does not start beside it.
TEST(RunLock, AJobFileReplacedByARenameKeepsItsLock) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    std::optional<TRunLock> held(std::in_place);
    ASSERT_EQ(held->Take(job, false, nullptr), TRunLock::TResult::Held) << held->Reason();

    const std::string copy = tree.Path(".nightly.job.new");
    WriteWholeFile(copy, ReadWholeFile(job));
    ASSERT_EQ(rename(copy.c_str(), job.c_str()), 0);
    const TCliResult busy = RunCli({job});
    EXPECT_EQ(busy.exitCode, 2) << busy.err;
    EXPECT_TRUE(Contains(busy.err, "a run of " + job + " is in progress")) << busy.err;
    EXPECT_TRUE(Exists(tree.Path("work/a.tmp"))) << "a second run started beside the first";

    held.reset();
    EXPECT_EQ(RunCli({job}).exitCode, 0);
    EXPECT_FALSE(Exists(tree.Path("work/a.tmp")));
}

// The lock is the job's name, however the job file is named: through a link to its folder, with
// "." and "..", or relative to the working folder.
TEST(RunLock, EveryWayOfNamingAJobFileTakesItsOneLock) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    tree.Link("jobs", tree.Root());
    std::optional<TRunLock> held(std::in_place);
    ASSERT_EQ(held->Take(tree.Path("jobs/./work/../nightly.job"), false, nullptr), TRunLock::TResult::Held);
    EXPECT_EQ(RunLockName(job), RunLockName(tree.Path("jobs/nightly.job")));
    const TCliResult busy = RunCli({job});
    EXPECT_EQ(busy.exitCode, 2) << busy.err;
    TRunLock other;
    EXPECT_EQ(other.Take(tree.Path("other.job"), false, nullptr), TRunLock::TResult::Held) << "another job is not held up";
}

// A run removes its lock file as it ends; a run that waited on it takes the lock of the new one.
TEST(RunLock, ARunLeavesNoLockFileAndAWaitingRunTakesTheNext) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    const std::string lockFile = RunLockFolder().Path() + "/" + RunLockName(job);
    EXPECT_EQ(RunCli({job}).exitCode, 0);
    EXPECT_FALSE(Exists(lockFile)) << "the run left its lock file";
    std::optional<TRunLock> first(std::in_place);
    ASSERT_EQ(first->Take(job, false, nullptr), TRunLock::TResult::Held);
    EXPECT_TRUE(Exists(lockFile));
    first.reset();
    EXPECT_FALSE(Exists(lockFile));
    TRunLock second;
    EXPECT_EQ(second.Take(job, false, nullptr), TRunLock::TResult::Held);
    TRunLock third;
    EXPECT_EQ(third.Take(job, false, nullptr), TRunLock::TResult::Busy) << "the lock of the new file holds";
}

// The lock file's name spells the job's path out, never one name for two paths, and stays a name
// the system takes however long the path.
TEST(RunLock, EachJobPathHasALockNameOfItsOwn) {
    const std::string base = "/nonexistent-purgell-test";
    struct TCase {
        std::string Job;
        std::string Name;
    };
    const TCase cases[] = {
        {base + "/etc/scratch.job", "nonexistent%2dpurgell%2dtest-etc-scratch.job.lock"},
        {base + "/a-b/c", "nonexistent%2dpurgell%2dtest-a%2db-c.lock"},
        {base + "/a/b-c", "nonexistent%2dpurgell%2dtest-a-b%2dc.lock"},
        {base + "/odd dir/100%\n.job", "nonexistent%2dpurgell%2dtest-odd%20dir-100%25%0a.job.lock"},
    };
    for (const TCase& c : cases) EXPECT_EQ(RunLockName(c.Job), c.Name) << c.Job;
    const std::string deep = base + "/" + std::string(300, 'd') + "/";
    const std::string one = RunLockName(deep + "one.job"), two = RunLockName(deep + "two.job");
    EXPECT_NE(one, two);
    EXPECT_LE(one.size(), 255u);
    EXPECT_EQ(RunLockName("/.hidden-purgell-test/x.job").substr(0, 3), "%2e") << "a lock file is never hidden";
}

// Another user's locks live in her own runtime folder; one that is not hers is not used.
TEST(RunLock, AnotherUsersLocksLiveInAFolderOfHerOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const std::string hers = tree.Dir("hers"), theirs = tree.Dir("theirs");
    ASSERT_EQ(chown(hers.c_str(), OtherUser, OtherGroup), 0);
    ASSERT_EQ(chmod(hers.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), OtherUser + 1, OtherGroup + 1), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    const std::string job = tree.Path("nightly.job");
    const int result = safety::InChildBoundByPermissions([&] {
        if (setgid(OtherGroup) != 0 || setuid(OtherUser) != 0) return 10;
        setenv("XDG_RUNTIME_DIR", hers.c_str(), 1);
        {
            TRunLock lock;
            if (lock.Take(job, false, nullptr) != TRunLock::TResult::Held) return 1;
            struct stat folder;
            if (stat((hers + "/purgell").c_str(), &folder) != 0 || (folder.st_mode & 07777) != 0700) return 2;
            if (!Exists(hers + "/purgell/" + RunLockName(job))) return 3;
        }
        setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
        TRunLock lock;
        lock.Take(job, false, nullptr);
        return Exists(theirs + "/purgell") ? 4 : 0;
    });
    EXPECT_EQ(result, 0) << "1: no lock; 2: her lock folder is not hers alone; 3: no lock file there; "
                            "4: a folder another user may write was used";
}
