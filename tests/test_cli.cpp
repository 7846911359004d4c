// The command line, run as the built binary on real trees: exit codes, output, messages.
#include "Purgell.h"
#include "CliRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;

// Tests check parts of stderr rather than whole texts, so that messages may change around the
// parts that matter.
bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// a.tmp, b.log and sub/c.tmp below Root, plus a hidden and a non-matching file.
void MakeSampleTree(TTempTree& Tree) {
    // Each file holds the one-byte default content. A recursive "*.tmp" matches a.tmp and
    // sub/c.tmp; .hidden.tmp also fits the mask by name, but the tests expect it to be left alone.
    Tree.File("work/a.tmp");
    Tree.File("work/b.log");
    Tree.File("work/keep.txt");
    Tree.File("work/.hidden.tmp");
    Tree.File("work/sub/c.tmp");
}

TEST(Cli, VersionAndHelp) {
    const TCliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version text is compared whole, so any change to it must be made here too.
    EXPECT_EQ(version.out,
              "purgell (Purgell) 1.0.3\n"
              "Copyright (C) 2026 The Purgell developers\n"
              "License MIT <https://opensource.org/licenses/MIT>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n")
        << "the GNU form: program, package and version, then copyright and licence";
    const TCliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only the presence of each word is checked, so the help may be reworded around them.
    for (const char* part : {"Usage:", "--mask", "--recursive", "--preview", "--from", "--to", "--save", "Example",
                             "Exit status"})
        EXPECT_TRUE(Contains(help.out, part)) << "--help should mention " << part;
    EXPECT_TRUE(help.out.ends_with("\nFull documentation: man purgell\n")) << "--help ends with where to read more";
    // The short and shortened spellings must give output identical to the full ones.
    EXPECT_EQ(RunCli({"-h"}).out, help.out);
    EXPECT_EQ(RunCli({"--he"}).out, help.out) << "a long option may be shortened";
    EXPECT_EQ(RunCli({"--vers"}).out, version.out);
}

TEST(Cli, JobsThatCannotBeSetUpExitWithTwo) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    // Job files use CRLF line ends and [Section] headers. Each of these is broken in one way: a
    // switch that is not a number, a folder that does not exist, no mask section, and a first line
    // ending in a bare LF.
    tree.File("bad-switch.job", "[Directories]\r\n" + work + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n"
                                "[Options]\r\nRecursiveDirs=yes\r\n");
    tree.File("vanished.job", "[Directories]\r\n" + tree.Path("gone") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n");
    tree.File("no-masks.job", "[Directories]\r\n" + work + "\r\n");
    tree.File("mixed-ends.job", "[Directories]\n" + work + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n");
    // A snapshot that proves afterwards that no case deleted or created anything.
    const std::vector<std::string> before = tree.List();
    // Each case pairs arguments with a part that stderr must hold. {{work}} appears twice to check
    // two parts of one message. The --lenient cases load the same broken files and must still
    // fail, giving the reader's own reason.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no job file given"},
        {{"--bogus", work}, "unknown option '--bogus'"},
        {{"-Q", work}, "unknown option '-Q'"},
        {{"-m"}, "needs a value"},
        {{"-m", "*.tmp"}, "no directory given"},
        {{"-m", "", work}, "mask cannot be empty"},
        {{"-m", "../*.tmp", work}, "not folders"},
        {{"-m", "*.tmp", tree.Path("missing")}, "no such directory: " + tree.Path("missing")},
        {{"--from", "someday", "-m", "*.tmp", work}, "'someday' is not a date and time"},
        {{"--to", "13/45/2004", "-m", "*.tmp", work}, "--to"},
        {{tree.Path("a.job"), tree.Path("b.job")}, "more than one job file"},
        {{"-r", tree.Path("vanished.job")}, "not a job file"},
        {{tree.Path("none.job")}, "no job file \"" + tree.Path("none.job") + "\""},
        {{work}, "is a directory"},
        {{work}, "give their masks first: purgell -m '*.tmp' " + work},
        {{"-m", "*.tmp", tree.Path("work/keep.txt")}, "not a directory: " + tree.Path("work/keep.txt")},
        {{"-m", "*.tmp", tree.Path("work/keep.txt/sub")}, "not a directory: " + tree.Path("work/keep.txt/sub")},
        {{"--prev=1", "-m", "*.tmp", work}, "option --preview takes no value"},
        {{"-m", "*.tmp", work, "--sa"}, "option --save needs a value"},
        {{"--=x", work}, "unknown option '--'"},
        {{"--masks=*.tmp", work}, "unknown option '--masks'"},
        {{"--l", "-m", "*.tmp", work}, "option '--l' is ambiguous: it could be --larger-than, --long"},
        {{tree.Path("vanished.job")}, tree.Path("gone")},
        {{tree.Path("no-masks.job")}, "no-masks.job:0: the job file has no [FileNameMasks] section"},
        {{tree.Path("mixed-ends.job")}, "mixed-ends.job:1: an LF without a CR"},
        {{tree.Path("bad-switch.job")}, "bad-switch.job:8: RecursiveDirs: 'yes' is not a valid integer value"},
        // Read as the reader reads them, they still do not load, and the load says why.
        {{"--lenient", tree.Path("vanished.job")}, "the folder " + tree.Path("gone") + " listed on line 2 does not exist"},
        {{"--lenient", tree.Path("no-masks.job")}, "no file-name masks"},
        {{"--lenient", tree.Path("mixed-ends.job")}, "no directories"},
        {{"--lenient", tree.Path("bad-switch.job")}, "cannot run the job file " + tree.Path("bad-switch.job") +
                                                 ": a switch value is not a number: line 8: RecursiveDirs: 'yes' is not a "
                                                 "valid integer value"},
        {{"--lenient", "-m", "*.tmp", work}, "--lenient runs a job file"},
        {{"--lenient", "--check", tree.Path("no-masks.job")}, "--lenient goes with a run of a job file"},
    };
    // Every case must exit 2, give its reason on stderr and print nothing on stdout, since stdout
    // carries only file lines.
    for (const auto& c : cases) {
        std::string shown;
        // shown rebuilds the command line, for failure messages only.
        for (const std::string& a : c.args) shown += " " + a;
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << "purgell" << shown;
        EXPECT_TRUE(Contains(r.err, c.message)) << "purgell" << shown << ": stderr '" << r.err << "' should say '"
                                                << c.message << "'";
        EXPECT_EQ(r.out, "") << "purgell" << shown << ": errors go to stderr";
    }
    EXPECT_EQ(tree.List(), before) << "nothing may be deleted by a job that was not set up";
}

TEST(Cli, PreviewListsInRunOrderAndDeletesNothing) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    // -n previews. The second mask uses the --mask=VALUE form with upper-case LOG, and the
    // expected lines show it still matches b.log.
    const TCliResult r = RunCli({"-n", "-r", "-m", "*.tmp", "--mask=*.LOG", work});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{work + "/a.tmp", work + "/sub/c.tmp", work + "/b.log"}))
        << "all lines of the first mask, the whole tree, come before those of the second";
    // The count goes to stderr so that stdout stays a plain list: 3 is the two .tmp files plus one
    // .log, with .hidden.tmp not counted.
    EXPECT_TRUE(Contains(r.err, "3 files listed in preview")) << r.err;
    EXPECT_TRUE(tree.Exists("work/a.tmp") && tree.Exists("work/sub/c.tmp") && tree.Exists("work/b.log"));
}

TEST(Cli, LongOptionsMayBeShortenedToAnyUnambiguousPrefix) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    const TCliResult full = RunCli({"--preview", "--recursive", "--mask", "*.tmp", "--mask=*.LOG", work});
    // The same run with shortened options; it must give byte for byte the output of the full
    // spelling.
    const TCliResult shortened = RunCli({"--prev", "--r", "--ma", "*.tmp", "--m=*.LOG", work});
    EXPECT_EQ(shortened.exitCode, 0) << shortened.err;
    EXPECT_EQ(shortened.out, full.out);
    EXPECT_EQ(shortened.Lines().size(), 3u);
    EXPECT_TRUE(tree.Exists("work/a.tmp")) << "--prev is --preview";
}

TEST(Cli, DeletesAndReportsRefusals) {
    TTempTree tree;
    MakeSampleTree(tree);
    tree.File("work/locked.tmp");
    // With this read-only file the run meets three .tmp matches: two deleted and one refused. That
    // gives three stdout lines and exit status 1.
    tree.MakeReadOnly("work/locked.tmp");
    const std::string work = tree.Path("work");
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", work});
    EXPECT_EQ(r.exitCode, 1) << "a refused file makes the exit status 1";
    const std::vector<std::string> lines = r.Lines();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NOT DELETED: " + work + "/locked.tmp"), lines.end());
    EXPECT_TRUE(Contains(r.err, "2 files deleted, 1 not deleted")) << r.err;
    EXPECT_FALSE(tree.Exists("work/a.tmp"));
    EXPECT_FALSE(tree.Exists("work/sub/c.tmp"));
    EXPECT_TRUE(tree.Exists("work/.hidden.tmp")) << "hidden files are never touched";
    EXPECT_TRUE(tree.Exists("work/b.log"));

    // A second, non-recursive run shows that b.log survived the *.tmp run and that a run with no
    // refusal exits 0.
    const TCliResult again = RunCli({"-m", "*.log", work});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, work + "/b.log\n");
}

TEST(Cli, SavedJobRunsWithTheSameLines) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    const std::string job = tree.Path("clean.job");
    // --save writes the job instead of running it, so stdout stays empty and the tree is untouched
    // until the later runs.
    const TCliResult save = RunCli({"-r", "-m", "*.tmp", "-m", "*.log", work, "--save", job});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(save.out, "");
    EXPECT_TRUE(Contains(ReadWholeFile(job), "[Directories]\r\n" + work + "\r\n")) << "the window's format";

    const TCliResult direct = RunCli({"-n", "-r", "-m", "*.tmp", "-m", "*.log", work});
    // The preview of the options and the preview of the saved file must match, which shows that
    // the save kept the masks, the folder and the recursion.
    const TCliResult fromFile = RunCli({"-n", job});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, direct.out);

    const TCliResult run = RunCli({job});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, direct.out) << "the deleting run gives the lines the preview promised";
    EXPECT_FALSE(tree.Exists("work/a.tmp"));

    // The engine itself is loaded directly; a return of 0 from LoadJob is what the test takes as a
    // clean load.
    TPurgell engine;
    engine.SetFileName(job);
    EXPECT_EQ(engine.LoadJob(), 0) << "the engine reads what the command line saved";
    EXPECT_TRUE(engine.GetRecursive());
}

TEST(Cli, PreviewOverridesTheJobFile) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    tree.File("delete.job", "[Directories]\r\n" + work + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n"
                            "[Options]\r\nRecursiveDirs=0\r\nPreviewMode=0\r\n");
    // RecursiveDirs=0 limits both runs to work/a.tmp, so sub/c.tmp never appears.
    const TCliResult r = RunCli({"--preview", tree.Path("delete.job")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, work + "/a.tmp\n");
    EXPECT_TRUE(tree.Exists("work/a.tmp")) << "--preview must win over the file's PreviewMode=0";

    tree.File("preview.job", "[Directories]\r\n" + work + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n"
                             "[Options]\r\nRecursiveDirs=0\r\nPreviewMode=1\r\n");
    EXPECT_EQ(RunCli({tree.Path("preview.job")}).out, work + "/a.tmp\n");
    EXPECT_TRUE(tree.Exists("work/a.tmp")) << "the file's own preview switch holds without the flag";
}

TEST(Cli, DateRangeUnderTheLocale) {
    TTempTree tree;
    const std::time_t march10 = 1078876800;  // 2004-03-10 00:00:00 UTC
    // Counted from march10, early is 2 seconds before the --from time (6 hours in). bound falls
    // exactly on it. late is 2 seconds past the --to time (2 days and 18 hours in). So only bound
    // may match, even though the mask "*" takes all three.
    tree.FileAt("logs/early.tmp", march10 + 6 * 3600 - 2);
    tree.FileAt("logs/bound.tmp", march10 + 6 * 3600);
    tree.FileAt("logs/late.tmp", march10 + 2 * 86400 + 18 * 3600 + 2);
    const std::string logs = tree.Path("logs");
    const TCliResult r = RunCli({"-n", "--from", "03/10/04 06:00:00", "--to", "03/12/2004 18:00:00", "-m", "*", logs});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, logs + "/bound.tmp-03/10/04-06:00:00-1b\n") << "both bounds inclusive, to the second";
}

TEST(Cli, AWriteErrorEndsTheRunWithThree) {
    TTempTree tree;
    for (int i = 0; i < 5; ++i) tree.File("full/f" + std::to_string(i) + ".tmp");
    // /dev/full fails every write with no space left, so no line of this run can be written.
    const TCliResult r = RunCli({"-m", "*.tmp", tree.Path("full")}, "/dev/full");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.err, "cannot write")) << r.err;
    // A count of 5 means not even the first file may go; its line must be written before it is
    // deleted.
    EXPECT_EQ(tree.List().size(), 5u) << "the run must stop at the first line it cannot write, deleting no more";
}

TEST(Cli, FailedSaveExitsWithThreeAndSaysWhy) {
    TTempTree tree;
    MakeSampleTree(tree);
    // The known text lets the last check show that no failing save truncated or replaced the file.
    const std::string earlier = tree.File("earlier.job", "the earlier job");
    const struct {
        std::vector<std::string> args;
        std::string target, reasonPart;
    } cases[] = {
        {{"-m", "*.tmp"}, tree.Path("missing/job"), "No such file or directory"},
        {{"-n", "-m", "PreviewMode=0"}, earlier, "PreviewMode"},
        {{"-m", "*.tmp", "-m", "[advanced options]"}, earlier, "Advanced Options"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Each case appends the work folder and "--save TARGET" to its own options.
        args.insert(args.end(), {tree.Path("work"), "--save", c.target});
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_TRUE(Contains(r.err, "cannot save the job: ")) << r.err;
        EXPECT_TRUE(Contains(r.err, c.reasonPart)) << "the message should say why: " << r.err;
    }
    EXPECT_EQ(ReadWholeFile(earlier), "the earlier job") << "a refused save must leave the earlier file whole";
}

// A relative folder is saved joined to the working folder, so the job acts on the folder it was
// saved for wherever it runs; a direct run keeps the folder as typed.
TEST(Cli, ARelativeFolderIsSavedAsTheFolderItNamedThen) {
    TTempTree tree;
    tree.File("a/d/x.tmp");
    tree.File("b/d/x.tmp");
    const std::string job = tree.Path("job");
    // The third argument of RunCli is the folder the run starts in, here tree/a, so "d" is
    // relative to it.
    const TCliResult preview = RunCli({"-n", "-m", "*.tmp", "d"}, "", tree.Path("a"));
    EXPECT_EQ(preview.out, "d/x.tmp\n") << "a direct run shows the folder as typed";

    const TCliResult saved = RunCli({"-m", "*.tmp", "d", "--save", job}, "", tree.Path("a"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(Contains(ReadWholeFile(job), "\r\n" + tree.Path("a") + "/d\r\n")) << ReadWholeFile(job);
    // Run from b, which has its own d/x.tmp; only a/d/x.tmp may go.
    const TCliResult ran = RunCli({job}, "", tree.Path("b"));
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    // The listing still holds b/d/x.tmp, while a/d is empty, which proves the saved absolute
    // folder was used.
    EXPECT_EQ(tree.List(), (std::vector<std::string>{"a", "a/d", "b", "b/d", "b/d/x.tmp", "job"}))
        << "the job must clean the folder it was saved for, not the one of the same name where it runs";
}

// Folders and bounds the job could not use as given are errors (2) that name them; nothing is run.
TEST(Cli, FoldersAndBoundsThatWouldRunOtherwiseAreRefused) {
    TTempTree tree;
    // Logs and logs differ only in letter case. Given together, they must be refused with a
    // message that names both.
    tree.File("Logs/a.tmp");
    tree.File("logs/b.tmp");
    const std::string badBound = tree.File("bad-bound.job",
        "[Directories]\r\n" + tree.Path("Logs") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\n"
        "RecursiveDirs=0\r\nPreviewMode=0\r\n\r\n[Advanced Options]\r\nUseFromDate=1\r\nFromDate=10.  2004\r\nFromTime=06:00:00\r\n"
        "UseToDate=1\r\nToDate=12/31/04\r\n");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> named;
    } cases[] = {
        {{"-m", "*.tmp", tree.Path("Logs"), tree.Path("logs")}, {tree.Path("Logs"), tree.Path("logs"), "letter case"}},
        {{"-m", "*.tmp", "Logs", "logs", "--save", tree.Path("j")}, {tree.Path("Logs") + " and " + tree.Path("logs")}},
        {{badBound}, {badBound + ":13: FromDate=\"10.  2004\" does not read", badBound + ":15: UseToDate=1 but ToTime is missing"}},
        // Read as it reads, the bounds still refuse it: they would run as 30 December 1899.
        {{"--lenient", badBound}, {"FromDate='10.  2004'", "ToTime (missing or empty)"}},
    };
    for (const auto& c : cases) {
        // Every case starts in the tree's root, so the relative Logs and logs resolve inside it;
        // the expected message names them as full paths.
        const TCliResult r = RunCli(c.args, "", tree.Root());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        for (const std::string& part : c.named) EXPECT_TRUE(Contains(r.err, part)) << "should name " << part << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(tree.Exists("Logs/a.tmp") && tree.Exists("logs/b.tmp")) << "nothing may be deleted";
    // The second case would have saved to j; a refused line must not leave a file behind.
    EXPECT_FALSE(tree.Exists("j")) << "nothing may be saved";
}

// A command line that was probably meant otherwise says what was meant and shows the line; the
// messages name only the options given and start in lower case, as every other does.
TEST(Cli, MessagesShowTheLineThatWasMeant) {
    TTempTree tree;
    MakeSampleTree(tree);
    const std::string work = tree.Path("work");
    // A well-formed job, so the third and fourth cases fail only because options were given beside
    // it.
    const std::string job = tree.File("a.job", "[Directories]\r\n" + work + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n");
    const std::string fifo = tree.Path("fifo.job");
    // A named pipe given a job file's name. Opening it for reading would block with no writer, and
    // the expected message says it is not a regular file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::vector<std::string> before = tree.List();
    // said holds the parts each message must contain; notSaid holds options that were not given,
    // which the message must not name.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
    } cases[] = {
        {{"-n", "-r", work}, {"is a directory, not a job file", "purgell -n -r -m '*.tmp' " + work}, {"--from"}},
        {{"-n", "-r", "*.tmp", work},
         {"'*.tmp' is not a job file: a mask is given with -m, as in: purgell -n -r -m '*.tmp' " + work},
         {"more than one job file"}},
        {{"-r", job}, {"a new job, not a job file, were given: --recursive; give -m MASK"}, {"--from", "--to"}},
        {{"--older-than", "3d", "-x", "*.keep", job}, {"were given: --older-than and --exclude;"}, {"--hidden"}},
        {{fifo}, {"purgell: cannot read the job file " + fifo + ": it is not a regular file"}, {"Cannot"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << "purgell" << shown;
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(r.err, part)) << "purgell" << shown << ": '" << r.err << "' should say '" << part << "'";
        for (const std::string& part : c.notSaid)
            EXPECT_FALSE(Contains(r.err, part)) << "purgell" << shown << ": '" << r.err << "' should not say '" << part << "'";
    }
    EXPECT_EQ(tree.List(), before) << "nothing may be deleted";
}

}  // namespace
