// The job's settings: result codes, the hidden date range, and what Reset leaves.
#include "JobLists.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

// The cases run in order against one job, so a result can depend on earlier cases. The third
// returns 2 only because the first was accepted. Codes are 0 for added, 1 for not an existing
// directory and 2 for already listed.
TEST(JobSettings, AddDirectoryResultCodes) {
    TTempTree tree;
    tree.Dir("Temp");
    const std::string file = tree.File("plain.txt");
    TPurgell job;
    struct Case {
        std::string dir;
        int expected;
    } cases[] = {
        {tree.Path("Temp"), 0},
        {tree.Path("TEMP"), 1},           // not an existing directory on a case-sensitive disk
        {tree.Path("Temp"), 2},           // already listed
        {tree.Path("Temp") + "/", 0},     // trailing separator: a different text, kept as typed
        {file, 1},                        // a file is not a directory
        {"", 1},
        {tree.Path("missing"), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(job.AddDirectory(c.dir), c.expected) << "adding '" << c.dir << "'";
    // Only the two accepted texts remain, in the order they were added; refused entries leave no
    // trace.
    EXPECT_EQ(Directories(job), (std::vector<std::string>{tree.Path("Temp"), tree.Path("Temp") + "/"}));
}

// On a case-sensitive disk these are four distinct existing folders. The 2 results therefore come
// from the job's own case-folding comparison, not from the file system.
TEST(JobSettings, DuplicateDirectoriesCompareWithoutRegardToCase) {
    TTempTree tree;
    tree.Dir("Temp");
    tree.Dir("TEMP");
    tree.Dir("Ärger");
    tree.Dir("ärger");
    TPurgell job;
    EXPECT_EQ(job.AddDirectory(tree.Path("Temp")), 0);
    EXPECT_EQ(job.AddDirectory(tree.Path("TEMP")), 2) << "a folder differing only in case counts as listed";
    EXPECT_EQ(job.AddDirectory(tree.Path("Ärger")), 0);
    EXPECT_EQ(job.AddDirectory(tree.Path("ärger")), 2) << "non-ASCII letters fold too";
}

// Masks are neither deduplicated nor trimmed: both "*.tmp" entries and the spaces around " *.log "
// are stored as given.
TEST(JobSettings, MasksAreKeptAsGivenDuplicatesIncluded) {
    TPurgell job;
    EXPECT_EQ(job.AddMask("*.tmp"), 0);
    EXPECT_EQ(job.AddMask("*.tmp"), 0);
    EXPECT_EQ(job.AddMask(" *.log "), 0);
    EXPECT_EQ(Masks(job), (std::vector<std::string>{"*.tmp", "*.tmp", " *.log "}));
}

// A clear returns 1 when the list was already empty and 0 when it removed something.
TEST(JobSettings, ClearingAnEmptyListReturnsOne) {
    TTempTree tree;
    TPurgell job;
    EXPECT_EQ(job.ClearDirectories(), 1);
    EXPECT_EQ(job.ClearMasks(), 1);
    job.AddDirectory(tree.Root());
    job.AddMask("*");
    EXPECT_EQ(job.ClearDirectories(), 0);
    EXPECT_EQ(job.ClearMasks(), 0);
    EXPECT_TRUE(Directories(job).empty());
    EXPECT_TRUE(Masks(job).empty());
}

// The target's two old lines are gone afterwards: GetDirectories replaces the target's contents
// rather than appending.
TEST(JobSettings, GettersReplaceTheTargetsLines) {
    TTempTree tree;
    TPurgell job;
    job.AddDirectory(tree.Root());
    TStringList target{"old line", "another"};
    job.GetDirectories(target);
    EXPECT_EQ(target.Lines(), std::vector<std::string>{tree.Root()});
}

TEST(JobSettings, DateRangeIsIgnoredAndHiddenWhileAdvancedIsOff) {
    TPurgell job;
    job.SetUseFromDate(true);
    job.SetFromDate(100.0);
    job.SetUseToDate(true);
    job.SetToTime(0.5);
    EXPECT_FALSE(job.GetUseFromDate());
    EXPECT_FALSE(job.GetUseToDate());
    for (TDateTime value : {job.GetFromDate(), job.GetFromTime(), job.GetToDate(), job.GetToTime()})
        EXPECT_EQ(value, -1.0);
    // Switching advanced on afterwards proves the earlier SetUseFromDate(true) was dropped, not
    // merely hidden.
    job.SetAdvanced(true);
    EXPECT_FALSE(job.GetUseFromDate()) << "the use flag set while advanced was off must not have been stored";
    EXPECT_EQ(job.GetFromDate(), -1.0);
}

// Worked example: SetFromDate(2.75) keeps the date part 2.0 and SetFromTime(2.75) keeps the time
// part 0.75. The upper bound still reads -1.0 because its use flag is off.
TEST(JobSettings, BoundsKeepOnlyTheirDateOrTimePart) {
    TPurgell job;
    job.SetAdvanced(true);
    job.SetUseFromDate(true);
    job.SetFromDate(2.75);
    job.SetFromTime(2.75);
    EXPECT_EQ(job.GetFromDate(), 2.0);
    EXPECT_EQ(job.GetFromTime(), 0.75);
    EXPECT_EQ(job.GetToDate(), -1.0) << "the upper bound is not in use";
    job.SetUseToDate(true);
    // -1.25 splits into the date part -1.0 and the time part -0.25, by truncation toward zero.
    job.SetToDate(-1.25);
    job.SetToTime(-1.25);
    EXPECT_EQ(job.GetToDate(), -1.0);
    EXPECT_EQ(job.GetToTime(), -0.25);
}

// The parts truncate toward zero, so -0.5 gives date 0.0 and time -0.5, not -1.0 and 0.5 as
// flooring would. In every case the date part plus the time part equals the input.
TEST(JobSettings, DateAndTimePartsTruncateTowardZero) {
    struct Case {
        TDateTime x, date, time;
    } cases[] = {{2.75, 2.0, 0.75}, {-1.25, -1.0, -0.25}, {0.0, 0.0, 0.0}, {-0.5, 0.0, -0.5}, {45000.0, 45000.0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TPurgell::DatePart(c.x), c.date) << c.x;
        EXPECT_EQ(TPurgell::TimePart(c.x), c.time) << c.x;
    }
}

// Reset clears directories, masks, flags, the job file name and advanced. The hidden date range is
// kept and comes back once advanced is on again.
TEST(JobSettings, ResetClearsTheJobButKeepsTheHiddenRange) {
    TTempTree tree;
    TPurgell job;
    job.AddDirectory(tree.Root());
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    job.SetFileName("job.txt");
    job.SetAdvanced(true);
    job.SetUseFromDate(true);
    job.SetFromDate(40000.0);
    job.SetFromTime(0.25);

    job.Reset();
    EXPECT_TRUE(Directories(job).empty());
    EXPECT_TRUE(Masks(job).empty());
    EXPECT_FALSE(job.GetRecursive());
    EXPECT_FALSE(job.GetPreview());
    EXPECT_FALSE(job.GetAdvanced());
    // SaveJob returns 1 when no job file name is set, which shows Reset emptied it.
    EXPECT_EQ(job.SaveJob(), 1) << "Reset must empty the job file name";
    for (TDateTime value : {job.GetFromDate(), job.GetFromTime(), job.GetToDate(), job.GetToTime()})
        EXPECT_EQ(value, -1.0);

    job.SetAdvanced(true);
    EXPECT_TRUE(job.GetUseFromDate()) << "switching advanced on again revives the earlier range";
    EXPECT_EQ(job.GetFromDate(), 40000.0);
    EXPECT_EQ(job.GetFromTime(), 0.25);
    EXPECT_FALSE(job.GetUseToDate());
}

}  // namespace
