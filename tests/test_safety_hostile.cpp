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

}  // namespace
