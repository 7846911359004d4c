// purgell --check: each job file's findings in the GNU form on standard error, exit 0 only when
// every file is clean; nothing is run.
#include "CliRun.h"
#include "JobLists.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using cli::RunCli;
using cli::TCliResult;

// A plain substring test; it finds an empty Part in any Text, so an empty list of expected parts
// has to be checked apart from it.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Whether a line of Text starts with Start and holds Words.
bool SaysOnALine(const std::string& Text, const std::string& Start, const std::string& Words) {
    // Matching is per line and Words is only looked for after Start, so the line number in Start
    // is checked as well: with Start "job:9: ", the line "job:9: unknown key ... did you mean
    // PreviewMode?" matches, but the same words under "job:10: " do not.
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(Start) && Contains(line.substr(Start.size()), Words)) return true;
    // No matching line, including an empty Text, gives false.
    return false;
}

// Each case runs the built command and checks its exit status, an empty standard output and the
// expected parts of standard error; the tree listing at the end shows that no case deleted
// anything.
TEST(CliCheck, ReportsEachFileAndRunsNone) {
    TTempTree tree;
    // The job files delete *.tmp in work, so if a check ran a job, a.tmp would vanish and the
    // final listing would differ.
    tree.File("work/a.tmp");
    const std::string work = tree.Path("work");
    // Nine lines; the ninth, PreviewMode=0, makes this a deleting job rather than a preview.
    const std::vector<std::string> clean = {"[Directories]", work, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                            "RecursiveDirs=0", "PreviewMode=0"};
    const std::string good = tree.File("good.job", CrLf(clean));
    std::vector<std::string> typo = clean;
    typo.back() = "PreveiwMode=0";
    const std::string bad = tree.File("bad.job", CrLf(typo));
    // Taken after both job files are written, so only a change made by purgell shows up in the
    // final comparison.
    const std::vector<std::string> before = tree.List();
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> said;
    } cases[] = {
        {{"--check", good}, 0, {}},
        {{"--check", "--verbose", good}, 0, {"purgell: " + good + ": clean"}},
        {{"--check", good, bad}, 2, {bad + ":9: unknown key \"PreveiwMode\"", "did you mean PreviewMode?",
                                     bad + ":0: PreviewMode is missing: read as 0, so the job deletes"}},
        {{"--check", tree.Path("none.job")}, 2, {tree.Path("none.job") + ":0: cannot read the job file"}},
        {{"--check"}, 2, {"--check needs the job files"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        // For failure messages, e.g. " --check /tmp/.../good.job".
        for (const std::string& a : c.args) shown += " " + a;
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << "purgell" << shown << ": " << r.err;
        // --check never lists files on standard output, clean or not.
        EXPECT_EQ(r.out, "") << "purgell" << shown;
        // Because Contains passes for no parts at all, the clean cases require an empty standard
        // error outright.
        if (c.said.empty()) EXPECT_EQ(r.err, "") << "purgell" << shown << ": a clean check says nothing";
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(r.err, part)) << "purgell" << shown << ": '" << r.err << "' should say '" << part << "'";
    }
    EXPECT_EQ(tree.List(), before) << "a check runs no job";
}

// The lines of a clean job that deletes the *.tmp files of work and its subfolders, with Extra in
// place of its lines from Replace on (1-based).
std::vector<std::string> DeletingJob(const std::string& Work, size_t Replace, const std::vector<std::string>& Extra) {
    // RecursiveDirs=1, so this job also deletes sub/b.tmp; only c.keep survives it.
    std::vector<std::string> lines = {"[Directories]", Work, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                      "RecursiveDirs=1", "PreviewMode=0"};
    lines.resize(std::min(lines.size(), Replace - 1));
    lines.insert(lines.end(), Extra.begin(), Extra.end());
    return lines;
}

// End follows every line, the last one too, so the text ends with a line end; no lines give an
// empty text.
std::string JoinedBy(const std::vector<std::string>& Lines, const std::string& End) {
    std::string text;
    for (const std::string& line : Lines) text += line + End;
    return text;
}

// Each kind of finding refuses a run (exit 2, nothing deleted), with --preview too, and is named
// with its line as --check names it; --lenient runs the file as the reader reads it, the findings
// as warnings: what it then deletes, or why it still does not run.
TEST(CliCheck, ARunRefusesEachFindingAndLenientRunsItAsRead) {
    // all is sorted, as is each expected leftover, so the leftovers can be compared in order;
    // tmpGone is what the recursive deleting job leaves, subKept what a non-recursive run leaves.
    const std::vector<std::string> none, all = {"a.tmp", "c.keep", "sub/b.tmp"};
    const std::vector<std::string> tmpGone = {"c.keep"}, subKept = {"c.keep", "sub/b.tmp"};
    // Line is the line the finding names, 0 for one about the whole file; e.g. "a switch of 2" at
    // Replace 8 makes RecursiveDirs=2, read as 0 under --lenient, so sub/b.tmp stays.
    const struct {
        const char* What;
        size_t Replace;
        std::vector<std::string> Extra;
        int Line;
        std::string Words;
        int LenientExit;
        std::vector<std::string> LenientLeaves;  // the files of work after the lenient run
    } cases[] = {
        {"a typo in a key", 9, {"PreveiwMode=1"}, 9, "did you mean PreviewMode?", 0, tmpGone},
        {"a switch missing", 9, {}, 0, "PreviewMode is missing: read as 0, so the job deletes", 0, tmpGone},
        {"a blank before =", 9, {"PreviewMode =1"}, 9, "blanks around it", 0, tmpGone},
        {"a typo in RecursiveDirs", 8, {"RecusiveDirs=1", "PreviewMode=0"}, 8, "did you mean RecursiveDirs?", 0, subKept},
        {"a switch of 2", 8, {"RecursiveDirs=2", "PreviewMode=0"}, 8, "read as 0 (off)", 0, subKept},
        {"a switch that is no number", 8, {"RecursiveDirs=yes", "PreviewMode=0"}, 8,
         "RecursiveDirs: 'yes' is not a valid integer value", 2, all},
        {"a typo in a header", 10, {"", "[Purgel Settings]", "ExcludeMask=b.tmp"}, 11,
         "did you mean [Purgell Settings]?", 2, all},
        {"the mask header in lower case", 3, {"[filenamemasks]", "*.tmp", "", "[Options]", "RecursiveDirs=1",
                                              "PreviewMode=0"}, 3, "only [FileNameMasks], written so", 2, all},
        {"the options header in lower case", 6, {"[options]", "RecursiveDirs=1", "PreviewMode=0"}, 6,
         "only [Options], written so", 0, tmpGone},
        {"a mask that reads as a key", 6, {"PreviewMode=1", "", "[Options]", "RecursiveDirs=1", "PreviewMode=0"}, 6,
         "also reads as the key PreviewMode", 0, all},
        {"a key twice", 10, {"PreviewMode=1"}, 10, "given again: the reader takes the first, on line 9", 0, tmpGone},
        {"advanced keys without their header", 10, {"UseFromDate=1", "FromDate=01/01/30", "FromTime=00:00:00"}, 10,
         "without an [Advanced Options] header", 0, tmpGone},
        {"a bound in use without its lines", 10, {"", "[Advanced Options]", "UseFromDate=1", "UseToDate=0"}, 12,
         "FromDate is missing", 2, all},
        {"a bound that does not read", 10, {"", "[Advanced Options]", "UseFromDate=1", "FromDate=10.  2004",
                                            "FromTime=06:00:00", "UseToDate=0"}, 13, "does not read as a date", 2, all},
        {"a directory that does not exist", 2, {"gone", "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                                "RecursiveDirs=1", "PreviewMode=0"}, 2, "does not exist", 2, all},
        {"the mask header misspelt", 4, {"[FileNameMask]", "*.tmp", "", "[Options]", "RecursiveDirs=1", "PreviewMode=0"},
         4, "did you mean [FileNameMasks]?", 2, all},
        {"a line that is nothing", 10, {"just words"}, 10, "not a header, a key, a directory or a mask", 0, tmpGone},
        {"text after Ctrl+Z", 10, {"\x1a" "ExcludeMask=*.tmp"}, 10, "character 26", 0, tmpGone},
        {"an exclude mask with a trailing blank", 10, {"", "[Purgell Settings]", "ExcludeMask=b.tmp "}, 12,
         "the exclude mask \"b.tmp \" ends with a blank", 0, tmpGone},
        {"an empty exclude mask", 10, {"", "[Purgell Settings]", "ExcludeMask="}, 12, "ExcludeMask is empty", 0, tmpGone},
        {"a file that mixes CR LF with LF alone", 10, {"LF"}, 1, "LF without a CR", 2, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh tree for each case, so one lenient run's deletions cannot affect the next case.
        TTempTree tree;
        for (const std::string& file : all) tree.File("work/" + file);
        const std::string work = tree.Path("work");
        std::vector<std::string> lines = DeletingJob(work, c.Replace, c.Extra);
        if (c.Line == 2) lines[1] = tree.Path("gone");
        // Mixed: the first line ends in LF alone, the others in CR LF.
        const bool mixed = c.Extra == std::vector<std::string>{"LF"};
        if (mixed) lines.pop_back();
        const std::string job =
            tree.File("job", mixed ? lines[0] + "\n" + JoinedBy({lines.begin() + 1, lines.end()}, "\r\n")
                                   : JoinedBy(lines, "\r\n"));
        // E.g. "<job>:9: ", the prefix SaysOnALine needs before the case's words.
        const std::string named = job + ":" + std::to_string(c.Line) + ": ";
        const std::vector<std::string> before = tree.List();
        // A folder this machine lacks is no fault of the text: a run names it as the load's cause alone.
        const bool missingFolder = c.Line == 2;
        const std::string loadSays = "purgell: cannot run the job file " + job + ": the folder " + tree.Path("gone") +
                                     " listed on line 2 does not exist\n";
        // A plain run, a preview with -n and a check must all refuse with exit 2, list nothing and
        // delete nothing; args.front() names which one failed: the job path, "-n" or "--check".
        for (const std::vector<std::string>& args : {std::vector<std::string>{job}, {"-n", job}, {"--check", job}}) {
            const TCliResult r = RunCli(args);
            EXPECT_EQ(r.exitCode, 2) << args.front() << ": " << r.err;
            if (missingFolder && args.front() != "--check") EXPECT_EQ(r.err, loadSays) << args.front();
            else
                EXPECT_TRUE(SaysOnALine(r.err, named, c.Words)) << args.front() << ": '" << r.err << "' should say '"
                                                                << named << "..." << c.Words << "'";
            EXPECT_EQ(r.out, "") << args.front() << ": nothing is listed";
            EXPECT_EQ(tree.List(), before) << args.front() << ": a refused run deletes nothing";
        }
        // Under --lenient the same finding is repeated with "warning: " after the line prefix, and
        // the file is then run as read or still refused, per the case.
        const TCliResult lenient = RunCli({"--lenient", job});
        EXPECT_EQ(lenient.exitCode, c.LenientExit) << lenient.err;
        if (missingFolder) EXPECT_EQ(lenient.err, loadSays);
        else EXPECT_TRUE(SaysOnALine(lenient.err, named + "warning: ", c.Words)) << lenient.err;
        std::vector<std::string> left;
        for (const std::string& file : all)
            if (tree.Exists("work/" + file)) left.push_back(file);
        EXPECT_EQ(left, c.LenientLeaves) << "--lenient runs the job as the reader reads it";
    }
}

// A job file of LF line ends, as configuration management and editors write it, checks clean and
// runs as its CR LF twin; a save still writes CR LF.
TEST(CliCheck, AJobFileOfLfLinesRunsAsItsCrLfTwin) {
    TTempTree tree;
    tree.File("work/a.tmp");
    tree.File("work/sub/b.tmp");
    tree.File("work/c.keep");
    // Replace 10 with no Extra leaves the nine clean lines unchanged; only the line ends differ
    // from a CR LF job.
    const std::string job = tree.File("lf.job", JoinedBy(DeletingJob(tree.Path("work"), 10, {}), "\n"));
    const TCliResult check = RunCli({"--check", job});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.err, "");
    const TCliResult run = RunCli({job});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Only the two *.tmp files are deleted and listed, a.tmp before sub/b.tmp; c.keep does not
    // match the mask.
    EXPECT_EQ(run.out, tree.Path("work/a.tmp") + "\n" + tree.Path("work/sub/b.tmp") + "\n");
    // The listing includes folders; work/sub stays although emptied, since the job does not ask
    // for emptied folders to be removed.
    EXPECT_EQ(tree.List(), (std::vector<std::string>{"lf.job", "work", "work/c.keep", "work/sub"}));
    // A new job described by a mask and a folder and saved, to show that writing uses CR LF even
    // though LF files read fine.
    const TCliResult saved = RunCli({"-m", "*.tmp", tree.Path("work"), "--save", tree.Path("saved.job")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(ReadWholeFile(tree.Path("saved.job")).find("[Directories]\r\n"), std::string::npos) << "a save writes CR LF";
}

}  // namespace
