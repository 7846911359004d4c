// The command line's options for Purgell's own filters and for scripts, run as the built binary.
#include "Purgell.h"
#include "CliRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::ExpectEachRefused;
using cli::TCliResult;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Sorts a copy, so tests compare the listed paths regardless of the order the run printed them in.
std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// The nightly job's tree: logs of several ages, a kept one, a repository and a hidden file.
class CliFilters : public ::testing::Test {
protected:
    // Old files are 40 days old and new.log one hour old, either side of the 30-day and 1-day
    // spans used below; old.keep.log tests exclusion, .git and node_modules test folder skipping,
    // .old.log is hidden, and big.log has 2048 bytes.
    void SetUp() override {
        const std::time_t now = std::time(nullptr);
        tree.FileAt("app/old.log", now - 40 * 86400);
        tree.FileAt("app/new.log", now - 3600);
        tree.FileAt("app/old.keep.log", now - 40 * 86400);
        tree.FileAt("app/.git/old.log", now - 40 * 86400);
        tree.FileAt("app/node_modules/m/old.log", now - 40 * 86400);
        tree.FileAt("app/.old.log", now - 40 * 86400);
        tree.File("app/big.log", std::string(2048, 'x'));
        app = tree.Path("app");
    }

    // Strips the app folder and its slash from each line that starts with it, e.g.
    // ".../app/node_modules/m/old.log" becomes "node_modules/m/old.log"; other lines are kept
    // whole.
    std::vector<std::string> Relative(const TCliResult& R) const {
        std::vector<std::string> lines = R.Lines();
        for (std::string& line : lines)
            if (line.rfind(app + "/", 0) == 0) line.erase(0, app.size() + 1);
        return Sorted(lines);
    }

    TTempTree tree;
    std::string app;
};

using Lines = std::vector<std::string>;

// By default .old.log and .git/old.log are not listed, as the first case shows; -H brings the
// hidden file in, and --skip-dir .git keeps the .git file out. "4w 2d" is 30 days, so the 40-day
// files pass it; big.log of 2048 bytes passes --larger-than 2ki but not 2049b.
TEST_F(CliFilters, EachFilterOption) {
    const struct {
        std::vector<std::string> Args;
        Lines Expected;
    } cases[] = {
        {{"--older-than", "30d"}, {"node_modules/m/old.log", "old.keep.log", "old.log"}},
        {{"--older-than=4w 2d", "-x", "*.keep.*"}, {"node_modules/m/old.log", "old.log"}},
        {{"--newer-than", "1d"}, {"big.log", "new.log"}},
        {{"--exclude", "old*"}, {"big.log", "new.log"}},
        {{"--skip-dir", "node_*", "--skip-dir", "nothing"}, {"big.log", "new.log", "old.keep.log", "old.log"}},
        {{"-H", "--older-than", "30d", "--skip-dir", ".git", "--skip-dir", "node_modules"},
         {".old.log", "old.keep.log", "old.log"}},
        {{"--hidden", "--exclude", "*old*"}, {"big.log", "new.log"}},
        {{"--larger-than", "2ki"}, {"big.log"}},
        {{"--larger-than", "2049b"}, {}},
        {{"--smaller-than", "1k", "--newer-than", "1d"}, {"new.log"}},
    };
    for (const auto& c : cases) {
        // Every case is a preview, so the cases share one tree without deleting from it.
        std::vector<std::string> args = {"-n", "-r", "-m", "*.log"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(app);
        const TCliResult r = RunCli(args);
        std::string shown;
        for (const std::string& a : c.Args) shown += " " + a;
        EXPECT_EQ(r.exitCode, 0) << shown << ": " << r.err;
        EXPECT_EQ(Relative(r), c.Expected) << "purgell -n -r -m '*.log'" << shown;
    }
}

TEST_F(CliFilters, RemoveEmptyDirsAndASavedNightlyJob) {
    const std::string job = tree.Path("nightly.job");
    // The saved text must hold "4w 2d" for the 30d span, i.e. the saved form of a span can differ
    // from what was typed.
    const TCliResult save = RunCli({"-r", "-m", "*.log", "--older-than", "30d", "-x", "*.keep.*", "--skip-dir",
                                    ".git", "--remove-empty-dirs", app, "--save", job});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const std::string text = ReadWholeFile(job);
    EXPECT_TRUE(Contains(text, "\r\n[Purgell Settings]\r\nOlderThan=4w 2d\r\nExcludeMask=*.keep.*\r\n"
                               "SkipFolderMask=.git\r\nRemoveEmptiedFolders=1\r\n"))
        << text;
    const TCliResult preview = RunCli({"-n", job});
    // A preview lists the files it would delete but no folders.
    EXPECT_EQ(Relative(preview), (Lines{"node_modules/m/old.log", "old.log"})) << "a preview removes no folder";
    const TCliResult run = RunCli({job});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Emptied folders are listed with a trailing slash; app/.git is not emptied because its file
    // is skipped.
    EXPECT_EQ(Relative(run), (Lines{"node_modules/", "node_modules/m/", "node_modules/m/old.log", "old.log"}));
    EXPECT_TRUE(Contains(run.err, "2 files deleted, 0 not deleted, ") &&
                Contains(run.err, " freed; 2 emptied folders removed"))
        << run.err;
    EXPECT_TRUE(tree.Exists("app/.git/old.log") && tree.Exists("app/old.keep.log") && tree.Exists("app/new.log"));
}

TEST_F(CliFilters, NullEndsEveryLineAndKeepsLineBreaksInNames) {
    // A name containing a newline, which only NUL-ended output keeps apart from the next name.
    tree.File("app/two\nlines.log");
    // The preview runs first, so the file still exists for the deleting run that follows.
    for (const bool preview : {true, false}) {
        std::vector<std::string> args = {"-0", "-m", "two*", app};
        if (preview) args.insert(args.begin(), "-n");
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, app + "/two\nlines.log" + std::string(1, '\0')) << (preview ? "preview" : "delete");
    }
    EXPECT_FALSE(tree.Exists("app/two\nlines.log"));
    // With two masks both matches are listed, each ended by its own NUL.
    const TCliResult two = RunCli({"--null", "-n", "-m", "big.*", "-m", "new.*", app});
    EXPECT_EQ(two.out, app + "/big.log" + std::string(1, '\0') + app + "/new.log" + std::string(1, '\0'));
}

TEST_F(CliFilters, LineFormIndependentOfTheDateFilters) {
    tree.FileAt("dated/a.log", 1078876800 + 6 * 3600);  // 2004-03-10 06:00:00 UTC
    const std::string dated = tree.Path("dated");
    // --long gives the date and time form even without a date filter; --short drops it even with
    // --from.
    EXPECT_EQ(RunCli({"-n", "--long", "-m", "*", dated}).out, dated + "/a.log-03/10/04-06:00:00-1b\n");
    EXPECT_EQ(RunCli({"-n", "--short", "--from", "2004-03-10", "-m", "*", dated}).out, dated + "/a.log\n");
    EXPECT_EQ(RunCli({"-n", "--from", "2004-03-10", "-m", "*", dated}).out, dated + "/a.log-03/10/04-06:00:00-1b\n")
        << "without either, the date filters choose as before";
    EXPECT_EQ(RunCli({"-n", "--long", "--short", "-m", "*", dated}).out, dated + "/a.log\n") << "the last one wins";
}

TEST_F(CliFilters, IsoDatesForFromAndTo) {
    // Times are UTC; bound.log sits exactly on 06:00:00 and early.log one second before it, so
    // each case shows whether a bound includes its instant.
    const std::time_t march10 = 1078876800;  // 2004-03-10 00:00:00 UTC
    tree.FileAt("iso/early.log", march10 + 6 * 3600 - 1);
    tree.FileAt("iso/bound.log", march10 + 6 * 3600);
    tree.FileAt("iso/late.log", march10 + 86400);
    const std::string iso = tree.Path("iso");
    const struct {
        std::string From, To;
        std::vector<std::string> Names;
    } cases[] = {
        {"2004-03-10 06:00", "2004-03-10T23:59:59", {"bound.log"}},
        {"2004-03-10T06:00:00", "2004-03-11", {"bound.log", "late.log"}},
        {"2004-03-10", "2004-03-10 05:59:59", {"early.log"}},
        {"03/10/04 06:00:00", "2004-03-10T06:00", {"bound.log"}},
    };
    // The bounds are inclusive: from "06:00" takes bound.log but not early.log, a date alone as
    // --from starts at midnight, and --to "2004-03-11" still takes late.log at exactly that
    // midnight; the old MM/DD/YY form mixes with ISO.
    for (const auto& c : cases) {
        const TCliResult r = RunCli({"-n", "--short", "--from", c.From, "--to", c.To, "-m", "*", iso});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> expected;
        for (const std::string& name : c.Names) expected.push_back(iso + "/" + name);
        EXPECT_EQ(Sorted(r.Lines()), expected) << "--from '" << c.From << "' --to '" << c.To << "'";
    }
}

TEST_F(CliFilters, RefusalsExitWithTwoAndTouchNothing) {
    const std::string job = tree.Path("plain.job");
    // The saved job is needed for the last three cases, where new-job filter options given with a
    // job file are refused.
    ASSERT_EQ(RunCli({"-m", "*.log", app, "--save", job}).exitCode, 0);
    const std::vector<std::string> before = tree.List();
    // Each pair gives the arguments and a part of the refusal's message; the dates are refused for
    // a day past the month's end, an hour of 25 and a month without its leading zero.
    ExpectEachRefused({
        {{"--older-than", "30", "-m", "*", app}, "--older-than: the time span \"30\" has a number without a unit"},
        {{"--newer-than", "1 fortnight", "-m", "*", app}, "unknown unit \"fortnight\""},
        {{"--older-than", "", "-m", "*", app}, "empty"},
        {{"--larger-than", "10", "-m", "*", app}, "--larger-than: the size \"10\" has a number without a unit"},
        {{"--smaller-than", "1.5k", "-m", "*", app}, "unknown unit"},
        {{"-x", "a/b", "-m", "*", app}, "not folders"},
        {{"--skip-dir", "a/b", "-m", "*", app}, "a folder's name, not a path"},
        {{"--skip-dir", "", "-m", "*", app}, "cannot be empty"},
        {{"--from", "2004-02-30", "-m", "*", app}, "nor in ISO 8601"},
        {{"--from", "2004-03-10 25:00", "-m", "*", app}, "nor in ISO 8601"},
        {{"--to", "2004-3-10", "-m", "*", app}, "nor in ISO 8601"},
        {{"--older-than", "1d", job}, "describe a new job"},
        {{"-H", job}, "describe a new job"},
        {{"--remove-empty-dirs", job}, "describe a new job"},
    });
    // No refusal wrote, saved or deleted anything.
    EXPECT_EQ(tree.List(), before);
}

TEST_F(CliFilters, OlderPrefixesKeepTheirMeaning) {
    // The abbreviations --r, --prev, --h and --s= still mean what they did before the new options
    // arrived; --h prints the usage and exits 0.
    const TCliResult r = RunCli({"--r", "--prev", "--h", "--s=" + tree.Path("unused.job")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Usage:")) << "--h is still --help beside --hidden";
    const TCliResult rec = RunCli({"--re", "--pre", "-m", "*.log", "--sk", "node_modules", app});
    EXPECT_EQ(rec.exitCode, 0) << rec.err << ": --re is still --recursive beside --remove-empty-dirs";
    // A recursive preview of *.log skipping node_modules lists big.log, new.log, old.keep.log and
    // old.log; the hidden file and .git's file are left out by default.
    EXPECT_EQ(Relative(rec).size(), 4u);
}

TEST_F(CliFilters, HelpShowsEveryNewOption) {
    const TCliResult help = RunCli({"--help"});
    // Checks only that each option appears in the help text, not what it says about it.
    for (const char* option : {"-0, --null", "--long", "--short", "--older-than SPAN", "--newer-than SPAN",
                               "-x, --exclude MASK", "--skip-dir MASK", "--larger-than SIZE", "--smaller-than SIZE",
                               "-H, --hidden", "--remove-empty-dirs", "ISO 8601"})
        EXPECT_TRUE(Contains(help.out, option)) << "--help should show " << option;
}

}  // namespace
