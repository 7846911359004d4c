// The command line's --trash: the files go to the trash with the lines a delete gives, the summary
// says "moved to the trash" and where, refusals keep their exit status, and nothing is deleted
// when a file cannot go to a trash.
#include "Safety.h"
#include "ScopedEnv.h"
#include "TempTree.h"
#include "TrashClient.h"
#include "Units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using trashtest::Names;

class CliTrash : public ::testing::Test {
protected:
    // Each run passes the tree's root to RunCli and gets back the exit status and both output
    // streams.
    safety::TCliResult Run(const std::vector<std::string>& Args) { return safety::RunCli(Args, tree.Root()); }

    // The declaration order matters: members are built in that order, so tree exists before
    // dataHome asks it for a path, and dataHome is set before dataHomeEnv reads it. The home trash
    // therefore lies at dataHome/Trash, inside the tree.
    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    const TScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome};  // the command line inherits it
};

// Two matches, one of them found only through -r in a subfolder. Standard output lists each path
// just as a delete would, and the summary names the trash folder that was used.
TEST_F(CliTrash, MovesTheFilesToTheTrashAndSaysWhere) {
    const std::string a = tree.File("work/a.tmp", "alpha"), b = tree.File("work/sub/b.tmp", "beta");
    const safety::TCliResult result = Run({"--trash", "-r", "-m", "*.tmp", tree.Path("work")});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(result.Out, a + "\n" + b + "\n");
    // Both a.tmp and b.tmp match *.tmp, so the count is 2, and no file was refused.
    EXPECT_EQ(result.Err, "purgell: 2 files moved to the trash (" + dataHome + "/Trash), 0 not deleted\n");
    EXPECT_EQ(Names(dataHome + "/Trash/files"), (std::vector<std::string>{"a.tmp", "b.tmp"}));
    // The listing through trash-cli needs the client. Without it, the test is marked skipped after
    // the checks above have already run.
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), (std::vector<std::string>{a, b}));
}

// Each case sets one condition, runs the same --trash command and checks the exit status, both
// streams and that the file still holds its content.
TEST_F(CliTrash, ExitStatusesAndSummariesAsForADelete) {
    struct TCase {
        const char* What;
        std::vector<std::string> Extra;
        bool ReadOnly, TrashIsLink;
        int Exit;
        std::string Out, Err;
        bool FileStays;
    };
    const std::string file = tree.Path("work/a.tmp");
    // The file is made once here so that lstat can measure it before the cases run. Each pass of
    // the loop makes it again with the same content.
    tree.File("work/a.tmp", "mine");
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    // st_blocks counts 512-byte units, so the preview's "would free" figure is the space the file
    // takes on disk, not its length.
    const std::string space = FormatDiskSpace(static_cast<int64_t>(st.st_blocks) * 512);
    const TCase cases[] = {
        {"a read-only file", {}, true, false, 1, "NOT DELETED: " + file + "\n",
         "purgell: 0 files moved to the trash, 1 not deleted\n", true},
        {"no usable trash", {}, false, true, 1, "NOT DELETED: " + file + "\n",
         "purgell: cannot move the files of " + tree.Path("work") + " to the trash: " + dataHome +
             "/Trash is a link or not a folder\npurgell: 0 files moved to the trash, 1 not deleted\n",
         true},
        {"a preview", {"-n"}, false, false, 0, file + "\n", "purgell: 1 file listed in preview, nothing deleted, would free " + space + "\n",
         true},
    };
    for (const TCase& c : cases) {
        // The cleanup at the end of each pass removes work, so the file is written again here.
        tree.File("work/a.tmp", "mine");
        if (c.ReadOnly) tree.MakeReadOnly("work/a.tmp");
        // With data/Trash a link to another folder, the command line must refuse that trash rather
        // than follow the link. It must also not delete the file instead.
        if (c.TrashIsLink) tree.Link("data/Trash", tree.Dir("elsewhere"));
        std::vector<std::string> args{"--trash", "-m", "*.tmp", tree.Path("work")};
        // Extra options such as -n go in front of --trash.
        args.insert(args.begin(), c.Extra.begin(), c.Extra.end());
        const safety::TCliResult result = safety::RunCli(args, tree.Root(), true);
        EXPECT_EQ(result.Exit, c.Exit) << c.What;
        EXPECT_EQ(result.Out, c.Out) << c.What;
        EXPECT_EQ(result.Err, c.Err) << c.What;
        // Every case expects the file to keep its content, whether it was refused or only
        // previewed.
        EXPECT_EQ(ReadWholeFile(file), c.FileStays ? "mine" : "") << c.What << ": the file was deleted instead";
        // Removes the work folder, the data home and the link target, so the next case starts with
        // no trash, no link and a fresh file.
        std::system(("rm -rf '" + tree.Path("work") + "' '" + dataHome + "' '" + tree.Path("elsewhere") + "'").c_str());
    }
}

// The job is saved without --trash. Giving --trash when the job is run must turn its delete into a
// move to the trash.
TEST_F(CliTrash, AJobFileThatDeletesTrashesInstead) {
    const std::string job = tree.Path("clean.job");
    tree.File("work/a.tmp", "alpha");
    // Only the run with --trash moves a.tmp: the check below finds "alpha" in the trash, so the
    // saving run left the file in place.
    ASSERT_EQ(Run({"-m", "*.tmp", tree.Path("work"), "--save", job}).Exit, 0);
    const safety::TCliResult result = Run({"--trash", job});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(ReadWholeFile(dataHome + "/Trash/files/a.tmp"), "alpha");
}

// Here --trash given when saving must survive into the job file, so that a later run of the job
// alone still trashes.
TEST_F(CliTrash, ASavedTrashJobTrashesWhenRunFromItsFile) {
    tree.File("work/a.tmp", "alpha");
    const std::string job = tree.Path("clean.job");
    const safety::TCliResult saved = Run({"--trash", "-m", "*.tmp", tree.Path("work"), "--save", job});
    ASSERT_EQ(saved.Exit, 0) << saved.Err;
    // The search includes the section line and the CRLF line ends, so the key must sit right under
    // that section.
    EXPECT_NE(ReadWholeFile(job).find("\r\n[Purgell Settings]\r\nMoveToTrash=1\r\n"), std::string::npos)
        << "the job file must say that its files go to the trash";
    const safety::TCliResult result = Run({job});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(ReadWholeFile(dataHome + "/Trash/files/a.tmp"), "alpha") << "the saved job deleted instead of trashing";
    EXPECT_FALSE(tree.Exists("work/a.tmp"));
}

}  // namespace
