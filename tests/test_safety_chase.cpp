// No run lets another user choose where it acts: a listed folder's path is resolved component by
// component, and a step from an unprivileged user's folder to a link or folder of someone else's
// is refused, reported per folder; the command line then exits 2. As root, the command line runs
// no job file that another user owns or could change.
#include "PathChase.h"
#include "Purgell.h"
#include "Safety.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user other than the one running the tests (the tests give files to it as root).
constexpr uid_t OtherUser = 4242;

// x belongs to root, x/svc to the other user, who chooses what x/svc/logs is; secret belongs to
// root and must never be touched by a run of x/svc/logs.
struct TChaseCase {
    const char* Name;
    void (*Plant)(TTempTree& Tree);  // makes x/svc/logs (or the listed entry)
    const char* Listed;              // relative to the tree
    bool Refused;
};

void PrintTo(const TChaseCase& Case, std::ostream* Out) { *Out << Case.Name; }

void GiveToOtherUser(const std::string& Path) { ASSERT_EQ(lchown(Path.c_str(), OtherUser, OtherUser), 0); }

const TChaseCase ChaseCases[] = {
    {"TheirLinkToRootsFolder",
     [](TTempTree& t) { GiveToOtherUser(t.Link("x/svc/logs", t.Path("secret"))); }, "x/svc/logs", true},
    {"TheirRelativeLinkOutOfTheirFolder",
     [](TTempTree& t) { GiveToOtherUser(t.Link("x/svc/logs", "../../secret")); }, "x/svc/logs", true},
    {"RootsFolderInTheirs", [](TTempTree& t) { t.File("x/svc/logs/keep.tmp"); }, "x/svc/logs", true},
    {"TheirLinkOnTheWay",
     [](TTempTree& t) {
         t.File("secret/logs/keep.tmp");
         GiveToOtherUser(t.Link("x/svc/app", t.Path("secret")));
     },
     "x/svc/app/logs", true},
    {"TheirOwnFolder",
     [](TTempTree& t) {
         GiveToOtherUser(t.File("x/svc/logs/gone.tmp"));
         GiveToOtherUser(t.Path("x/svc/logs"));
     },
     "x/svc/logs", false},
    {"TheirLinkWithinTheirFolder",
     [](TTempTree& t) {
         GiveToOtherUser(t.File("x/svc/real/gone.tmp"));
         GiveToOtherUser(t.Path("x/svc/real"));
         GiveToOtherUser(t.Link("x/svc/logs", "real"));
     },
     "x/svc/logs", false},
    // In a folder anyone may write to (as /tmp), her relative link leads where she chose.
    {"TheirRelativeLinkInASharedFolder",
     [](TTempTree& t) {
         ASSERT_EQ(chmod(t.Dir("x/shared").c_str(), 01777), 0);
         GiveToOtherUser(t.Link("x/shared/logs", "../../secret"));
     },
     "x/shared/logs", true},
    {"RootsLinkInRootsFolder", [](TTempTree& t) { t.Link("x/link", t.Path("secret")); }, "x/link", false},
};

class ListedFolderChase : public ::testing::TestWithParam<TChaseCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
        ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
        tree.File("secret/keep.tmp");
        GiveToOtherUser(tree.Dir("x/svc"));
        GetParam().Plant(tree);
    }

    TTempTree tree;
};

TEST_P(ListedFolderChase, AStepAnotherUserCouldRedirectIsRefused) {
    const TChaseCase& c = GetParam();
    const std::string listed = tree.Path(c.Listed);
    TPurgell job;
    ASSERT_EQ(job.AddDirectory(listed), 0);
    job.AddMask("*.tmp");
    std::vector<std::pair<std::string, std::string>> unsafe;
    job.SetOnUnsafeDirectory([&](const std::string& Path, const std::string& Reason) { unsafe.emplace_back(Path, Reason); });
    TStringList output;
    job.Run(output);
    if (c.Refused) {
        for (const char* kept : {"secret/keep.tmp", "secret/logs/keep.tmp", "x/svc/logs/keep.tmp"})
            EXPECT_EQ(tree.Exists(kept), tree.Exists(std::string(kept).substr(0, std::string(kept).rfind('/'))))
                << "the run deleted " << kept;
        EXPECT_EQ(output.Count(), 0) << "a refused folder gives no line";
        ASSERT_EQ(unsafe.size(), 1u) << "the folder must be reported once";
        EXPECT_EQ(unsafe[0].first, listed);
        EXPECT_NE(unsafe[0].second.find(OwnerName(OtherUser)), std::string::npos)
            << "the reason names the user who could redirect it: " << unsafe[0].second;
    } else {
        EXPECT_TRUE(unsafe.empty()) << unsafe.front().second;
        EXPECT_EQ(output.Count(), 1) << "the folder's one file is deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListedFolderChase, ::testing::ValuesIn(ChaseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ListedFolderChaseCli, ARefusedFolderIsNamedTheOthersRunAndTheExitIsTwo) {
    if (geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    tree.File("secret/keep.tmp");
    tree.File("other/gone.tmp");
    GiveToOtherUser(tree.Dir("x/svc"));
    GiveToOtherUser(tree.Link("x/svc/logs", tree.Path("secret")));
    const safety::TCliResult cli =
        safety::RunCli({"-m", "*.tmp", tree.Path("x/svc/logs"), tree.Path("other")}, tree.Root());
    EXPECT_EQ(cli.Exit, 2);
    EXPECT_TRUE(tree.Exists("secret/keep.tmp"));
    EXPECT_FALSE(tree.Exists("other/gone.tmp")) << "the other folder is still cleaned";
    EXPECT_NE(cli.Err.find("refusing the folder " + tree.Path("x/svc/logs")), std::string::npos) << cli.Err;
}

// The chase itself: links are followed by their text, relative or absolute, up to a bound.
TEST(PathChase, FollowsLinksByTheirTextUpToABound) {
    TTempTree tree;
    tree.Dir("a/b");
    tree.Link("rel", "a/b");
    tree.Link("abs", tree.Path("a"));
    tree.Link("loop", "loop");
    struct stat expected, got;
    ASSERT_EQ(stat(tree.Path("a/b").c_str(), &expected), 0);
    for (const std::string path : {"rel", "abs/b", "a/./b/../b", "abs/../rel"}) {
        SCOPED_TRACE(path);
        const TChaseResult chased = ChasePath(tree.Path(path));
        ASSERT_TRUE(chased.Handle) << std::strerror(chased.Error);
        ASSERT_EQ(fstat(chased.Handle.Fd(), &got), 0);
        EXPECT_EQ(got.st_ino, expected.st_ino);
    }
    EXPECT_EQ(ChasePath(tree.Path("loop")).Error, ELOOP);
    EXPECT_EQ(ChasePath(tree.Path("none/b")).Error, ENOENT);
}

}  // namespace

namespace {

// As root, a job file is run only when no other user could have written it or its folders.
struct TJobFileCase {
    const char* Name;
    void (*Prepare)(const std::string& File, const std::string& Folder);
    const char* Said;  // in the refusal; nullptr when the job runs
};

void PrintTo(const TJobFileCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TJobFileCase JobFileCases[] = {
    {"RootsOwn", [](const std::string&, const std::string&) {}, nullptr},
    {"InASharedStickyFolder", [](const std::string&, const std::string& d) { ASSERT_EQ(chmod(d.c_str(), 01777), 0); },
     nullptr},
    {"AnotherUsersFile", [](const std::string& f, const std::string&) { GiveToOtherUser(f); }, "it belongs to "},
    {"WritableByItsGroup", [](const std::string& f, const std::string&) { ASSERT_EQ(chmod(f.c_str(), 0664), 0); },
     "mode 0664"},
    {"WritableByOthers", [](const std::string& f, const std::string&) { ASSERT_EQ(chmod(f.c_str(), 0646), 0); },
     "mode 0646"},
    {"InAnotherUsersFolder", [](const std::string&, const std::string& d) { GiveToOtherUser(d); }, "/jobs belongs to "},
    {"InAFolderOthersMayWrite", [](const std::string&, const std::string& d) { ASSERT_EQ(chmod(d.c_str(), 0777), 0); },
     "mode 0777"},
    {"InAFolderAboveThatOthersMayWrite",
     [](const std::string&, const std::string& d) { ASSERT_EQ(chmod((d + "/..").c_str(), 0777), 0); }, "mode 0777"},
};

class RootJobFileTrust : public ::testing::TestWithParam<TJobFileCase> {};

TEST_P(RootJobFileTrust, ARunAsRootRefusesAJobFileAnotherUserCouldHaveWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "the rule is root's";
    const TJobFileCase& c = GetParam();
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    tree.File("work/gone.tmp");
    const std::string folder = tree.Dir("jobs");
    const std::string file =
        tree.File("jobs/job.pjf", "[Directories]\r\n" + tree.Path("work") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n"
                                  "\r\n[Options]\r\nRecursiveDirs=0\r\nPreviewMode=0\r\n");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    c.Prepare(file, folder);
    const safety::TCliResult cli = safety::RunCli({file}, tree.Root());
    if (!c.Said) {
        EXPECT_EQ(cli.Exit, 0) << cli.Err;
        EXPECT_FALSE(tree.Exists("work/gone.tmp"));
        return;
    }
    EXPECT_EQ(cli.Exit, 2);
    EXPECT_TRUE(tree.Exists("work/gone.tmp")) << "the job ran";
    EXPECT_NE(cli.Err.find("refusing to run the job file " + file + " as root"), std::string::npos) << cli.Err;
    EXPECT_NE(cli.Err.find(c.Said), std::string::npos) << cli.Err;
    const bool owned = std::string(c.Name).find("AnotherUsers") != std::string::npos;
    EXPECT_NE(cli.Err.find(owned ? OwnerName(OtherUser) : std::string("owner root")), std::string::npos)
        << "the owner is named: " << cli.Err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RootJobFileTrust, ::testing::ValuesIn(JobFileCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
