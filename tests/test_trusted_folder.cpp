// Writing a file whole into a trusted folder: no link another user could choose is followed, a
// folder another user owns or may write in is refused before anything is written, and the write
// goes into the folder that was checked, through its handle. The metrics file and the saved job
// are written this way.
#include "Exceptions.h"
#include "Purgell.h"
#include "Safety.h"
#include "TempTree.h"
#include "TrustedFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Users other than the one running the tests (the tests give files to them as root).
constexpr uid_t OtherUser = 4242;
constexpr gid_t OtherGroup = 4242;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

bool IsLink(const std::string& Path) {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The cause a write of Path gave, empty when it was written.
std::string WriteCause(const std::string& Path, const std::string& Content) {
    try {
        WriteFileAtomically(Path, Content);
    } catch (const EInOutError& e) {
        return e.Cause().empty() ? std::string(e.what()) : e.Cause();
    }
    return "";
}

// The folder "out" of the tree, made as Case says, with another user's link out.prom in it that
// names a file only root may read or write (private/victim, 0600 in a 0700 folder).
struct TFolderCase {
    const char* Name;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    bool Trusted;
    const char* Said;  // part of the refusal
};

void PrintTo(const TFolderCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TFolderCase FolderCases[] = {
    {"AnotherUsersFolder", OtherUser, OtherGroup, 0755, false, "belongs to user 4242"},
    {"AnotherUsersFolderHerGroupOnly", OtherUser, OtherGroup, 0700, false, "belongs to user 4242"},
    {"RootsFolderItsGroupMayWrite", 0, OtherGroup, 0775, false, "(owner root, mode 0775) may be written by its group"},
    {"RootsFolderAnyoneMayWrite", 0, 0, 0777, false, "(owner root, mode 0777) may be written by its group or by others"},
    {"RootsPrivateFolder", 0, 0, 0755, true, ""},
    {"RootsSharedStickyFolder", 0, 0, 01777, true, ""},
};

class TrustedFolderWrite : public ::testing::TestWithParam<TFolderCase> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
        ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
        victim = tree.File("private/victim", "root's own\n");
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        ASSERT_EQ(chmod(tree.Path("private").c_str(), 0700), 0);
        const TFolderCase& c = GetParam();
        folder = tree.Dir("out");
        ASSERT_EQ(chown(folder.c_str(), c.Owner, c.Group), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.Mode), 0);
    }

    TTempTree tree;
    std::string victim;
    std::string folder;
};

TEST_P(TrustedFolderWrite, AnotherUsersLinkIsNeverFollowedAndAnUntrustedFolderIsRefused) {
    const TFolderCase& c = GetParam();
    for (const std::string text : {victim, std::string("../private/victim")}) {
        SCOPED_TRACE("her link to " + text);
        const std::string link = folder + "/out.prom";
        ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), OtherUser, OtherGroup), 0);
        const std::string cause = WriteCause(link, "figures\n");
        EXPECT_FALSE(cause.empty()) << "a write through her link must be refused";
        EXPECT_EQ(ReadWholeFile(victim), "root's own\n") << "the file her link names was written";
        EXPECT_TRUE(IsLink(link)) << "her link was replaced";
        ASSERT_EQ(unlink(link.c_str()), 0);
        EXPECT_EQ(ListingOrder(folder), std::vector<std::string>{}) << "nothing is left in the folder";
    }
    // Without a link: a trusted folder gets the file, an untrusted one nothing.
    const std::string cause = WriteCause(folder + "/out.prom", "figures\n");
    if (c.Trusted) {
        EXPECT_EQ(cause, "");
        EXPECT_EQ(ReadWholeFile(folder + "/out.prom"), "figures\n");
    } else {
        EXPECT_TRUE(Contains(cause, "the folder " + folder + " ")) << cause;
        EXPECT_TRUE(Contains(cause, c.Said)) << cause;
        EXPECT_FALSE(tree.Exists("out/out.prom"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedFolderWrite, ::testing::ValuesIn(FolderCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The command line refuses --metrics in such a folder before any file is touched, naming the
// folder and its owner, and so does --save (its code is the same; a save that fails exits 3).
TEST(TrustedFolderCli, MetricsAndSaveInAnotherUsersFolderAreRefusedAndHerLinkIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const std::string victim = tree.File("private/victim", "root's own\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    tree.File("work/a.tmp");
    const std::string textfile = tree.Dir("textfile");
    ASSERT_EQ(chown(textfile.c_str(), OtherUser, OtherGroup), 0);
    const std::string link = textfile + "/purgell.prom";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), OtherUser, OtherGroup), 0);

    const safety::TCliResult run = safety::RunCli({"-m", "*.tmp", tree.Path("work"), "--metrics", link}, tree.Root());
    EXPECT_EQ(run.Exit, 2) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "purgell: --metrics " + link + ": ")) << run.Err;
    EXPECT_TRUE(tree.Exists("work/a.tmp")) << "a file was touched before the refusal";
    ASSERT_EQ(unlink(link.c_str()), 0);
    const safety::TCliResult plain = safety::RunCli({"-m", "*.tmp", tree.Path("work"), "--metrics", link}, tree.Root());
    EXPECT_EQ(plain.Exit, 2) << plain.Err;
    EXPECT_TRUE(Contains(plain.Err, "the folder " + textfile + " belongs to user 4242")) << plain.Err;
    EXPECT_TRUE(tree.Exists("work/a.tmp"));

    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), OtherUser, OtherGroup), 0);
    const safety::TCliResult save = safety::RunCli({"-m", "*.tmp", tree.Path("work"), "--save", link}, tree.Root());
    EXPECT_EQ(save.Exit, 3) << save.Err;
    EXPECT_TRUE(Contains(save.Err, "is not followed")) << save.Err;
    EXPECT_EQ(ReadWholeFile(victim), "root's own\n");
    EXPECT_TRUE(IsLink(link));
}

// The folder checked is the folder written: once opened, a write goes through its handle, even
// when its path has come to name another folder meanwhile.
TEST(TrustedFolderHandle, TheWriteGoesIntoTheFolderThatWasChecked) {
    TTempTree tree;
    const std::string checked = tree.Dir("out");
    std::string name;
    const TTrustedFolder folder = TTrustedFolder::OfFile(checked + "/figures.prom", name);
    EXPECT_EQ(name, "figures.prom");
    ASSERT_EQ(rename(checked.c_str(), tree.Path("moved").c_str()), 0);
    ASSERT_EQ(symlink(tree.Dir("elsewhere").c_str(), checked.c_str()), 0);
    folder.WriteFile(name, "figures\n");
    EXPECT_EQ(ReadWholeFile(tree.Path("moved/figures.prom")), "figures\n");
    EXPECT_EQ(ListingOrder(tree.Path("elsewhere")), std::vector<std::string>{});
    EXPECT_THROW(folder.WriteFile("../figures.prom", "x"), EInOutError) << "a name is one plain name";
    EXPECT_FALSE(tree.Exists("figures.prom"));
}

// The caller's own link still leads where she chose: it stays, and the file it names is written
// (created when it dangles); a path that names a folder is refused.
TEST(TrustedFolderHandle, TheCallersOwnLinkIsFollowedAndStays) {
    TTempTree tree;
    tree.Dir("real");
    const std::string link = tree.Link("out/figures.prom", "../real/figures.prom");
    EXPECT_EQ(WriteCause(link, "one\n"), "");
    EXPECT_EQ(ReadWholeFile(tree.Path("real/figures.prom")), "one\n");
    EXPECT_EQ(WriteCause(link, "two\n"), "");
    EXPECT_EQ(ReadWholeFile(tree.Path("real/figures.prom")), "two\n");
    EXPECT_TRUE(IsLink(link));
    tree.Link("out/up", "..");
    for (const std::string path : {tree.Path("out/"), tree.Path("out/.."), tree.Path("out/up")})
        EXPECT_EQ(WriteCause(path, "x"), "it is a directory") << path;
}

// An unprivileged caller's own folder is hers to write in; another's folder is not, even where she
// may write (a folder anyone may write in without the sticky bit).
TEST(TrustedFolderHandle, AnUnprivilegedCallerWritesInHerOwnFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    TTempTree tree;
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    const std::string own = tree.Dir("own");
    ASSERT_EQ(chown(own.c_str(), OtherUser, OtherGroup), 0);
    const std::string open = tree.Dir("open");
    ASSERT_EQ(chown(open.c_str(), OtherUser + 1, OtherGroup + 1), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const int result = safety::InChildBoundByPermissions([&] {
        if (setgid(OtherGroup) != 0 || setuid(OtherUser) != 0) return 10;
        if (!WriteCause(own + "/figures.prom", "hers\n").empty()) return 1;
        if (!Contains(WriteCause(open + "/figures.prom", "x"), "belongs to user 4243")) return 2;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: her own folder refused; 2: another's folder not refused";
    EXPECT_EQ(ReadWholeFile(own + "/figures.prom"), "hers\n");
    EXPECT_FALSE(tree.Exists("open/figures.prom"));
}

}  // namespace
