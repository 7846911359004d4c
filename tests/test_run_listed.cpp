// Acting on what a preview listed: exactly the listed files that are still the files listed, in the
// folders listed, are deleted (or moved to the trash); new files, changed or vanished ones and
// anything behind a folder swapped for a link stay, each listed one with a line that says why.
#include "Purgell.h"
#include "ScopedEnv.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
