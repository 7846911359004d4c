// The retention rules in the job file: each one round-trips through a save and a load, is
// written in its own line of Purgell's section, and a value that does not read fails the load.
#include "JobLists.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test gets a temporary tree with a "work" folder and a job that holds that folder, the mask
// *.log and job.pgl as its file, so a save always has a valid job to write.
class JobFileRetention : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tree.Dir("work");
        ResetJob();
    }

    // Reset is followed by the folder, the mask and the file name again, so each case of a loop
    // starts from the same job and sets only its own rule.
    void ResetJob() {
        job.Reset();
        job.AddDirectory(dir);
        job.AddMask("*.log");
        job.SetFileName(tree.Path("job.pgl"));
    }

    // The lines of the saved file from the section's header on.
    std::vector<std::string> SectionLines() {
        const std::string bytes = ReadWholeFile(tree.Path("job.pgl"));
        std::vector<std::string> lines;
        // The section is taken to run from its header to the end of the file. After the last CR
        // LF, at equals bytes.size() and the loop stops. With no header, find gives npos and the
        // result is empty.
        for (size_t at = bytes.find("[Purgell Settings]"); at != std::string::npos && at < bytes.size();) {
            const size_t end = bytes.find("\r\n", at);
            lines.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    // The text is written to in.pgl first, so LoadJob reads it from disk as for any other job
    // file. The result is LoadJob's own code, which is 0 when the load succeeds and 1 in the
    // failure tests below.
    int LoadText(TPurgell& Target, const std::string& Text) {
        WriteWholeFile(tree.Path("in.pgl"), Text);
        Target.SetFileName(tree.Path("in.pgl"));
        return Target.LoadJob();
    }

    TTempTree tree;
    std::string dir;
    TPurgell job;
};

// The sizes show the units the save picks. 100000000 is written as "100m" in decimal, 2 << 30 as
// "2gi" and 1024 as "1ki" in binary, and 86400 seconds as "1d".
TEST_F(JobFileRetention, EachRuleRoundTripsInItsOwnLine) {
    const struct {
        const char* What;
        std::function<void(TPurgell&)> Set;
        std::vector<std::string> Section;
    } cases[] = {
        {"keep newest", [](TPurgell& j) { j.SetKeepNewest(7); }, {"[Purgell Settings]", "KeepNewest=7"}},
        {"max total", [](TPurgell& j) { j.SetMaxTotal(100000000); }, {"[Purgell Settings]", "MaxTotal=100m"}},
        {"max total 0", [](TPurgell& j) { j.SetMaxTotal(0); }, {"[Purgell Settings]", "MaxTotal=0b"}},
        {"min free percent", [](TPurgell& j) { j.SetMinFreePercent(10); }, {"[Purgell Settings]", "MinFree=10%"}},
        {"min free bytes", [](TPurgell& j) { j.SetMinFree(int64_t(2) << 30); }, {"[Purgell Settings]", "MinFree=2gi"}},
        {"age by", [](TPurgell& j) { j.SetAgeBy(TAgeBasis::Atime); }, {"[Purgell Settings]", "AgeBy=atime"}},
        {"all together",
         [](TPurgell& j) {
             j.SetKeepNewest(3); j.SetMaxTotal(1024); j.SetMinFreePercent(0); j.SetAgeBy(TAgeBasis::Newest);
             j.SetOlderThan(86400); },
         {"[Purgell Settings]", "OlderThan=1d", "KeepNewest=3", "MaxTotal=1ki", "MinFree=0%", "AgeBy=newest"}},
    };
    // Comparing the whole section checks the line order too. In "all together", OlderThan comes
    // before KeepNewest although it was set last.
    for (const auto& c : cases) {
        ResetJob();
        c.Set(job);
        ASSERT_EQ(job.SaveJob(), 0) << c.What << ": " << job.SaveFailureReason();
        EXPECT_EQ(SectionLines(), c.Section) << c.What;
        TPurgell loaded;
        loaded.SetKeepNewest(99);  // a rule the file does not hold is switched off by the load
        loaded.SetFileName(tree.Path("job.pgl"));
        ASSERT_EQ(loaded.LoadJob(), 0) << c.What << ": " << loaded.LoadFailureReason();
        // Equal filters after the load show that every rule came back and that KeepNewest(99) on
        // the fresh job did not survive.
        EXPECT_EQ(loaded.GetFilters(), job.GetFilters()) << c.What << " did not come back";
    }
}

// Mtime with no other rule writes no Purgell section at all, so not even the header appears.
TEST_F(JobFileRetention, TheAgeBasisByDefaultLeavesNoTrace) {
    job.SetAgeBy(TAgeBasis::Mtime);
    ASSERT_EQ(job.SaveJob(), 0);
    EXPECT_EQ(SectionLines(), std::vector<std::string>{}) << "a job using none of them is written as before";
}

TEST_F(JobFileRetention, AValueThatDoesNotReadFailsTheLoad) {
    const struct {
        const char* Line;
        const char* InReason;
    } cases[] = {
        {"KeepNewest=0", "from 1"},
        {"KeepNewest=seven", "from 1"},
        {"MaxTotal=100", "without a unit"},
        {"MinFree=101%", "from 0% to 100%"},
        {"MinFree=%", "percentage"},
        {"AgeBy=btime", "none of mtime"},
    };
    // MaxTotal is set to 5 before each load, so the check at the end can show that the failed load
    // left the job as it was.
    for (const auto& c : cases) {
        TPurgell loaded;
        loaded.SetMaxTotal(5);
        // Every other section is valid, so the failure and its reason come only from the one bad
        // line.
        const std::string text = CrLf({"[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                       "RecursiveDirs=1", "", "[Purgell Settings]", c.Line});
        EXPECT_EQ(LoadText(loaded, text), 1) << c.Line;
        EXPECT_NE(loaded.LoadFailureReason().find(c.InReason), std::string::npos)
            << c.Line << ": " << loaded.LoadFailureReason();
        EXPECT_EQ(loaded.GetMaxTotal(), 5) << c.Line << ": a failed load changes nothing";
    }
}

}  // namespace
