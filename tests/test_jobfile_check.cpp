// The check of a job file: each kind of line whose meaning differs from what its text suggests is
// found with its line number and words that say why; a clean file has none; every job a save
// writes checks clean.
#include "Exceptions.h"
#include "JobFile.h"
#include "JobFileCheck.h"
#include "JobLists.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

class JobFileCheck : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings();
        dir = tree.Dir("work");
    }
    void TearDown() override { FormatSettings() = FSaved; }

    // A clean job file with Extra lines in place of its last ones from line Replace on (1-based).
    std::vector<std::string> Job(size_t Replace, const std::vector<std::string>& Extra) const {
        std::vector<std::string> lines = {"This is a generated file - Please DO NOT Edit!", "Generated on: 12/31/24",
                                          "", "[Directories]", dir, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                          "RecursiveDirs=1", "PreviewMode=1"};
        lines.resize(std::min(lines.size(), Replace - 1));
        lines.insert(lines.end(), Extra.begin(), Extra.end());
        return lines;
    }

    static std::vector<TJobFinding> Check(const std::string& Bytes) { return CheckJobText(Bytes, IsExistingDirectory); }

    TTempTree tree;
    std::string dir;

private:
    TFormatSettings FSaved;
};

std::string Shown(const std::vector<TJobFinding>& Findings) {
    std::string text;
    for (const TJobFinding& f : Findings) text += "\n  " + std::to_string(f.Line) + ": " + f.Message;
    return text.empty() ? " none" : text;
}

// A file of LF line ends, as Linux tools write it, reads as its CR LF twin: a clean one has no finding.
std::string LfEnded(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    return text;
}

TEST_F(JobFileCheck, ACleanFileHasNoFinding) {
    EXPECT_EQ(Shown(Check(CrLf(Job(13, {})))), " none");
    EXPECT_EQ(Shown(Check(LfEnded(Job(13, {})))), " none");
    EXPECT_EQ(Shown(Check(LfEnded(Job(13, {"", "[Purgell Settings]", "OlderThan=2d", "ExcludeMask=*.keep"})))), " none");
    EXPECT_EQ(Shown(Check(CrLf(Job(13, {"", "[Advanced Options]", "UseFromDate=1", "FromDate=03/05/04",
                                        "FromTime=14:22:10", "UseToDate=0", "", "[Purgell Settings]",
                                        "OlderThan=2d", "ExcludeMask=*.keep", "MoveToTrash=1"})))),
              " none");
}

TEST_F(JobFileCheck, EachKindOfFindingNamesItsLine) {
    const struct {
        const char* What;
        std::string Text;
        int Line;
        const char* Words;
    } cases[] = {
        {"a typo in a key", CrLf(Job(12, {"PreveiwMode=1"})), 12, "did you mean PreviewMode?"},
        {"the switch it leaves missing", CrLf(Job(12, {"PreveiwMode=1"})), 0, "read as 0, so the job deletes"},
        {"a blank before the =", CrLf(Job(12, {"PreviewMode =1"})), 12, "blanks around it"},
        {"a typo in a header", CrLf(Job(13, {"", "[Purgel Settings]", "OlderThan=2d"})), 14,
         "did you mean [Purgell Settings]?"},
        {"a setting its header does not carry", CrLf(Job(13, {"", "[Purgel Settings]", "OlderThan=2d"})), 15,
         "would not be read"},
        {"a typo in RecursiveDirs", CrLf(Job(11, {"RecusiveDirs=1", "PreviewMode=1"})), 11, "did you mean RecursiveDirs?"},
        {"RecursiveDirs missing", CrLf(Job(11, {"PreviewMode=1"})), 0, "RecursiveDirs is missing"},
        {"a switch of 2", CrLf(Job(11, {"RecursiveDirs=2", "PreviewMode=1"})), 11, "read as 0 (off)"},
        {"a switch that is no number", CrLf(Job(11, {"RecursiveDirs=yes", "PreviewMode=1"})), 11, "RecursiveDirs: 'yes' is not a valid integer"},
        {"the mask header in lower case ends no directories",
         CrLf(Job(6, {"[filenamemasks]", "*.tmp", "", "[Options]", "RecursiveDirs=1", "PreviewMode=1"})), 6,
         "only [FileNameMasks], written so"},
        {"the options header in lower case ends no masks",
         CrLf(Job(9, {"[options]", "RecursiveDirs=1", "PreviewMode=1"})), 9, "only [Options], written so"},
        {"a mask that reads as a key", CrLf(Job(9, {"PreviewMode=1", "", "[Options]", "RecursiveDirs=1", "PreviewMode=1"})),
         9, "also reads as the key PreviewMode"},
        {"a key given twice", CrLf(Job(13, {"RecursiveDirs=0"})), 13, "given again: the reader takes the first, on line 11"},
        {"advanced keys without their header", CrLf(Job(13, {"UseFromDate=1", "FromDate=03/05/04"})), 13,
         "without an [Advanced Options] header"},
        {"a bound in use without its lines", CrLf(Job(13, {"", "[Advanced Options]", "UseFromDate=1", "UseToDate=0"})),
         15, "FromDate is missing"},
        {"a bound that does not read",
         CrLf(Job(13, {"", "[Advanced Options]", "UseFromDate=1", "FromDate=10.  2004", "FromTime=06:00:00",
                       "UseToDate=0"})),
         16, "does not read as a date"},
        {"text after Ctrl+Z", CrLf(Job(13, {})) + "\x1a" "OlderThan=1d\r\n", 13, "character 26"},
        {"a file that mixes CR LF with LF alone", "[Directories]\r\n" + dir + "\n\n[FileNameMasks]\n*.tmp\n", 2,
         "LF without a CR before it does not end a line in a file that mixes CR LF line ends with LF alone"},
        {"a directory that does not exist", CrLf(Job(5, {tree.Path("gone"), "", "[FileNameMasks]", "*.tmp", "",
                                                          "[Options]", "RecursiveDirs=1", "PreviewMode=1"})),
         5, "does not exist"},
        {"the mask header misspelt", CrLf(Job(7, {"[FileNameMask]", "*.tmp", "", "[Options]", "RecursiveDirs=1",
                                                   "PreviewMode=1"})),
         7, "did you mean [FileNameMasks]?"},
        {"a line that is nothing", CrLf(Job(13, {"just words"})), 13, "not a header, a key, a directory or a mask"},
        {"an exclude mask with a trailing blank", CrLf(Job(13, {"", "[Purgell Settings]", "ExcludeMask=*.keep.tmp "})),
         15, "the exclude mask \"*.keep.tmp \" ends with a blank, which is part of the mask"},
        {"an exclude mask with a leading blank", CrLf(Job(13, {"", "[Purgell Settings]", "ExcludeMask= *.keep"})), 15,
         "begins with a blank"},
        {"an exclude mask with a control character", CrLf(Job(13, {"", "[Purgell Settings]", "ExcludeMask=*.ke\x01" "ep"})),
         15, "holds the control character \\x01"},
        {"an exclude mask with a NUL", CrLf(Job(13, {"", "[Purgell Settings]", std::string("ExcludeMask=*.k\0p", 17)})),
         15, "holds a NUL byte, which no name holds: it excludes no file"},
        {"an empty exclude mask", CrLf(Job(13, {"", "[Purgell Settings]", "OlderThan=1d", "ExcludeMask="})), 16,
         "ExcludeMask is empty"},
        {"an empty skip-folder mask", CrLf(Job(13, {"", "[Purgell Settings]", "SkipFolderMask="})), 15,
         "SkipFolderMask is empty: an empty mask skips no folder"},
        {"a skip-folder mask with a tab", CrLf(Job(13, {"", "[Purgell Settings]", "SkipFolderMask=.git\t"})), 15,
         "the skip-folder mask \".git\\t\" holds the control character \\t"},
    };
    for (const auto& c : cases) {
        const std::vector<TJobFinding> findings = Check(c.Text);
        bool found = false;
        for (const TJobFinding& f : findings)
            found = found || (f.Line == c.Line && f.Message.find(c.Words) != std::string::npos);
        EXPECT_TRUE(found) << c.What << ": expected line " << c.Line << " with \"" << c.Words << "\", found" << Shown(findings);
    }
}

// The switch named when a load stops at a value that is not a number is the one the reader
// stopped at: the first in its order, the advanced ones only under their header.
TEST_F(JobFileCheck, UnconvertedSwitchIsTheOneTheReaderStopsAt) {
    const std::vector<std::string> advanced = {"", "[Advanced Options]", "UseFromDate=0"};
    const struct {
        const char* What;
        std::vector<std::string> Lines;
        int Line;
        std::string Message;
    } cases[] = {
        {"none", Job(13, {}), 0, ""},
        {"the first switch", Job(11, {"RecursiveDirs=yes", "PreviewMode=on"}), 11,
         "RecursiveDirs: 'yes' is not a valid integer value"},
        {"the second switch", Job(12, {"PreviewMode= 1 "}), 12, "PreviewMode: ' 1 ' is not a valid integer value"},
        {"an advanced switch without its header", Job(13, {"UseToDate=x"}), 0, ""},
        {"an advanced switch", Job(13, {"", "[Advanced Options]", "UseFromDate=0", "UseToDate=1.0"}), 16,
         "UseToDate: '1.0' is not a valid integer value"},
        {"a value shown on one line", Job(11, {"RecursiveDirs=\x01", "PreviewMode=1"}), 11,
         "RecursiveDirs: '\\x01' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string text = CrLf(c.Lines);
        EXPECT_EQ(UnconvertedSwitch(text), (TJobFinding{c.Line, c.Message}));
        TJob job;
        std::string reason;
        std::vector<TUnreadableBound> unreadable;
        bool raised = false;
        try {
            ReadJob(TJobLines(text), IsExistingDirectory, job, reason, unreadable);
        } catch (const EConvertError&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.Line > 0) << "the reader stops exactly where a switch is named";
    }
}

// A finding is one line of output however the file's lines are made: a line holding LFs, control
// characters or a megabyte of text is shown escaped and cut short.
TEST_F(JobFileCheck, AFindingIsOneLineOfBoundedLength) {
    const std::string huge(1 << 20, 'x');
    const std::string texts[] = {
        "[Directories]\n" + dir + "\n\n[FileNameMasks]\n*.tmp\n",
        CrLf(Job(13, {"[" + huge + "\n]", "RecursiveDirs=\x01\n", "\x1b[2J=1"})),
        CrLf(Job(5, {dir + "\n" + huge, "", "[FileNameMasks]", "*.tmp", "", "[Options]", "RecursiveDirs=1", "PreviewMode=1"})),
    };
    for (const std::string& text : texts) {
        const std::vector<TJobFinding> findings = Check(text);
        EXPECT_FALSE(findings.empty());
        for (const TJobFinding& f : findings) {
            EXPECT_EQ(f.Message.find_first_of("\r\n\x01\x1b"), std::string::npos) << f.Line << ": " << f.Message.substr(0, 300);
            EXPECT_LT(f.Message.size(), 1000u) << f.Line << ": " << f.Message.substr(0, 300);
        }
    }
}

// A file of thousands of findings keeps the first few hundred, in line order, and counts the rest,
// so that a hostile file cannot spend the machine's memory on them: unknown keys, lines of Purgell's
// section that do not read, and its settings outside it, each with a missing switch found last.
TEST_F(JobFileCheck, ManyFindingsKeepTheFirstAndCountTheRest) {
    const auto many = [](const std::string& Prefix, int N) {
        std::vector<std::string> lines;
        for (int i = 0; i < N; ++i) lines.push_back(Prefix + std::to_string(i) + "=1");
        return lines;
    };
    std::vector<std::string> section = {"", "[Purgell Settings]"};
    for (const std::string& line : many("Unknown", 3000)) section.push_back(line);
    std::vector<std::string> outside = many("Stray", 10);
    for (int i = 0; i < 3000; ++i) outside.push_back("OlderThan=" + std::to_string(i + 1) + "d");
    const struct {
        const char* What;
        std::vector<std::string> Lines;
        size_t Findings;
        int FirstLine;
    } cases[] = {
        {"unknown keys", Job(12, many("Unknown", 5000)), 5001, 12},
        {"lines of the section that do not read", Job(12, section), 3001, 14},
        {"settings outside the section", Job(12, outside), 3011, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<TJobFinding> findings = Check(CrLf(c.Lines));
        ASSERT_EQ(findings.size(), 501u) << "the kept findings and the count of the others";
        EXPECT_EQ(findings.front().Line, 0) << "the missing PreviewMode, found last, is first: " << findings.front().Message;
        EXPECT_EQ(findings[1].Line, c.FirstLine) << findings[1].Message;
        for (size_t i = 1; i < 500; ++i) ASSERT_LT(findings[i - 1].Line, findings[i].Line) << "in line order";
        EXPECT_EQ(findings.back().Message, std::to_string(c.Findings - 500) + " more findings are not shown");
    }
}

// Jobs made at random from parts that tempt the reader (look-alike masks, every switch and
// setting): whatever SaveJob writes checks clean, and a job whose text checks clean and reads back
// the same is saved.
TEST_F(JobFileCheck, EverySavedJobChecksClean) {
    const std::vector<std::string> maskParts = {"*.tmp", "*.log", "a=b", "PreviewMode=1", "[options]", "",
                                                "[Purgell Settings]", "OlderThan=1d", "recursivedirs=0", "x y"};
    std::mt19937 random(20261217);
    auto pick = [&random](size_t N) { return static_cast<size_t>(random() % N); };
    int saved = 0;
    const std::string other = tree.Dir("other");
    for (int round = 0; round < 300; ++round) {
        TPurgell job;
        job.AddDirectory(dir);
        if (pick(2)) job.AddDirectory(other);
        for (size_t n = 1 + pick(3); n > 0; --n) job.AddMask(maskParts[pick(maskParts.size())]);
        job.SetRecursive(pick(2));
        job.SetPreview(pick(2));
        job.SetAdvanced(pick(2));
        job.SetUseFromDate(pick(2));
        job.SetUseToDate(pick(2));
        const TDateTime when = EncodeDate(1990 + static_cast<int>(pick(40)), 1 + static_cast<int>(pick(12)), 1 + static_cast<int>(pick(28))) +
                               EncodeTime(static_cast<int>(pick(24)), static_cast<int>(pick(60)), static_cast<int>(pick(60)), 0);
        job.SetFromDate(when);
        job.SetFromTime(when);
        job.SetToDate(when + 1);
        job.SetToTime(when);
        if (pick(3) == 0) job.SetOlderThan(static_cast<int64_t>(pick(1000000)));
        if (pick(3) == 0) job.AddExcludeMask(maskParts[pick(maskParts.size())]);
        job.SetTrash(pick(4) == 0);
        job.SetShowHidden(pick(4) == 0);
        job.SetFileName(tree.Path("job.pgl"));
        unlink(tree.Path("job.pgl").c_str());
        const int result = job.SaveJob();
        const std::string text = JobFileText(job.GetJob(), Now());
        const bool clean = Check(text).empty();
        if (result == 0) {
            ++saved;
            EXPECT_EQ(Shown(Check(ReadWholeFile(tree.Path("job.pgl")))), " none") << "round " << round;
        } else {
            EXPECT_EQ(result, 3) << job.SaveFailureReason();
            EXPECT_FALSE(clean && RoundTripDifference(job.GetJob(), text).empty())
                << "round " << round << ": a clean job that reads back the same was refused: " << job.SaveFailureReason();
        }
    }
    EXPECT_GT(saved, 50) << "the generated jobs should mostly be saved";
}

}  // namespace
