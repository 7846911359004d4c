// The job file: exact bytes written, the reading rules, round trips and failed saves.
#include "Exceptions.h"
#include "JobLists.h"
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pins the format settings for every test and restores them afterwards.
class JobFile : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings();
        FormatSettings().ShortDateFormat = "dd/mm/yyyy";
        FormatSettings().DateSeparator = '.';
        FormatSettings().LongTimeFormat = "hh:nn:ss";
    }
    void TearDown() override { FormatSettings() = FSaved; }

    TTempTree FTree;

private:
    TFormatSettings FSaved;
};

TDateTime At(int Year, int Month, int Day, int Hour, int Min, int Sec) {
    return EncodeDate(Year, Month, Day) + EncodeTime(Hour, Min, Sec, 0);
}

void SetRange(TPurgell& Job, bool UseFrom, TDateTime From, bool UseTo, TDateTime To) {
    Job.SetAdvanced(true);
    Job.SetUseFromDate(UseFrom);
    Job.SetUseToDate(UseTo);
    Job.SetFromDate(From);
    Job.SetFromTime(From);
    Job.SetToDate(To);
    Job.SetToTime(To);
}

// A job that loads: one existing directory, one mask, and whatever Extra lines follow.
std::string LoadableJob(const std::string& Dir, const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> lines = {"[Directories]", Dir, "", "[FileNameMasks]", "*.tmp", "", "[Options]"};
    lines.insert(lines.end(), Extra.begin(), Extra.end());
    return CrLf(lines);
}

int Load(TPurgell& Job, const std::string& Path) {
    Job.SetFileName(Path);
    return Job.LoadJob();
}

// ---- Writing ----

TEST_F(JobFile, ExactBytesOfAKnownJob) {
    const std::string work = FTree.Dir("Work Temp");
    TPurgell job;
    job.AddDirectory(work);
    job.AddMask("*.tmp");
    job.AddMask("*.bak");
    job.SetRecursive(true);
    SetRange(job, true, At(2004, 3, 5, 14, 22, 10), false, 0);
    job.SetFileName(FTree.Path("job.pgl"));
    ASSERT_EQ(job.SaveJob(), 0);

    const std::string bytes = ReadWholeFile(FTree.Path("job.pgl"));
    const size_t first = bytes.find("\r\n");
    const size_t second = bytes.find("\r\n", first + 2);
    ASSERT_NE(second, std::string::npos);
    const std::string generated = bytes.substr(first + 2, second - first - 2);
    EXPECT_TRUE(std::regex_match(generated, std::regex(R"(Generated on: \d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)")))
        << "the second line should be the default date-time text, not '" << generated << "'";
    const std::string expected = CrLf({
        "This is a generated file - Please DO NOT Edit!", generated, "",
        "[Directories]", work, "",
        "[FileNameMasks]", "*.tmp", "*.bak", "",
        "[Options]", "RecursiveDirs=1", "PreviewMode=0", "",
        "[Advanced Options]", "UseFromDate=1", "FromDate=05.03.2004", "FromTime=14:22:10", "UseToDate=0",
    });
    EXPECT_EQ(bytes, expected);
}

TEST_F(JobFile, AdvancedBlockFollowsTheSwitch) {
    const std::string dir = FTree.Dir("d");
    const struct {
        bool advanced;
        std::string tail;
    } cases[] = {
        {false, "PreviewMode=1\r\n"},
        {true, "PreviewMode=1\r\n\r\n[Advanced Options]\r\nUseFromDate=0\r\nUseToDate=0\r\n"},
    };
    for (const auto& c : cases) {
        TPurgell job;
        job.AddDirectory(dir);
        job.AddMask("*");
        job.SetPreview(true);
        job.SetAdvanced(c.advanced);
        job.SetFileName(FTree.Path("job"));
        ASSERT_EQ(job.SaveJob(), 0);
        const std::string bytes = ReadWholeFile(FTree.Path("job"));
        ASSERT_GE(bytes.size(), c.tail.size());
        EXPECT_EQ(bytes.substr(bytes.size() - c.tail.size()), c.tail) << "advanced switch " << c.advanced;
    }
}

TEST_F(JobFile, SaveResultCodes) {
    const std::string dir = FTree.Dir("d");
    struct Case {
        const char* what;
        std::string fileName;
        bool withDir, withMask;
        int expected;
    } cases[] = {
        {"no file name", "", true, true, 1},
        {"no file name and nothing else", "", false, false, 1},
        {"no masks", FTree.Path("a"), true, false, 2},
        {"no directories", FTree.Path("b"), false, true, 2},
        {"folder that does not exist", FTree.Path("missing/job"), true, true, 3},
        {"a directory in the way", dir, true, true, 3},
        {"written", FTree.Path("c"), true, true, 0},
    };
    for (const Case& c : cases) {
        TPurgell job;
        if (c.withDir) job.AddDirectory(dir);
        if (c.withMask) job.AddMask("*.tmp");
        job.SetFileName(c.fileName);
        EXPECT_EQ(job.SaveJob(), c.expected) << c.what;
    }
    EXPECT_FALSE(FTree.Exists("a")) << "a refused save must write nothing";
    EXPECT_FALSE(FTree.Exists("b"));
    EXPECT_TRUE(FTree.Exists("c"));
}

TEST_F(JobFile, TextTheFileCannotHoldIsRefused) {
    const std::string dir = FTree.Dir("d");
    const std::string earlier = FTree.File("job", "earlier");
    for (const std::string& bad : std::vector<std::string>{"a\rb", "a\nb", std::string("a\x1a") + "b"}) {
        TPurgell withBadMask;
        withBadMask.AddDirectory(dir);
        withBadMask.AddMask("*.tmp");
        withBadMask.AddMask(bad);
        withBadMask.SetFileName(earlier);
        EXPECT_EQ(withBadMask.SaveJob(), 3) << "a mask with a line break would load back as two masks";

        const std::string odd = FTree.Dir("odd" + bad);
        TPurgell withBadDir;
        withBadDir.AddDirectory(odd);
        withBadDir.AddMask("*.tmp");
        withBadDir.SetFileName(FTree.Path("fresh"));
        EXPECT_EQ(withBadDir.SaveJob(), 3) << "a directory with a line break cannot be stored";
    }
    EXPECT_EQ(ReadWholeFile(earlier), "earlier") << "the earlier file must stay whole";
    EXPECT_FALSE(FTree.Exists("fresh")) << "nothing may be written for such a job";
}

TEST_F(JobFile, FailedSaveLeavesTheEarlierFileWhole) {
    const std::string dir = FTree.Dir("d");
    TPurgell job;
    job.AddDirectory(dir);
    job.AddMask("*.tmp");

    // A temporary file that cannot be created, as in a read-only folder (injected: root may
    // write anywhere).
    FTree.Dir("ro");
    const std::string inReadOnly = FTree.File("ro/job", "earlier job");
    {
        TSysCallsOverride restore;
        Sys().OpenAt = [](int, const char*, int Flags, mode_t) -> int {
            if (Flags & O_CREAT) {
                errno = EACCES;
                return -1;
            }
            return -1;
        };
        job.SetFileName(inReadOnly);
        EXPECT_EQ(job.SaveJob(), 3);
    }
    EXPECT_EQ(ReadWholeFile(inReadOnly), "earlier job");

    // A real read-only folder, where the permissions hold (not for root).
    if (geteuid() != 0) {
        chmod(FTree.Path("ro").c_str(), 0555);
        EXPECT_EQ(job.SaveJob(), 3) << "saving into a read-only folder must fail";
        chmod(FTree.Path("ro").c_str(), 0755);
        EXPECT_EQ(ReadWholeFile(inReadOnly), "earlier job");
    }

    // A target marked read-only is not replaced.
    const std::string readOnly = FTree.File("readonly.job", "keep me");
    chmod(readOnly.c_str(), 0444);
    job.SetFileName(readOnly);
    EXPECT_EQ(job.SaveJob(), 3) << "a read-only job file must not be replaced";
    EXPECT_EQ(ReadWholeFile(readOnly), "keep me");

    EXPECT_EQ(FTree.List(), (std::vector<std::string>{"d", "readonly.job", "ro", "ro/job"}))
        << "no temporary file may be left behind";
}

TEST_F(JobFile, ReplacingKeepsTheFileMode) {
    const std::string dir = FTree.Dir("d");
    const std::string path = FTree.File("job", "old");
    chmod(path.c_str(), 0640);
    TPurgell job;
    job.AddDirectory(dir);
    job.AddMask("*.tmp");
    job.SetFileName(path);
    ASSERT_EQ(job.SaveJob(), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced job file should keep its mode";
    EXPECT_NE(ReadWholeFile(path), "old");
}

// ---- Round trip ----

TEST_F(JobFile, SaveThenLoadRestoresTheJob) {
    const std::string a = FTree.Dir("a");
    const std::string b = FTree.Dir("b c");
    TPurgell saved;
    saved.AddDirectory(a);
    saved.AddDirectory(b + "/");
    saved.AddMask("*.tmp");
    saved.AddMask(" spaced = mask ");
    saved.AddMask("*.tmp");
    saved.SetRecursive(true);
    saved.SetPreview(true);
    SetRange(saved, true, At(2004, 3, 5, 6, 0, 0), true, At(1950, 12, 31, 23, 59, 59));
    saved.SetFileName(FTree.Path("job"));
    ASSERT_EQ(saved.SaveJob(), 0);

    TPurgell loaded;
    ASSERT_EQ(Load(loaded, FTree.Path("job")), 0) << loaded.LoadFailureReason();
    EXPECT_EQ(Directories(loaded), Directories(saved));
    EXPECT_EQ(Masks(loaded), Masks(saved));
    EXPECT_TRUE(loaded.GetRecursive());
    EXPECT_TRUE(loaded.GetPreview());
    EXPECT_TRUE(loaded.GetAdvanced());
    EXPECT_EQ(loaded.GetFromDate(), saved.GetFromDate());
    EXPECT_NEAR(loaded.GetFromTime(), saved.GetFromTime(), 0.5 / 86400) << "times come back to the second";
    EXPECT_EQ(loaded.GetToDate(), saved.GetToDate());
    EXPECT_NEAR(loaded.GetToTime(), saved.GetToTime(), 0.5 / 86400);
    EXPECT_TRUE(loaded.LoadFailureReason().empty());
}

TEST_F(JobFile, TwoDigitYearsComeBackInTheCenturyWindow) {
    FormatSettings().ShortDateFormat = "dd/mm/yy";
    const std::string dir = FTree.Dir("d");
    int thisYear, m, d;
    DecodeDate(Date(), thisYear, m, d);
    const int longAgo = thisYear - 60;
    FTree.File("job", LoadableJob(dir, {"[Advanced Options]", "UseFromDate=1",
                                        "FromDate=02.01." + std::to_string(longAgo % 100).insert(0, longAgo % 100 < 10 ? "0" : ""),
                                        "FromTime=03:04:05", "UseToDate=0"}));
    TPurgell loaded;
    ASSERT_EQ(Load(loaded, FTree.Path("job")), 0);
    int y;
    DecodeDate(loaded.GetFromDate(), y, m, d);
    EXPECT_EQ(y, longAgo + 100) << "a two-digit year more than 50 years back reads a century later";

    TPurgell saved;
    saved.AddDirectory(dir);
    saved.AddMask("*");
    SetRange(saved, true, At(longAgo, 1, 2, 3, 4, 5), false, 0);
    saved.SetFileName(FTree.Path("job"));
    EXPECT_EQ(saved.SaveJob(), 3) << "such a year cannot be saved: it would load back a century later";
}

// Every kind of job whose text would read back as another job: SaveJob says 3 and why, and leaves
// the earlier file as it was.
TEST_F(JobFile, JobsThatWouldLoadBackDifferentlyAreNotSaved) {
    const std::string dir = FTree.Dir("d");
    FTree.Dir("[FileNameMasks]");
    FTree.Dir("[filenamemasks]");
    FTree.Dir("PreviewMode=1");
    const std::string earlier = FTree.File("job", "the earlier job");
    int thisYear, m, d;
    DecodeDate(Date(), thisYear, m, d);
    struct Case {
        const char* what;
        std::vector<std::string> dirs, masks;
        bool preview, recursive, advanced;
        std::string reasonPart;
        TDateTime from = -1;  // a lower bound in use when not -1
        const char* dateFormat = "dd/mm/yyyy";
    } cases[] = {
        {"an empty mask after the first", {dir}, {"*.tmp", ""}, false, false, false, "mask \"\""},
        {"a mask equal to the header that ends the masks", {dir}, {"*.tmp", "[Options]", "*.bak"}, false, false, false, "[Options]"},
        {"a mask like the advanced header, any case", {dir}, {"[advanced OPTIONS]"}, false, false, false, "Advanced Options"},
        {"a key-like mask that switches preview off", {dir}, {"PreviewMode=0"}, true, false, false, "PreviewMode"},
        {"a key-like mask that switches recursion on", {dir}, {"recursivedirs=1"}, false, false, false, "RecursiveDirs"},
        {"a key-like mask that does not convert", {dir}, {"RecursiveDirs=yes"}, false, true, false, "yes"},
        {"a key-like mask that puts a bound in use", {dir}, {"UseToDate=1"}, false, false, true, "UseToDate"},
        {"a directory equal to the header that ends the directories", {dir, "[FileNameMasks]"}, {"*"}, false, false, false, "[FileNameMasks]"},
        {"a directory like a key", {"PreviewMode=1"}, {"*"}, false, false, false, "PreviewMode"},
        {"a two-digit year outside the reading window", {dir}, {"*"}, false, false, true, "lower bound",
         At(thisYear - 70, 6, 7, 8, 9, 10), "dd/mm/yy"},
    };
    const std::string workingDir = FTree.Root();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(workingDir.c_str()), 0) << "relative directories are looked up in the working folder";
    for (const Case& c : cases) {
        FormatSettings().ShortDateFormat = c.dateFormat;
        TPurgell job;
        for (const std::string& dir : c.dirs) ASSERT_EQ(job.AddDirectory(dir), 0) << c.what;
        for (const std::string& mask : c.masks) job.AddMask(mask);
        job.SetPreview(c.preview);
        job.SetRecursive(c.recursive);
        if (c.advanced) SetRange(job, c.from >= 0, c.from, false, 0);
        job.SetFileName(earlier);
        EXPECT_EQ(job.SaveJob(), 3) << c.what << ": " << job.SaveFailureReason();
        EXPECT_NE(job.SaveFailureReason().find(c.reasonPart), std::string::npos)
            << c.what << ": the reason \"" << job.SaveFailureReason() << "\" should mention " << c.reasonPart;
        EXPECT_EQ(ReadWholeFile(earlier), "the earlier job") << c.what << ": the earlier file must stay whole";
    }
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(FTree.List(), (std::vector<std::string>{"PreviewMode=1", "[FileNameMasks]", "[filenamemasks]", "d", "job"}))
        << "a refused save leaves no file behind";
}

// A refused save names the directory or mask that reads as a key or header, and where it stands
// (its place in its list and its line in the file), rather than the key alone.
TEST_F(JobFile, ARefusedSaveNamesTheLineThatReadsAsAKey) {
    const std::string dir = FTree.Dir("d");
    FTree.Dir("PreviewMode=1");
    const struct {
        std::vector<std::string> dirs, masks;
        bool preview;
        std::vector<std::string> inReason;
    } cases[] = {
        {{dir}, {"*.tmp", "PreviewMode=0"}, true, {"the mask \"PreviewMode=0\" (mask 2, line 9 of the job file)", "PreviewMode"}},
        // The same mask where it would read back: the check's finding names it too.
        {{dir}, {"*.tmp", "PreviewMode=0"}, false, {"the mask \"PreviewMode=0\" (mask 2, line 9 of the job file)", "PreviewMode"}},
        {{dir}, {"*.tmp", "[purgell settings]"}, false, {"the mask \"[purgell settings]\" (mask 2, line 9 of the job file)"}},
        {{dir}, {"[advanced options]"}, false, {"the mask \"[advanced options]\" (mask 1, line 8 of the job file)", "[Advanced Options]"}},
        {{dir}, {"*.tmp", "RecursiveDirs=yes"}, false, {"the mask \"RecursiveDirs=yes\" (mask 2, line 9 of the job file)", "'yes' is not a valid integer value"}},
        {{dir}, {"OlderThan=5d"}, false, {"the mask \"OlderThan=5d\" (mask 1, line 8 of the job file)", "[Purgell Settings]"}},
        {{dir, "PreviewMode=1"}, {"*"}, false, {"the directory \"PreviewMode=1\" (directory 2, line 6 of the job file)"}},
    };
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(FTree.Root().c_str()), 0) << "relative directories are looked up in the working folder";
    for (const auto& c : cases) {
        TPurgell job;
        for (const std::string& d : c.dirs) ASSERT_EQ(job.AddDirectory(d), 0);
        for (const std::string& mask : c.masks) job.AddMask(mask);
        job.SetPreview(c.preview);
        job.SetFileName(FTree.Path("job"));
        EXPECT_EQ(job.SaveJob(), 3) << c.masks.back();
        for (const std::string& part : c.inReason)
            EXPECT_NE(job.SaveFailureReason().find(part), std::string::npos)
                << "the reason \"" << job.SaveFailureReason() << "\" should say " << part;
    }
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(FTree.Exists("job"));
}

// Headers and keys that the reading rules do not take as such would read back as they are, but a
// saved file says what it means: their text looks like something else, so the save refuses them.
TEST_F(JobFile, LookAlikesAreNotSavedThoughTheyWouldReadBack) {
    const std::string dir = FTree.Dir("d");
    const struct {
        std::vector<std::string> masks;
        bool preview;
        const char* inReason;
    } cases[] = {
        {{"PreviewMode=1"}, true, "also reads as the key PreviewMode"},
        {{"[options]", "*.bak"}, false, "only [Options], written so, ends the masks"},
        {{"[directories]"}, false, "reads like the header [Directories]"},
        {{"", "*.tmp"}, false, "empty line right after [FileNameMasks]"},
    };
    for (const auto& c : cases) {
        TPurgell job;
        job.AddDirectory(dir);
        for (const std::string& mask : c.masks) job.AddMask(mask);
        job.SetPreview(c.preview);
        job.SetFileName(FTree.Path("job"));
        EXPECT_EQ(job.SaveJob(), 3) << c.inReason;
        EXPECT_NE(job.SaveFailureReason().find(c.inReason), std::string::npos) << job.SaveFailureReason();
        EXPECT_NE(job.SaveFailureReason().find("line 8"), std::string::npos) << job.SaveFailureReason();
        EXPECT_FALSE(FTree.Exists("job"));
    }
}

TEST_F(JobFile, SaveFailuresNameTheirCause) {
    const std::string dir = FTree.Dir("d");
    const struct {
        std::string fileName;
        bool withMask;
        int code;
        std::string reasonPart;
    } cases[] = {
        {"", true, 1, "no job file"},
        {FTree.Path("a"), false, 2, "no file-name masks"},
        {FTree.Path("missing/job"), true, 3, "No such file or directory"},
        {dir, true, 3, "is a directory"},
    };
    for (const auto& c : cases) {
        TPurgell job;
        job.AddDirectory(dir);
        if (c.withMask) job.AddMask("*.tmp");
        job.SetFileName(c.fileName);
        EXPECT_EQ(job.SaveJob(), c.code) << c.fileName;
        EXPECT_NE(job.SaveFailureReason().find(c.reasonPart), std::string::npos)
            << "the reason \"" << job.SaveFailureReason() << "\" should mention " << c.reasonPart;
    }
}

// ---- Reading ----

TEST_F(JobFile, LoadFailuresNameTheirCause) {
    const std::string dir = FTree.Dir("d");
    FTree.File("no-dirs", CrLf({"[FileNameMasks]", "*.tmp"}));
    FTree.File("no-masks", CrLf({"[Directories]", dir}));
    FTree.File("vanished", CrLf({"[Directories]", dir, FTree.Path("gone"), "", "[FileNameMasks]", "*"}));
    FTree.File("empty", "");
    const struct {
        std::string fileName;
        std::string reasonPart;
    } cases[] = {
        {"", "no job file"},
        {FTree.Path("missing"), "no job file"},
        {dir, "is a directory"},
        {FTree.Path("no-dirs"), "no directories"},
        {FTree.Path("no-masks"), "no file-name masks"},
        {FTree.Path("vanished"), FTree.Path("gone")},
        {FTree.Path("empty"), "no directories"},
    };
    for (const auto& c : cases) {
        TPurgell job;
        EXPECT_EQ(Load(job, c.fileName), 1) << "loading '" << c.fileName << "'";
        EXPECT_NE(job.LoadFailureReason().find(c.reasonPart), std::string::npos)
            << "the reason '" << job.LoadFailureReason() << "' should mention '" << c.reasonPart << "'";
        EXPECT_TRUE(Directories(job).empty()) << "a failed load changes no list";
    }
}

TEST_F(JobFile, FailedLoadKeepsTheJobButAppliesTheAdvancedOptions) {
    const std::string dir = FTree.Dir("d");
    FTree.File("vanished", CrLf({"[Directories]", FTree.Path("gone"), "", "[FileNameMasks]", "*.log", "",
                                 "[Options]", "RecursiveDirs=1", "", "[Advanced Options]", "UseFromDate=1",
                                 "FromDate=05.03.2004", "FromTime=06:00:00", "UseToDate=0"}));
    TPurgell job;
    job.AddDirectory(dir);
    job.AddMask("*.tmp");
    EXPECT_EQ(Load(job, FTree.Path("vanished")), 1);
    EXPECT_EQ(Directories(job), std::vector<std::string>{dir});
    EXPECT_EQ(Masks(job), std::vector<std::string>{"*.tmp"});
    EXPECT_FALSE(job.GetRecursive());
    EXPECT_TRUE(job.GetAdvanced()) << "the advanced options are applied before the check that fails";
    EXPECT_EQ(job.GetFromDate(), EncodeDate(2004, 3, 5));
    EXPECT_EQ(job.GetFromTime(), 0.25);

    FTree.File("empty", "");
    EXPECT_EQ(Load(job, FTree.Path("empty")), 1);
    EXPECT_FALSE(job.GetAdvanced()) << "a file without [Advanced Options] turns the switch off";

    // A later successful load clears the reason.
    FTree.File("good", LoadableJob(dir));
    EXPECT_EQ(Load(job, FTree.Path("good")), 0);
    EXPECT_TRUE(job.LoadFailureReason().empty());
}

TEST_F(JobFile, SectionsAndTheirFirstLineRule) {
    const std::string dir = FTree.Dir("d");
    const std::string other = FTree.Dir("e");
    struct Case {
        const char* what;
        std::string content;
        int expected;
        std::vector<std::string> dirs, masks;
    } cases[] = {
        {"lower-case headers are found",
         CrLf({"[directories]", dir, "", "[FILENAMEMASKS]", "*.tmp"}), 0, {dir}, {"*.tmp"}},
        {"headers are found with a character above ASCII that folds to one of their letters (long s, Kelvin sign)",
         CrLf({"[DIRECTORIE\xC5\xBF]", dir, "", "[FileNameMas\xE2\x84\xAAs]", "*.tmp"}), 0, {dir}, {"*.tmp"}},
        {"a lower-case mask header does not end the directories",
         CrLf({"[Directories]", dir, "[filenamemasks]", "*.tmp"}), 1, {}, {}},
        {"the exact mask header ends the directories",
         CrLf({"[Directories]", dir, other, "[FileNameMasks]", "*.tmp", "[Options]", "x"}), 0, {dir, other}, {"*.tmp"}},
        {"a directory header on the last line collects nothing",
         CrLf({"[FileNameMasks]", "*.tmp", "", "[Directories]"}), 1, {}, {}},
        {"an empty directory section fails the existence test",
         CrLf({"[Directories]", "", "[FileNameMasks]", "*.tmp"}), 1, {}, {}},
        {"the file may end right after the last mask, without a line end",
         CrLf({"[Directories]", dir, "", "[FileNameMasks]"}) + "*.tmp", 0, {dir}, {"*.tmp"}},
        {"the first mask line is taken even when empty",
         CrLf({"[Directories]", dir, "", "[FileNameMasks]", "", "*.tmp", "", "*.x"}), 0, {dir}, {"", "*.tmp"}},
        {"the first mask line is taken even when it is the options header",
         CrLf({"[Directories]", dir, "", "[FileNameMasks]", "[Options]", "*.tmp", "[Options]"}), 0, {dir},
         {"[Options]", "*.tmp"}},
        {"duplicates are kept in file order",
         CrLf({"[Directories]", dir, dir, "", "[FileNameMasks]", "*.b", "*.a", "*.b"}), 0, {dir, dir}, {"*.b", "*.a", "*.b"}},
        {"only the first header counts",
         CrLf({"[Directories]", dir, "", "[Directories]", other, "", "[FileNameMasks]", "*"}), 0, {dir}, {"*"}},
        {"headers and keys need not be in order",
         CrLf({"[FileNameMasks]", "*.x", "", "[Directories]", dir}), 0, {dir}, {"*.x"}},
    };
    for (const Case& c : cases) {
        FTree.File("job", c.content);
        TPurgell job;
        EXPECT_EQ(Load(job, FTree.Path("job")), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(Directories(job), c.dirs) << c.what;
            EXPECT_EQ(Masks(job), c.masks) << c.what;
        }
    }
}

TEST_F(JobFile, LineEnds) {
    const std::string dir = FTree.Dir("d");
    const std::string body = "[Directories]" + std::string("\r") + dir + "\r\r[FileNameMasks]\r\n*.tmp\r";
    struct Case {
        const char* what;
        std::string content;
        int expected;
    } cases[] = {
        {"CR alone ends a line, CR LF too", body, 0},
        {"in a file without CR, LF ends a line",
         "[Directories]\n" + dir + "\n\n[FileNameMasks]\n*.tmp\n", 0},
        {"in a file without CR, LF ends a line, the last one too", "[Directories]\n" + dir + "\n\n[FileNameMasks]\n*.tmp", 0},
        {"character 26 ends a file of LF lines", "[Directories]\n" + dir + "\n\n[FileNameMasks]\n*.tmp\n\x1a\r\n", 0},
        {"in a file that mixes them, LF alone is an ordinary character",
         "[Directories]\r\n" + dir + "\n\n[FileNameMasks]\n*.tmp\n", 1},
        {"character 26 ends the file", body + "\x1a" + "garbage\r\n[Directories]\r\n", 0},
        {"character 26 before the masks hides them", CrLf({"[Directories]", dir, ""}) + "\x1a" + CrLf({"[FileNameMasks]", "*.tmp"}), 1},
    };
    for (const Case& c : cases) {
        FTree.File("job", c.content);
        TPurgell job;
        EXPECT_EQ(Load(job, FTree.Path("job")), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(Masks(job), std::vector<std::string>{"*.tmp"}) << c.what;
        } else {
            EXPECT_FALSE(job.GetAdvanced()) << c.what;
        }
    }
}

TEST_F(JobFile, SwitchValues) {
    const std::string dir = FTree.Dir("d");
    const struct {
        std::string value;
        bool recursive;
    } cases[] = {
        {"1", true}, {"0", false}, {"2", false}, {" 1", true}, {"+1", true}, {"-1", false},
        {"$1", true}, {"0x1", true}, {"x1", true}, {"01", true},
    };
    for (const auto& c : cases) {
        FTree.File("job", LoadableJob(dir, {"RecursiveDirs=" + c.value}));
        TPurgell job;
        ASSERT_EQ(Load(job, FTree.Path("job")), 0) << "RecursiveDirs=" << c.value;
        EXPECT_EQ(job.GetRecursive(), c.recursive) << "RecursiveDirs=" << c.value;
    }
}

TEST_F(JobFile, SwitchValuesThatDoNotConvertRaise) {
    const std::string dir = FTree.Dir("d");
    const struct {
        std::string line, message;
    } cases[] = {
        {"RecursiveDirs=", "'' is not a valid integer value"},
        {"RecursiveDirs=1 ", "'1 ' is not a valid integer value"},
        {"PreviewMode=yes", "'yes' is not a valid integer value"},
        {"UseFromDate=on", "'on' is not a valid integer value"},
        {"UseToDate=1.0", "'1.0' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        FTree.File("job", LoadableJob(dir, {c.line, "", "[Advanced Options]", "UseFromDate=0"}));
        TPurgell job;
        job.AddMask("*.keep");
        job.SetFileName(FTree.Path("job"));
        try {
            job.LoadJob();
            ADD_FAILURE() << c.line << " loaded";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.line;
        }
        EXPECT_EQ(Masks(job), std::vector<std::string>{"*.keep"}) << "the job must stay as it was";
        EXPECT_FALSE(job.GetAdvanced()) << c.line << ": nothing may be set before the error";
    }
}

TEST_F(JobFile, KeysAreFoundAnywhere) {
    const std::string dir = FTree.Dir("d");
    FTree.File("job", CrLf({"[Directories]", dir, "", "[FileNameMasks]", "PreviewMode=1", "*.tmp", "",
                            "[Options]", "PreviewMode=0", "recursivedirs=1", "RecursiveDirs =0"}));
    TPurgell job;
    ASSERT_EQ(Load(job, FTree.Path("job")), 0);
    EXPECT_EQ(Masks(job), (std::vector<std::string>{"PreviewMode=1", "*.tmp"}));
    EXPECT_TRUE(job.GetPreview()) << "the first PreviewMode line, in the mask section, counts";
    EXPECT_TRUE(job.GetRecursive()) << "keys match without regard to case; 'RecursiveDirs ' is another key";
}

TEST_F(JobFile, AdvancedOptions) {
    const std::string dir = FTree.Dir("d");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool useFrom, useTo;
        TDateTime fromDate, fromTime, toDate, toTime;
        std::vector<std::string> unreadable = {};  // Key=Text of each bound that did not read
    } cases[] = {
        {"both bounds", {"[Advanced Options]", "UseFromDate=1", "FromDate=05.03.2004", "FromTime=06:00:00",
                          "UseToDate=1", "ToDate=12.03.2004", "ToTime=18:00:00"},
         true, true, EncodeDate(2004, 3, 5), 0.25, EncodeDate(2004, 3, 12), 0.75},
        {"an unreadable FromDate loads as 0", {"[advanced options]", "UseFromDate=1", "FromDate=someday",
                                                "FromTime= 06:00:00", "UseToDate=0"},
         true, false, 0, 0.25, -1, -1, {"FromDate=someday"}},
        {"missing values load as 0", {"[Advanced Options]", "UseFromDate=1", "UseToDate=1"}, true, true, 0, 0, 0, 0,
         {"FromDate=", "FromTime=", "ToDate=", "ToTime="}},
        {"no use keys: neither bound", {"[Advanced Options]", "FromDate=05.03.2004"}, false, false, -1, -1, -1, -1},
        {"an unreadable bound not in use is not reported", {"[Advanced Options]", "UseFromDate=0", "FromDate=x",
                                                            "UseToDate=1", "ToDate=12.03.2004", "ToTime=6 Uhr"},
         false, true, -1, -1, EncodeDate(2004, 3, 12), 0, {"ToTime=6 Uhr"}},
    };
    for (const Case& c : cases) {
        FTree.File("job", LoadableJob(dir, c.lines));
        TPurgell job;
        ASSERT_EQ(Load(job, FTree.Path("job")), 0) << c.what;
        EXPECT_TRUE(job.GetAdvanced()) << c.what;
        EXPECT_EQ(job.GetUseFromDate(), c.useFrom) << c.what;
        EXPECT_EQ(job.GetUseToDate(), c.useTo) << c.what;
        EXPECT_EQ(job.GetFromDate(), c.fromDate) << c.what;
        EXPECT_NEAR(job.GetFromTime(), c.fromTime, 1e-9) << c.what;
        EXPECT_EQ(job.GetToDate(), c.toDate) << c.what;
        EXPECT_NEAR(job.GetToTime(), c.toTime, 1e-9) << c.what;
        std::vector<std::string> unreadable;
        for (const TUnreadableBound& bound : job.UnreadableBounds()) unreadable.push_back(bound.Key + "=" + bound.Text);
        EXPECT_EQ(unreadable, c.unreadable) << c.what;
    }
}

TEST_F(JobFile, ABoundNotInUseKeepsItsValue) {
    const std::string dir = FTree.Dir("d");
    TPurgell job;
    SetRange(job, true, At(2001, 1, 1, 6, 0, 0), false, 0);
    FTree.File("job", LoadableJob(dir, {"[Advanced Options]", "UseFromDate=0", "FromDate=05.03.2004"}));
    ASSERT_EQ(Load(job, FTree.Path("job")), 0);
    EXPECT_FALSE(job.GetUseFromDate());
    job.SetUseFromDate(true);
    EXPECT_EQ(job.GetFromDate(), EncodeDate(2001, 1, 1)) << "the hidden lower bound must be the earlier one";
}

TEST_F(JobFile, ParseDateTimeGivesZeroForWhatDoesNotRead) {
    const struct {
        std::string text;
        TDateTime expected;
    } cases[] = {
        {"", 0}, {"garbage", 0}, {"31.02.2004", 0}, {"05.03.2004", EncodeDate(2004, 3, 5)},
        {"18:00:00", 0.75}, {"05.03.2004 06:00:00", EncodeDate(2004, 3, 5) + 0.25},
    };
    for (const auto& c : cases) EXPECT_EQ(TPurgell::ParseDateTime(c.text), c.expected) << "'" << c.text << "'";
}

TEST_F(JobFile, AFifoOrUnreadableFileRaisesInsteadOfHanging) {
    const std::string fifo = FTree.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    TPurgell job;
    job.SetFileName(fifo);
    EXPECT_THROW(job.LoadJob(), EInOutError) << "a FIFO is not a job file";
}

TEST_F(JobFile, LargeFilesLoad) {
    // A million lines and a 20 MB line: loading must stay linear (a quadratic step would not end).
    const std::string dir = FTree.Dir("d");
    std::string content = "[Directories]\r\n" + dir + "\r\n\r\n[FileNameMasks]\r\n";
    content.reserve(12'000'000);
    for (int i = 0; i < 1'000'000; ++i) content += "m" + std::to_string(i % 10) + "\r\n";
    content += "\r\n" + std::string(20'000'000, 'z') + "=1\r\nRecursiveDirs=1\r\n";
    FTree.File("big", content);
    TPurgell job;
    ASSERT_EQ(Load(job, FTree.Path("big")), 0);
    EXPECT_EQ(Masks(job).size(), 1'000'000u);
    EXPECT_TRUE(job.GetRecursive());
}

}  // namespace
