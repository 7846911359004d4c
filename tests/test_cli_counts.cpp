// The command line's summary counts what the run did from the engine's run result: files deleted,
// refused, and emptied folders removed, each once (the window's counts are tested on the same tree),
// and the disk space freed; -v says why each refusal was refused.
#include "CliRun.h"
#include "CountsTree.h"
#include "Units.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CliCounts, TheSummaryCountsFilesRefusalsAndEmptiedFoldersApart) {
    TTempTree tree;
    TCountsTree::Make(tree);
    const cli::TCliResult result =
        cli::RunCli({"--recursive", "--remove-empty-dirs", "--mask", TCountsTree::Mask, tree.Root()});
    EXPECT_EQ(result.exitCode, 1) << "a refusal gives exit status 1\n" << result.err;
    EXPECT_TRUE(std::regex_search(result.err, std::regex("purgell: 3 files deleted, 1 not deleted, [0-9.]+ [KMG]?i?B "
                                                         "freed; 1 emptied folder removed\n")))
        << result.err;
    EXPECT_TRUE(tree.Exists("ro.tmp") && tree.Exists("kept/keep.txt"));
    EXPECT_FALSE(tree.Exists("sub")) << "the emptied folder is removed";
}

int64_t DiskBytes(const std::string& Path) {
    struct stat st;
    return lstat(Path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}

// Three files of 1 MiB each, and one with another hard link, which frees nothing: the preview says
// what the delete then frees, as du counts it.
TEST(CliCounts, TheSummarySaysTheSpaceFreedAndAHardLinkFreesNothing) {
    TTempTree tree;
    const std::string mebibyte(1 << 20, 'x');
    int64_t bytes = 0;
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) bytes += DiskBytes(tree.File(name, mebibyte));
    tree.File("kept/linked.tmp", mebibyte);
    ASSERT_EQ(link(tree.Path("kept/linked.tmp").c_str(), tree.Path("kept/other").c_str()), 0);
    const std::string space = FormatDiskSpace(bytes);
    ASSERT_GE(bytes, int64_t(3) << 20) << "the files hold their space";

    const cli::TCliResult preview = cli::RunCli({"-n", "-r", "-m", "*.tmp", tree.Root()});
    EXPECT_EQ(preview.err, "purgell: 4 files listed in preview, nothing deleted, would free " + space + "\n");
    const cli::TCliResult run = cli::RunCli({"-q", "-r", "-m", "*.tmp", tree.Root()});
    EXPECT_EQ(run.err, "purgell: 4 files deleted, 0 not deleted, " + space + " freed\n");
    EXPECT_EQ(run.out, "") << "-q prints no line";
    EXPECT_TRUE(tree.Exists("kept/other") && !tree.Exists("a.tmp"));
}

TEST(CliCounts, VerboseSaysWhyEachRefusalWasRefused) {
    TTempTree tree;
    TCountsTree::Make(tree);
    const cli::TCliResult result = cli::RunCli({"-v", "--recursive", "--mask", TCountsTree::Mask, tree.Root()});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("purgell: not deleted: " + tree.Path("ro.tmp") + ": read-only file\n"), std::string::npos)
        << result.err;
    const cli::TCliResult quiet = cli::RunCli({"--recursive", "--mask", TCountsTree::Mask, tree.Root()});
    EXPECT_EQ(quiet.err.find("not deleted: "), std::string::npos) << "without -v no reason is given\n" << quiet.err;
}

}  // namespace
