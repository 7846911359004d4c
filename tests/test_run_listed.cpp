// Acting on what a preview listed: exactly the listed files that are still the files listed, in the
// folders listed, are deleted (or moved to the trash); new files, changed or vanished ones and
// anything behind a folder swapped for a link stay, each listed one with a line that says why.
#include "Purgell.h"
#include "ScopedEnv.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

std::vector<std::string> NamesIn(const std::string& Dir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(Dir.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return Sorted(names);
}

class ListedRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        FJob.SetKeepListed(true);
        FJob.SetRecursive(true);
        FJob.AddMask("*.tmp");
        FJob.AddMask("*.log");  // a second mask: its files come from the first walk's listing
    }

    std::vector<std::string> Preview() {
        FJob.SetPreview(true);
        TStringList lines;
        FJob.Run(lines);
        return lines.Lines();
    }
    std::vector<std::string> ActOnListed() {
        FJob.SetTrash(GetParam());
        TStringList lines;
        FJob.RunListed(lines);
        return lines.Lines();
    }

    TTempTree FTree;
    TPurgell FJob;
    const TScopedEnv FDataHome{"XDG_DATA_HOME", FTree.Path("data")};
};

TEST_P(ListedRun, OnlyTheUnchangedListedFilesGoAndEveryOtherListedFileHasALine) {
    const std::string a = FTree.File("work/a.tmp"), b = FTree.File("work/b.tmp", "first");
    const std::string gone = FTree.File("work/gone.tmp");
    const std::string c = FTree.File("work/sub/c.tmp"), e = FTree.File("work/deep/x/e.tmp");
    const std::string f = FTree.File("work/deep/x/f.log");
    FTree.File("work/keep.txt");
    FTree.File("outside/c.tmp", "not in the job");
    FJob.AddDirectory(FTree.Path("work"));
    ASSERT_EQ(Sorted(Preview()), Sorted({a, b, gone, c, e, f}));
    ASSERT_TRUE(FJob.HasListed());

    FTree.File("work/new.tmp");
    FTree.File("work/b.tmp", "rewritten");
    ASSERT_EQ(unlink(gone.c_str()), 0);
    ASSERT_EQ(rename(FTree.Path("work/sub").c_str(), FTree.Path("moved").c_str()), 0);
    FTree.Link("work/sub", FTree.Path("outside"));

    EXPECT_EQ(Sorted(ActOnListed()), Sorted({a, e, f, "NOT DELETED: " + b + " (changed since it was listed)",
                                             "NOT DELETED: " + gone + " (gone since it was listed)",
                                             "NOT DELETED: " + c + " (its folder changed since it was listed)"}));
    for (const char* left : {"work/b.tmp", "work/new.tmp", "work/keep.txt", "moved/c.tmp", "outside/c.tmp"})
        EXPECT_TRUE(FTree.Exists(left)) << left << " must stay";
    for (const char* goneNow : {"work/a.tmp", "work/deep/x/e.tmp", "work/deep/x/f.log"})
        EXPECT_FALSE(FTree.Exists(goneNow)) << goneNow << " was listed and unchanged";
    EXPECT_EQ(ReadWholeFile(FTree.Path("outside/c.tmp")), "not in the job") << "nothing behind the link is touched";
    if (GetParam()) EXPECT_EQ(NamesIn(FTree.Path("data/Trash/files")), (std::vector<std::string>{"a.tmp", "e.tmp", "f.log"}));
    EXPECT_FALSE(FJob.HasListed()) << "the list is spent";
}

TEST_P(ListedRun, NothingIsOfferedWithoutACompletePreviewOfItsOwn) {
    FTree.File("work/a.tmp");
    FJob.AddDirectory(FTree.Path("work"));
    const struct {
        const char* Title;
        bool KeepListed;
        bool Stop;
    } cases[] = {{"kept, ran to its end", true, false}, {"not kept", false, false}, {"stopped", true, true}};
    for (const auto& c : cases) {
        FJob.SetKeepListed(c.KeepListed);
        if (c.Stop) FJob.RequestStop();
        Preview();
        EXPECT_EQ(FJob.HasListed(), c.KeepListed && !c.Stop) << c.Title;
    }
    FJob.SetKeepListed(true);
    Preview();
    FJob.SetPreview(false);
    TStringList lines;
    FJob.Run(lines);
    EXPECT_FALSE(FJob.HasListed()) << "a run that deletes replaces the preview's list";
    EXPECT_TRUE(ActOnListed().empty());
    EXPECT_TRUE(FTree.Exists("work") && !FTree.Exists("work/a.tmp"));
}

INSTANTIATE_TEST_SUITE_P(DeleteOrTrash, ListedRun, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Trash" : "Delete"; });

}  // namespace

// The folders a list is acted in are reached as the walk reaches them: a folder that cannot be
// opened says why (not "changed"), and a process out of handles gives one back and goes on.
namespace {

// Fails the directory opens a test chooses: every open of a folder named "locked" (EACCES), and
// any open of a "level" folder while LevelLimit of them are open (EMFILE).
struct TFolderFaults {
    static inline std::set<int> LevelOpen;
    static inline size_t LevelLimit = SIZE_MAX;
    static bool IsLevel(const char* Name) { return std::strncmp(Name, "level", 5) == 0; }
    static int OpenAt(int Dir, const char* Name, int Flags, mode_t Mode) {
        if ((Flags & O_DIRECTORY) && std::strcmp(Name, "locked") == 0) {
            errno = EACCES;
            return -1;
        }
        if ((Flags & O_DIRECTORY) && IsLevel(Name) && LevelOpen.size() >= LevelLimit) {
            errno = EMFILE;
            return -1;
        }
        const int fd = RealSysCalls().OpenAt(Dir, Name, Flags, Mode);
        if (fd >= 0 && (Flags & O_DIRECTORY) && IsLevel(Name)) LevelOpen.insert(fd);
        return fd;
    }
    static int Close(int Fd) {
        LevelOpen.erase(Fd);
        return RealSysCalls().Close(Fd);
    }
};

}  // namespace

TEST(ListedRunFolders, AFolderThatCannotBeOpenedIsSaidSoAndALackOfHandlesCostsNoFile) {
    TTempTree tree;
    const std::string locked = tree.File("work/locked/a.tmp");
    std::string deep = "work";
    for (int i = 1; i <= 6; ++i) deep += "/level" + std::to_string(i);
    const std::string deepFile = tree.File(deep + "/d.tmp");
    const std::string shallow = tree.File("work/level1/s.tmp");
    TPurgell job;
    job.SetKeepListed(true);
    job.SetRecursive(true);
    job.AddMask("*.tmp");
    job.AddDirectory(tree.Path("work"));
    job.SetPreview(true);
    TStringList preview;
    job.Run(preview);
    ASSERT_TRUE(job.HasListed());
    job.SetPreview(false);
    TStringList lines;
    {
        TSysCallsOverride restore;
        Sys().OpenAt = TFolderFaults::OpenAt;
        Sys().Close = TFolderFaults::Close;
        TFolderFaults::LevelOpen.clear();
        TFolderFaults::LevelLimit = 2;  // two of the six folders on the way at a time
        job.RunListed(lines);
        TFolderFaults::LevelLimit = SIZE_MAX;
    }
    EXPECT_EQ(Sorted(lines.Lines()),
              Sorted({deepFile, shallow, "NOT DELETED: " + locked + " (its folder cannot be opened: " +
                                             std::strerror(EACCES) + ")"}))
        << "a refusal is not a change, and a lack of handles costs no file";
    EXPECT_FALSE(tree.Exists(deep + "/d.tmp"));
    EXPECT_TRUE(tree.Exists("work/locked/a.tmp"));
}
