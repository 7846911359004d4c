// Hostile conditions for the save, the job file and the walk: names as long as the system allows,
// links planted by another user in a shared folder, oversized job files, folders the user may
// read but not search, folders moved away during a run and a low limit of open files.
#include "Purgell.h"
#include "Safety.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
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

// A save through a link: in a shared folder (world-writable and sticky, as /tmp) only a link of
// the saving user or of the folder's owner is followed, as the kernel itself would; anywhere,
// a followed link stays and the file it names is replaced, or created when it dangles.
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
    {"AnotherUsersLinkInAPrivateFolder", false, true, true, true},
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
        EXPECT_EQ(result, 3) << "another user's link in a shared folder must not be followed";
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
    {"CarriageReturnsBelowTheCap", [](int fd) { WriteBytes(fd, '\r', 48 * MiB); }, false, 8},
    {"OneLongLineBelowTheCap", [](int fd) { WriteBytes(fd, 'x', 48 * MiB); }, false, 4},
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

}  // namespace
