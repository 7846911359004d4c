// The command line's summary counts what the run did from the engine's run result: files deleted,
// refused, and emptied folders removed, each once (the window's counts are tested on the same tree).
#include "CliRun.h"
#include "CountsTree.h"

#include <gtest/gtest.h>

namespace {

TEST(CliCounts, TheSummaryCountsFilesRefusalsAndEmptiedFoldersApart) {
    TTempTree tree;
    TCountsTree::Make(tree);
    const cli::TCliResult result =
        cli::RunCli({"--recursive", "--remove-empty-dirs", "--mask", TCountsTree::Mask, tree.Root()});
    EXPECT_EQ(result.exitCode, 1) << "a refusal gives exit status 1\n" << result.err;
    EXPECT_NE(result.err.find("purgell: 3 files deleted, 1 not deleted; 1 emptied folder removed"), std::string::npos)
        << result.err;
    EXPECT_TRUE(tree.Exists("ro.tmp") && tree.Exists("kept/keep.txt"));
    EXPECT_FALSE(tree.Exists("sub")) << "the emptied folder is removed";
}

}  // namespace
