// The job file's manual page, purgell.job(5), against the code that reads job files: it describes
// every key of the one table of keys and no other, and each job file it shows reads as it says.
#include "DateTime.h"
#include "JobFile.h"
#include "JobFileCheck.h"
#include "JobLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string ManualPage = std::string(PURGELL_MANUAL_DIR) + "/purgell.job.5";

std::vector<std::string> PageLines() {
    std::ifstream page(ManualPage);
    EXPECT_TRUE(page) << "cannot read " << ManualPage;
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) lines.push_back(line);
    return lines;
}

// The lines of the section .SH Title, up to the next .SH.
std::vector<std::string> Section(const std::vector<std::string>& Lines, const std::string& Title) {
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : Lines) {
        if (line.starts_with(".SH ")) in = line == ".SH " + Title;
        else if (in) section.push_back(line);
    }
    EXPECT_FALSE(section.empty()) << ManualPage << " has no section " << Title;
    return section;
}

// A key of the page is the word before "=" that opens the tag of a .TP or .TQ item
// (".BI OlderThan= SPAN").
std::vector<std::string> DescribedKeys(const std::vector<std::string>& Lines) {
    std::vector<std::string> keys;
    for (size_t k = 1; k < Lines.size(); ++k) {
        if (Lines[k - 1] != ".TP" && Lines[k - 1] != ".TQ") continue;
        const std::string& tag = Lines[k];
        if (!tag.starts_with(".B")) continue;
        const size_t start = tag.find(' '), equals = tag.find('=');
        if (start != std::string::npos && equals != std::string::npos && start < equals)
            keys.push_back(tag.substr(start + 1, equals - start - 1));
    }
    return keys;
}

// Text as a reader of the page sees it: the escapes the page uses undone.
std::string Unescaped(std::string Text) {
    const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\&", ""}, {"\\(aq", "'"}, {"\\e", "\\"}};
    for (const auto& [escape, text] : escapes)
        for (size_t at = Text.find(escape); at != std::string::npos; at = Text.find(escape, at))
            Text.replace(at, escape.size(), text);
    return Text;
}

// Each .nf block of the lines that holds a [Directories] header: a job file shown whole, its lines
// ended by CR LF as a save writes them.
std::vector<std::string> JobFilesShown(const std::vector<std::string>& Lines) {
    std::vector<std::string> files;
    std::string block;
    bool in = false;
    for (const std::string& line : Lines) {
        if (line == ".nf") {
            in = true;
            block.clear();
        } else if (line == ".fi") {
            in = false;
            if (block.find("[Directories]\r\n") != std::string::npos) files.push_back(block);
        } else if (in) {
            block += Unescaped(line) + "\r\n";
        }
    }
    return files;
}

bool AnyFolder(std::string_view) { return true; }

std::string Joined(const std::vector<std::string>& Keys) {
    std::string text;
    for (const std::string& key : Keys) text += " " + key;
    return text;
}

}  // namespace

TEST(JobFileManual, DescribesEveryKeyOfTheJobFileAndNoOther) {
    std::vector<std::string> described = DescribedKeys(Section(PageLines(), "SECTIONS AND KEYS"));
    std::vector<std::string> known = JobFileKeys();
    std::sort(described.begin(), described.end());
    std::sort(known.begin(), known.end());
    std::vector<std::string> missing, unknown;
    std::set_difference(known.begin(), known.end(), described.begin(), described.end(), std::back_inserter(missing));
    std::set_difference(described.begin(), described.end(), known.begin(), known.end(), std::back_inserter(unknown));
    EXPECT_TRUE(missing.empty()) << "purgell.job(5) (dist/man/purgell.job.5) does not describe the key(s)"
                                 << Joined(missing) << ": add each under its section in SECTIONS AND KEYS";
    EXPECT_TRUE(unknown.empty()) << "purgell.job(5) describes key(s) the job file does not have:" << Joined(unknown);
    EXPECT_EQ(std::adjacent_find(described.begin(), described.end()), described.end())
        << "purgell.job(5) describes a key twice";
}

TEST(JobFileManual, EveryJobFileItShowsLoadsAndChecksClean) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings();  // the page's dates are those of LC_ALL=C
    const std::vector<std::string> files = JobFilesShown(PageLines());
    EXPECT_GE(files.size(), 4u) << "purgell.job(5) shows the format and at least three examples";
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CheckJobText(text, AnyFolder), std::vector<TJobFinding>{}) << "a job file the page shows has findings";
        TJob job;
        std::string reason;
        std::vector<TUnreadableBound> unreadable;
        EXPECT_EQ(ReadJob(TJobLines(text), AnyFolder, job, reason, unreadable), 0) << reason;
        EXPECT_TRUE(unreadable.empty()) << "a bound of a job file the page shows does not read";
        EXPECT_GT(job.Masks.Count(), 0);
    }
    FormatSettings() = saved;
}
