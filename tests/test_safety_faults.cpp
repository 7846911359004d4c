// Faults during a run: folders removed while the walk is in them or about to enter them, and at
// the command line an unreadable folder, refusals by permissions, a read-only file system and
// read-only files, each with the lines and the exit status they must give.
#include "Purgell.h"
#include "Safety.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// ---- Folders removed during a run -----------------------------------------------------------

struct THook {
    static inline std::function<void(const char*)> BeforeOpenAt;
    static inline std::function<void(const char*)> BeforeUnlinkAt;

    static int OpenAt(int Dir, const char* Path, int Flags, mode_t Mode) {
        if (BeforeOpenAt) BeforeOpenAt(Path);
        return RealSysCalls().OpenAt(Dir, Path, Flags, Mode);
    }
    static int UnlinkAt(int Dir, const char* Path, int Flags) {
        if (BeforeUnlinkAt) BeforeUnlinkAt(Path);
        return RealSysCalls().UnlinkAt(Dir, Path, Flags);
    }
};

class FolderRemovedMidRun : public ::testing::Test {
protected:
    void SetUp() override {
        Sys().OpenAt = THook::OpenAt;
        Sys().UnlinkAt = THook::UnlinkAt;
        for (const char* name : {"first/a.tmp", "first/b.tmp", "first/c.tmp", "first/inner/d.tmp", "second/e.tmp",
                                 "third/f.tmp"})
            tree.File(std::string("listed/") + name);
        job.AddDirectory(tree.Path("listed"));
        job.AddMask("*.tmp");
        job.SetRecursive(true);
    }
    void TearDown() override {
        THook::BeforeOpenAt = nullptr;
        THook::BeforeUnlinkAt = nullptr;
    }

    // Runs the job; every line must name a file that the run really deleted (it is gone now) and
    // none may be a refusal, since nothing refused a delete.
    std::vector<std::string> RunAndCheckLines() {
        TStringList output;
        job.Run(output);
        for (const std::string& line : output.Lines()) {
            EXPECT_FALSE(line.starts_with("NOT DELETED: ")) << "a vanished file is no refusal: " << line;
            EXPECT_FALSE(fs::exists(fs::symlink_status(line))) << "a line names a file that is still there: " << line;
        }
        return Sorted(output.Lines());
    }

    std::string Listed(const std::string& Relative) const { return tree.Path("listed/" + Relative); }

    TSysCallsOverride restoreSys;
    TTempTree tree;
    TPurgell job;
};

TEST_F(FolderRemovedMidRun, ASiblingRemovedBeforeItIsEnteredGivesNoLinesAndTheRunGoesOn) {
    THook::BeforeOpenAt = [&](const char* Path) {
        if (std::strcmp(Path, "first") != 0) return;
        THook::BeforeOpenAt = nullptr;
        fs::remove_all(Listed("second"));  // listed already, not yet entered
    };
    EXPECT_EQ(RunAndCheckLines(), Sorted({Listed("first/a.tmp"), Listed("first/b.tmp"), Listed("first/c.tmp"),
                                          Listed("first/inner/d.tmp"), Listed("third/f.tmp")}));
}

TEST_F(FolderRemovedMidRun, TheFolderBeingWalkedRemovedUnderTheWalkEndsOnlyItsOwnPart) {
    THook::BeforeUnlinkAt = [&](const char*) {
        THook::BeforeUnlinkAt = nullptr;
        fs::remove_all(Listed("first"));  // while deleting the first file in it
    };
    const auto lines = RunAndCheckLines();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), Listed("second/e.tmp")) != lines.end())
        << "the run must go on with the next folder";
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), Listed("third/f.tmp")) != lines.end());
    EXPECT_FALSE(tree.Exists("listed/second/e.tmp"));
}

TEST_F(FolderRemovedMidRun, TheListedFolderRemovedDuringTheRunGivesNoFurtherLines) {
    THook::BeforeOpenAt = [&](const char* Path) {
        if (std::strcmp(Path, "first") != 0) return;
        THook::BeforeOpenAt = nullptr;
        fs::remove_all(Listed(""));
    };
    EXPECT_TRUE(RunAndCheckLines().empty()) << "every file was gone before the run reached it";
    EXPECT_FALSE(tree.Exists("listed"));
}

// The listing of one folder fails with an I/O error: that folder gives no lines, the others do.
struct TListingFault {
    static inline int FailingFd = -1;
    static int OpenAt(int Dir, const char* Path, int Flags, mode_t Mode) {
        const int fd = RealSysCalls().OpenAt(Dir, Path, Flags, Mode);
        if (std::strcmp(Path, "second") == 0) FailingFd = fd;
        return fd;
    }
    static ssize_t GetDents(int Fd, void* Buffer, size_t Size) {
        if (Fd == FailingFd) {
            errno = EIO;
            return -1;
        }
        return RealSysCalls().GetDents(Fd, Buffer, Size);
    }
    static int Close(int Fd) {
        if (Fd == FailingFd) FailingFd = -1;  // the number may be reused for another folder
        return RealSysCalls().Close(Fd);
    }
};

TEST_F(FolderRemovedMidRun, AFolderWhoseListingFailsGivesNoLinesAndTheRunGoesOn) {
    TListingFault::FailingFd = -1;
    Sys().OpenAt = TListingFault::OpenAt;
    Sys().GetDents = TListingFault::GetDents;
    Sys().Close = TListingFault::Close;
    EXPECT_EQ(RunAndCheckLines(), Sorted({Listed("first/a.tmp"), Listed("first/b.tmp"), Listed("first/c.tmp"),
                                          Listed("first/inner/d.tmp"), Listed("third/f.tmp")}));
    EXPECT_TRUE(tree.Exists("listed/second/e.tmp"));
}

TEST(PathWithNul, NamesNoFolder) {
    TTempTree tree;
    TPurgell job;
    EXPECT_EQ(job.AddDirectory(tree.Root() + std::string("\0/elsewhere", 11)), 1)
        << "a path holding a NUL byte must not be taken for the folder before the NUL";
}

// ---- Faults at the command line -------------------------------------------------------------

struct TCliFault {
    const char* Name;
    std::function<bool(TTempTree& Tree, safety::TMount& Mount, std::string& Skip)> Prepare;  // false: skip
    int Exit;
    std::vector<std::string> Lines;  // relative to listed/, sorted
    std::vector<std::string> Kept;   // files that must still be there, relative to listed/
    const char* Unreadable = nullptr;  // the folder stderr must name as unreadable, relative to the tree
};

void PrintTo(const TCliFault& Fault, std::ostream* Out) { *Out << Fault.Name; }

bool Chmod(TTempTree& Tree, const char* Relative, mode_t Mode) {
    return chmod(Tree.Path(Relative).c_str(), Mode) == 0;
}

const TCliFault CliFaultTable[] = {
    {"NothingWrong", [](auto&, auto&, auto&) { return true; }, 0, {"ok.tmp", "sub/deep.tmp"}, {}},
    {"UnreadableSubfolder", [](auto& t, auto&, auto&) { return Chmod(t, "listed/sub", 0); }, 0, {"ok.tmp"},
     {"sub/deep.tmp"}, "listed/sub"},
    {"UnreadableListedFolder", [](auto& t, auto&, auto&) { return Chmod(t, "listed", 0311); }, 0, {},
     {"ok.tmp", "sub/deep.tmp"}, "listed"},
    {"ReadOnlyFile", [](auto& t, auto&, auto&) { return Chmod(t, "listed/ok.tmp", 0444); }, 1,
     {"NOT DELETED: ok.tmp", "sub/deep.tmp"}, {"ok.tmp"}},
    // Its names can be listed but not examined: each match is a refusal, and the folder is named.
    {"ReadableButNotSearchableSubfolder", [](auto& t, auto&, auto&) { return Chmod(t, "listed/sub", 0600); }, 1,
     {"NOT DELETED: sub/deep.tmp", "ok.tmp"}, {"sub/deep.tmp"}, "listed/sub"},
    {"DeleteRefusedByPermissions", [](auto& t, auto&, auto&) { return Chmod(t, "listed/sub", 0555); }, 1,
     {"NOT DELETED: sub/deep.tmp", "ok.tmp"}, {"sub/deep.tmp"}},
    {"ReadOnlyFileSystem",
     [](auto& t, auto& m, auto& skip) {
         if (m.ReadOnlyBind(t.Path("listed"))) return true;
         skip = "a read-only bind mount is not permitted here: " + m.Error;
         return false;
     },
     1, {"NOT DELETED: ok.tmp", "NOT DELETED: sub/deep.tmp"}, {"ok.tmp", "sub/deep.tmp"}},
};

class CliFaults : public ::testing::TestWithParam<TCliFault> {
protected:
    TTempTree tree;
    safety::TMount mount;  // declared last: unmounted before the tree is removed
};

TEST_P(CliFaults, TheRunGoesOnAndTheExitStatusSaysWhetherAnythingWasRefused) {
    const TCliFault& fault = GetParam();
    tree.File("listed/ok.tmp");
    tree.File("listed/sub/deep.tmp");
    std::string skip;
    if (!fault.Prepare(tree, mount, skip)) {
        if (!skip.empty()) GTEST_SKIP() << skip;
        FAIL() << "the fault could not be prepared";
    }
    // Bound by the permissions, as an ordinary user is, even when the tests run as root.
    const safety::TCliResult cli =
        safety::RunCli({"-r", "-m", "*.tmp", tree.Path("listed")}, tree.Root(), /*BoundByPermissions=*/true);
    mount.Unmount();
    chmod(tree.Path("listed").c_str(), 0755);
    chmod(tree.Path("listed/sub").c_str(), 0755);

    std::vector<std::string> lines;
    std::istringstream out(cli.Out);
    const std::string prefix = tree.Path("listed") + "/";
    for (std::string line; std::getline(out, line);) {
        const size_t at = line.find(prefix);
        if (at != std::string::npos) line.erase(at, prefix.size());
        lines.push_back(line);
    }
    EXPECT_EQ(cli.Exit, fault.Exit) << "stderr: " << cli.Err;
    EXPECT_EQ(Sorted(lines), fault.Lines) << "stderr: " << cli.Err;
    for (const std::string& kept : fault.Kept)
        EXPECT_TRUE(tree.Exists("listed/" + kept)) << kept << " was deleted although the file system refused";
    if (fault.Unreadable)
        EXPECT_NE(cli.Err.find("cannot read " + tree.Path(fault.Unreadable) + ": Permission denied"), std::string::npos)
            << "stderr must name the folder that could not be read: " << cli.Err;
    else
        EXPECT_EQ(cli.Err.find("cannot read"), std::string::npos) << cli.Err;
    for (const std::string& line : fault.Lines)
        if (!line.starts_with("NOT DELETED: "))
            EXPECT_FALSE(tree.Exists("listed/" + line)) << line << " is reported deleted but is still there";
}

INSTANTIATE_TEST_SUITE_P(Faults, CliFaults, ::testing::ValuesIn(CliFaultTable),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
