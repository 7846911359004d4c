// The run plan reads each option of a job once: the action kind with the preview first, emptied
// folders never in preview, the hidden rule, the folders entered by name, and the entry rules.
#include "RunPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(RunPlanTest, ThePreviewListsWhateverTheTrashAndEmptiedFolderSwitchesSay) {
    struct TCase {
        bool Preview, Trash, RemoveEmptied;
        TActionKind Action;
        bool RemovesEmptied;
    };
    const TCase cases[] = {
        // With the trash emptied folders stay: a restore would make them again with another mode.
        {false, false, false, TActionKind::Delete, false}, {false, true, true, TActionKind::Trash, false},
        {true, true, true, TActionKind::List, false},      {true, false, true, TActionKind::List, false},
        {false, false, true, TActionKind::Delete, true},
    };
    for (const TCase& c : cases) {
        TJob job;
        job.Preview = c.Preview;
        job.Trash = c.Trash;
        job.Filters.RemoveEmptiedFolders = c.RemoveEmptied;
        const TRunPlan plan(job, 0);
        EXPECT_EQ(plan.Action, c.Action) << "preview " << c.Preview << ", trash " << c.Trash;
        EXPECT_EQ(plan.RemoveEmptiedFolders, c.RemovesEmptied) << "preview " << c.Preview;
    }
}

TEST(RunPlanTest, HiddenNamesAndSkippedFoldersAreDecidedByName) {
    TJob job;
    job.Filters.SkipFolderMasks = {"node_modules", "*.git"};
    const TRunPlan plain(job, 0);
    EXPECT_TRUE(plain.Hidden(".cache"));
    EXPECT_FALSE(plain.Hidden("cache"));
    EXPECT_FALSE(plain.EntersFolderNamed(".cache")) << "a hidden folder is entered";
    EXPECT_FALSE(plain.EntersFolderNamed("NODE_MODULES")) << "a skipped folder is entered";
    EXPECT_TRUE(plain.EntersFolderNamed("src"));
    job.Filters.ShowHidden = true;
    const TRunPlan shown(job, 0);
    EXPECT_FALSE(shown.Hidden(".cache"));
    EXPECT_TRUE(shown.EntersFolderNamed(".cache")) << "a hidden folder is not entered with hidden names shown";
    EXPECT_FALSE(shown.EntersFolderNamed(".git")) << "a skipped hidden folder is entered";
}

TEST(RunPlanTest, TheAgesCountBackFromTheRunsStartAndTheDateRangeNeedsTheAdvancedSwitch) {
    TJob job;
    job.Filters.OlderThan = 60;
    job.Filters.NewerThan = 3600;
    job.Filters.LargerThan = 10;
    job.UseFromDate = true;  // kept, but the advanced switch is off
    const TRunPlan plan(job, 100000);
    EXPECT_EQ(plan.WrittenUntil, 100000 - 60);
    EXPECT_EQ(plan.WrittenSince, 100000 - 3600);
    EXPECT_EQ(plan.MinSize, 10);
    EXPECT_EQ(plan.MaxSize, INT64_MAX) << "a size bound not in use is the widest";
    EXPECT_FALSE(plan.UseFromDate) << "the date range is in use without the advanced switch";
    EXPECT_TRUE(plan.RulesNeedDetails());
    EXPECT_FALSE(TRunPlan(TJob(), 0).RulesNeedDetails()) << "a plain job stats for its rules";
}

}  // namespace
