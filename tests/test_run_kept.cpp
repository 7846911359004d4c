// The files a retention rule kept, as outcomes of the run when the front end asks for them: each
// with the rule that kept it; none, and no cost, when it does not ask.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <utility>

namespace {

using TKept = std::vector<std::pair<std::string, TKeptBy>>;

// The time base for the files' modification times.
const std::time_t Base = 1700000000;

class KeptOutcomes : public ::testing::Test {
protected:
    // f1.bak (oldest) to f5.bak (newest), each holding one block or more; returns a file's usage.
    int64_t MakeFiles() {
        // The files are one hour apart, f1 oldest and f5 newest, and each holds the same content,
        // so all five use the same disk space.
        for (int i = 1; i <= 5; ++i) FTree.FileAt("d/f" + std::to_string(i) + ".bak", Base + i * 3600, "data");
        struct stat st {};
        stat(FTree.Path("d/f1.bak").c_str(), &st);
        // The size counted is the disk usage in 512-byte blocks, not the length of the content.
        return static_cast<int64_t>(st.st_blocks) * 512;
    }
    void SetUpJob() {
        FJob.AddDirectory(FTree.Path("d"));
        FJob.AddMask("*.bak");
        FJob.SetPreview(true);
        // Listed outcomes are counted and kept outcomes recorded with their rule; Rec->Name is the
        // bare file name, as in "f4.bak".
        FJob.SetOnOutcome([this](const TEntryOutcome& Outcome) {
            if (Outcome.Kind == TOutcome::Listed) ++FListed;
            if (Outcome.Kind == TOutcome::Kept) FKept.emplace_back(Outcome.Rec->Name, Outcome.KeptBy);
        });
    }
    TKept RunKept() {
        FKept.clear();
        FListed = 0;
        TStringList lines;
        FJob.Run(lines);
        // Each listed outcome matches one output line, so a kept file produces no line.
        EXPECT_EQ(static_cast<int>(lines.Count()), FListed) << "a kept file has no line";
        // Sorting by name fixes the order, whatever the order of the outcomes.
        std::sort(FKept.begin(), FKept.end());
        return FKept;
    }

    TTempTree FTree;
    TPurgell FJob;
    TKept FKept;
    int FListed = 0;
};

TEST_F(KeptOutcomes, EachKeptFileSaysItsRule) {
    const int64_t usage = MakeFiles();
    ASSERT_GT(usage, 0) << "the files must hold disk space for the total";
    SetUpJob();
    FJob.SetReportKept(true);
    const struct {
        const char* Title;
        int64_t KeepNewest, MaxTotal, MinFree;
        TKept Expected;
    } cases[] = {
        {"keep-newest 2", 2, -1, -1, {{"f4.bak", TKeptBy::KeepNewest}, {"f5.bak", TKeptBy::KeepNewest}}},
        {"keep-newest over the folder's set", 9, -1, -1,
         {{"f1.bak", TKeptBy::KeepNewest}, {"f2.bak", TKeptBy::KeepNewest}, {"f3.bak", TKeptBy::KeepNewest},
          {"f4.bak", TKeptBy::KeepNewest}, {"f5.bak", TKeptBy::KeepNewest}}},
        {"max-total of two files", -1, 2 * usage, -1, {{"f4.bak", TKeptBy::MaxTotal}, {"f5.bak", TKeptBy::MaxTotal}}},
        {"max-total under keep-newest", 1, 2 * usage, -1, {{"f4.bak", TKeptBy::MaxTotal}, {"f5.bak", TKeptBy::KeepNewest}}},
        {"min-free with enough space", -1, -1, 0,
         {{"f1.bak", TKeptBy::MinFree}, {"f2.bak", TKeptBy::MinFree}, {"f3.bak", TKeptBy::MinFree},
          {"f4.bak", TKeptBy::MinFree}, {"f5.bak", TKeptBy::MinFree}}},
        {"both totals rules", -1, 4 * usage, 0,
         {{"f2.bak", TKeptBy::Totals}, {"f3.bak", TKeptBy::Totals}, {"f4.bak", TKeptBy::Totals},
          {"f5.bak", TKeptBy::Totals}}},
    };
    for (const auto& c : cases) {
        FJob.SetKeepNewest(c.KeepNewest);
        FJob.SetMaxTotal(c.MaxTotal);
        FJob.SetMinFree(c.MinFree);
        EXPECT_EQ(RunKept(), c.Expected) << c.Title;
        // Every case accounts for all five files, each either listed or kept.
        EXPECT_EQ(FListed + static_cast<int>(FKept.size()), 5) << c.Title << ": each file listed or kept";
    }
}

TEST_F(KeptOutcomes, NoneUnlessAsked) {
    MakeFiles();
    SetUpJob();
    FJob.SetKeepNewest(2);
    EXPECT_TRUE(RunKept().empty()) << "off by default";
    // Keep-newest still holds back two files when kept files are not reported; only their outcomes
    // are missing.
    EXPECT_EQ(FListed, 3);
    FJob.SetReportKept(true);
    EXPECT_EQ(RunKept().size(), 2u);
    FJob.SetReportKept(false);
    EXPECT_TRUE(RunKept().empty());
}

}  // namespace
