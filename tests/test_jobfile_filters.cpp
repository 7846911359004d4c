// The job file's section of Purgell's own settings: each setting round-trips, a job without them
// is written as before, and a file holding the section reads the described settings the same.
#include "JobLists.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class JobFileFilters : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings();
        dir = tree.Dir("work");
        job.AddDirectory(dir);
        job.AddMask("*.log");
        job.SetFileName(tree.Path("job.pgl"));
    }
    void TearDown() override { FormatSettings() = FSaved; }

    // The saved file's lines without the second one (the time of the save).
    std::vector<std::string> SavedLines() {
        std::vector<std::string> lines;
        const std::string bytes = ReadWholeFile(tree.Path("job.pgl"));
        for (size_t start = 0; start < bytes.size();) {
            const size_t end = bytes.find("\r\n", start);
            lines.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        if (lines.size() > 1) lines.erase(lines.begin() + 1);
        return lines;
    }

    int LoadText(TPurgell& Target, const std::string& Text) {
        WriteWholeFile(tree.Path("in.pgl"), Text);
        Target.SetFileName(tree.Path("in.pgl"));
        return Target.LoadJob();
    }

    TTempTree tree;
    std::string dir;
    TPurgell job;

private:
    TFormatSettings FSaved;
};

TEST_F(JobFileFilters, EachSettingRoundTrips) {
    const std::pair<const char*, std::function<void(TPurgell&)>> cases[] = {
        {"older than", [](TPurgell& j) { j.SetOlderThan(30 * 86400); }},
        {"older than 0", [](TPurgell& j) { j.SetOlderThan(0); }},
        {"newer than", [](TPurgell& j) { j.SetNewerThan(5400); }},
        {"larger than", [](TPurgell& j) { j.SetLargerThan(1048576); }},
        {"smaller than", [](TPurgell& j) { j.SetSmallerThan(1500); }},
        {"exclude masks", [](TPurgell& j) { j.AddExcludeMask("*.keep"); j.AddExcludeMask("a=b [x]"); j.AddExcludeMask("a b"); }},
        {"skip-folder masks", [](TPurgell& j) { j.AddSkipFolderMask(".git"); j.AddSkipFolderMask("node_modules"); }},
        {"hidden", [](TPurgell& j) { j.SetShowHidden(true); }},
        {"emptied folders", [](TPurgell& j) { j.SetRemoveEmptiedFolders(true); }},
        {"the trash", [](TPurgell& j) { j.SetTrash(true); }},
        {"purge of the trash", [](TPurgell& j) { j.SetTrash(true); j.SetPurgeTrashAfter(30 * 86400); }},
        {"purge of the trash after 0", [](TPurgell& j) { j.SetPurgeTrashAfter(0); }},
        {"all together", [](TPurgell& j) {
             j.SetOlderThan(86400); j.SetNewerThan(7 * 86400); j.SetLargerThan(1); j.SetSmallerThan(5000000000);
             j.AddExcludeMask("*.keep"); j.AddSkipFolderMask(".git"); j.SetShowHidden(true);
             j.SetRemoveEmptiedFolders(true); j.SetAdvanced(true); }},
    };
    for (const auto& [what, set] : cases) {
        job.Reset();
        job.AddDirectory(dir);
        job.AddMask("*.log");
        job.SetFileName(tree.Path("job.pgl"));
        set(job);
        ASSERT_EQ(job.SaveJob(), 0) << what << ": " << job.SaveFailureReason();
        TPurgell loaded;
        loaded.SetOlderThan(99);  // a setting the file does not hold is switched off by the load
        loaded.SetTrash(!job.GetTrash());
        loaded.SetFileName(tree.Path("job.pgl"));
        ASSERT_EQ(loaded.LoadJob(), 0) << what << ": " << loaded.LoadFailureReason();
        EXPECT_EQ(loaded.GetFilters(), job.GetFilters()) << what << " did not come back";
        EXPECT_EQ(loaded.GetAdvanced(), job.GetAdvanced()) << what;
        EXPECT_EQ(loaded.GetTrash(), job.GetTrash()) << what << ": the trash did not come back";
    }
}

TEST_F(JobFileFilters, SectionFollowsTheDescribedOnesLineByLine) {
    job.SetRecursive(true);
    job.SetOlderThan(30 * 86400);
    job.SetLargerThan(1024);
    job.AddExcludeMask("*.keep");
    job.AddExcludeMask("*.pin");
    job.AddSkipFolderMask("node_modules");
    job.SetRemoveEmptiedFolders(true);
    ASSERT_EQ(job.SaveJob(), 0);
    EXPECT_EQ(SavedLines(), (std::vector<std::string>{
        "This is a generated file - Please DO NOT Edit!", "",
        "[Directories]", dir, "",
        "[FileNameMasks]", "*.log", "",
        "[Options]", "RecursiveDirs=1", "PreviewMode=0", "",
        "[Purgell Settings]", "OlderThan=4w 2d", "LargerThan=1ki", "ExcludeMask=*.keep", "ExcludeMask=*.pin",
        "SkipFolderMask=node_modules", "RemoveEmptiedFolders=1"}));
}

TEST_F(JobFileFilters, ThePurgeSpanIsItsOwnLineAfterTheOthers) {
    job.SetTrash(true);
    job.SetPurgeTrashAfter(30 * 86400);
    job.SetAgeBy(TAgeBasis::Atime);
    ASSERT_EQ(job.SaveJob(), 0) << job.SaveFailureReason();
    const std::vector<std::string> lines = SavedLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"[Purgell Settings]", "MoveToTrash=1", "AgeBy=atime", "PurgeTrashAfter=4w 2d"}));
    job.SetPurgeTrashAfter(-5);
    EXPECT_EQ(job.GetPurgeTrashAfter(), -1) << "a span below 0 switches the purge off";
}

TEST_F(JobFileFilters, AJobWithoutThemIsWrittenAsBefore) {
    job.SetAdvanced(true);
    ASSERT_EQ(job.SaveJob(), 0);
    const std::vector<std::string> plain = SavedLines();
    job.SetShowHidden(true);
    job.AddExcludeMask("*.keep");
    ASSERT_EQ(job.SaveJob(), 0);
    job.SetShowHidden(false);
    job.ClearExcludeMasks();
    ASSERT_EQ(job.SaveJob(), 0);
    EXPECT_EQ(SavedLines(), plain) << "settings switched off again leave no trace in the file";
    EXPECT_EQ(plain.back(), "UseToDate=0") << "the advanced block stays the last";
}

TEST_F(JobFileFilters, AFileHoldingTheSectionReadsTheDescribedSettingsTheSame) {
    const std::string section = CrLf({"", "[Purgell Settings]", "OlderThan=30d", "ExcludeMask=RecursiveDirs=1",
                                      "ExcludeMask=[Advanced Options]", "SkipFolderMask=UseFromDate=1", "ShowHidden=1"});
    const std::vector<std::vector<std::string>> described = {
        {"[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "*.log", "", "[Options]", "RecursiveDirs=0",
         "PreviewMode=1"},
        {"[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "", "[Options]", "RecursiveDirs=1", "PreviewMode=0",
         "", "[Advanced Options]", "UseFromDate=1", "FromDate=3/5/04", "FromTime=14:22:10", "UseToDate=0"},
    };
    for (const auto& lines : described) {
        TPurgell plain, extended;
        ASSERT_EQ(LoadText(plain, CrLf(lines)), 0);
        ASSERT_EQ(LoadText(extended, CrLf(lines) + section), 0) << extended.LoadFailureReason();
        EXPECT_EQ(Directories(extended), Directories(plain));
        EXPECT_EQ(Masks(extended), Masks(plain));
        EXPECT_EQ(extended.GetRecursive(), plain.GetRecursive());
        EXPECT_EQ(extended.GetPreview(), plain.GetPreview());
        EXPECT_EQ(extended.GetAdvanced(), plain.GetAdvanced()) << "a mask reading [Advanced Options] is no header";
        EXPECT_EQ(extended.GetUseFromDate(), plain.GetUseFromDate());
        EXPECT_EQ(extended.GetFromDate(), plain.GetFromDate());
        EXPECT_EQ(extended.GetFromTime(), plain.GetFromTime());
        EXPECT_EQ(extended.GetOlderThan(), 30 * 86400);
        EXPECT_TRUE(extended.GetShowHidden());
        EXPECT_EQ(plain.GetFilters(), TJobFilters()) << "a file without the section has none of the settings";
    }
}

TEST_F(JobFileFilters, AMaskThatReadsAsTheHeaderStaysAMask) {
    TPurgell loaded;
    ASSERT_EQ(LoadText(loaded, CrLf({"[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "[Purgell Settings]",
                                     "", "[Options]"})),
              0)
        << loaded.LoadFailureReason();
    EXPECT_EQ(Masks(loaded), (std::vector<std::string>{"*.tmp", "[Purgell Settings]"}));
    EXPECT_EQ(loaded.GetFilters(), TJobFilters());
}

// Each way a hand-edited section can lie where the reader does not look for it. Read as the
// described reader reads, each would lose the move to the trash and run a delete instead: the
// load fails, names the line and says why, and the job is left as it was.
TEST_F(JobFileFilters, ASettingTheReaderWouldPassOverFailsTheLoad) {
    const std::vector<std::string> described = {"[Directories]", dir, "", "[FileNameMasks]", "*.tmp"};
    const std::vector<std::string> options = {"", "[Options]", "RecursiveDirs=1", "PreviewMode=0"};
    auto join = [](std::vector<std::vector<std::string>> Parts) {
        std::vector<std::string> lines;
        for (const auto& part : Parts) lines.insert(lines.end(), part.begin(), part.end());
        return lines;
    };
    const struct {
        const char* What;
        std::vector<std::string> Lines;
        const char* InReason;
    } cases[] = {
        {"the section before [Directories]",
         join({{"[Purgell Settings]", "OlderThan=2d", "MoveToTrash=1", ""}, described, options}),
         "line 2 \"OlderThan=2d\""},
        {"an empty line inside the section",
         join({described, options, {"", "[Purgell Settings]", "OlderThan=2d", "", "MoveToTrash=1"}}),
         "the section ended at the empty line 13"},
        {"the section right after the masks",
         join({described, {"[Purgell Settings]", "MoveToTrash=1"}, options}), "where it reads as a mask"},
        {"a header with a blank after it",
         join({described, options, {"", "[Purgell Settings] ", "MoveToTrash=1"}}), "a header has no blanks"},
        {"a second section",
         join({described, options, {"", "[Purgell Settings]", "OlderThan=2d", "", "[Purgell Settings]",
                                     "MoveToTrash=1"}}),
         "line 15 \"MoveToTrash=1\""},
        {"the keys without the header", join({described, options, {"", "MoveToTrash=1", "OlderThan=2d"}}),
         "no [Purgell Settings] header"},
        {"a key in another section, any case, blanks around it",
         join({described, options, {" movetotrash =1", "", "[Purgell Settings]", "OlderThan=2d"}}),
         "line 10 \" movetotrash =1\""},
    };
    for (const auto& c : cases) {
        TPurgell loaded;
        loaded.AddDirectory(dir);
        loaded.AddMask("keep-me");
        EXPECT_EQ(LoadText(loaded, CrLf(c.Lines)), 1) << c.What << " was read without its settings";
        EXPECT_NE(loaded.LoadFailureReason().find(c.InReason), std::string::npos)
            << c.What << ": " << loaded.LoadFailureReason();
        EXPECT_EQ(Masks(loaded), std::vector<std::string>{"keep-me"}) << c.What << ": the job must be unchanged";
        EXPECT_FALSE(loaded.GetRecursive()) << c.What;
        EXPECT_FALSE(loaded.GetTrash()) << c.What;
    }
}

TEST_F(JobFileFilters, ASectionThatDoesNotReadFailsTheLoadAndChangesNothing) {
    const struct {
        const char* Line;
        const char* InReason;
    } cases[] = {
        {"OlderThan=30", "without a unit"},
        {"LargerThan=10", "without a unit"},
        {"SmallerThan=soon", "does not read; give a whole number"},
        {"ShowHidden=yes", "neither 0 nor 1"},
        {"MoveToMars=1", "does not know the setting"},
        {"just words", "not a Key=value line"},
        {"newerthan=2d", "given twice"},
        {"PurgeTrashAfter=30", "without a unit"},
    };
    for (const auto& c : cases) {
        TPurgell loaded;
        loaded.AddDirectory(dir);
        loaded.AddMask("keep-me");
        loaded.SetLargerThan(7);
        const std::string text = CrLf({"[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                       "RecursiveDirs=1", "", "[Purgell Settings]", "NewerThan=1d", c.Line});
        EXPECT_EQ(LoadText(loaded, text), 1) << c.Line;
        EXPECT_NE(loaded.LoadFailureReason().find(c.InReason), std::string::npos)
            << c.Line << ": " << loaded.LoadFailureReason();
        EXPECT_NE(loaded.LoadFailureReason().find(c.Line), std::string::npos) << "the reason names the line";
        EXPECT_EQ(Masks(loaded), std::vector<std::string>{"keep-me"}) << c.Line;
        EXPECT_EQ(loaded.GetLargerThan(), 7) << c.Line;
        EXPECT_FALSE(loaded.GetRecursive()) << c.Line;
    }
}

TEST_F(JobFileFilters, AMaskTheFileCannotHoldIsNotSaved) {
    for (const char* mask : {"a\rb", "a\nb", "a\x1a" "b"}) {
        job.ClearExcludeMasks();
        job.ClearSkipFolderMasks();
        job.AddSkipFolderMask(mask);
        EXPECT_EQ(job.SaveJob(), 3);
        EXPECT_FALSE(job.SaveFailureReason().empty());
        EXPECT_FALSE(tree.Exists("job.pgl")) << "nothing may be written";
    }
}

// An exclude or skip-folder mask whose text does not show what it holds (a blank at an end, a control
// character, a NUL) or that is empty would be a finding of the check, so a save writes none of them
// and says which; a blank inside a mask is plain text.
TEST_F(JobFileFilters, AMaskThatWouldBeAFindingIsNotSaved) {
    const struct {
        std::string Mask;
        bool Skip;
        const char* Words;
    } cases[] = {
        {"*.keep ", false, "the exclude mask \"*.keep \" ends with a blank"},
        {" *.keep", false, "begins with a blank"},
        {"*.ke\tep", false, "holds the control character \\t"},
        {std::string("*.k\0p", 5), false, "holds a NUL byte"},
        {"", false, "ExcludeMask is empty"},
        {".git ", true, "the skip-folder mask \".git \" ends with a blank"},
        {"", true, "SkipFolderMask is empty"},
    };
    job.AddDirectory(dir);
    job.AddMask("*.log");
    job.SetFileName(tree.Path("job.pgl"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        job.ClearExcludeMasks();
        job.ClearSkipFolderMasks();
        c.Skip ? job.AddSkipFolderMask(c.Mask) : job.AddExcludeMask(c.Mask);
        EXPECT_EQ(job.SaveJob(), 3);
        EXPECT_NE(job.SaveFailureReason().find(c.Words), std::string::npos) << job.SaveFailureReason();
        EXPECT_FALSE(tree.Exists("job.pgl")) << "nothing may be written";
    }
    job.ClearExcludeMasks();
    job.ClearSkipFolderMasks();
    job.AddExcludeMask("a b.keep");
    EXPECT_EQ(job.SaveJob(), 0) << job.SaveFailureReason();
}

}  // namespace
