// The account of a command-line run: a quiet run, the metrics file for a monitor, and one run of a
// job file at a time.
#include "CliRun.h"
#include "RunLock.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// work/a.tmp, work/sub/b.tmp, work/keep.txt and the read-only work/locked.tmp; the job file
// Name.job runs "*.tmp" on work, recursively.
std::string MakeJob(TTempTree& Tree, const std::string& Name = "nightly") {
    // Of these, a.tmp and sub/b.tmp match and can be deleted. locked.tmp matches but is read-only,
    // and keep.txt does not match. A deleting run of the job therefore gives 2 deleted, 1 refused
    // and exit status 1.
    Tree.File(Name + "/a.tmp");
    Tree.File(Name + "/sub/b.tmp");
    Tree.File(Name + "/keep.txt");
    Tree.File(Name + "/locked.tmp");
    Tree.MakeReadOnly(Name + "/locked.tmp");
    const std::string job = Tree.Path(Name + ".job");
    // The job is saved through the command line itself. A failed save throws, which fails the
    // calling test.
    const TCliResult saved = RunCli({"-r", "-m", "*.tmp", Tree.Path(Name), "--save", job});
    if (saved.exitCode != 0) throw std::runtime_error("the job could not be saved: " + saved.err);
    return job;
}

// A shell command's exit status and output.
int Shell(const std::string& Command, std::string* Output = nullptr) {
    const std::string out = cli::TempFile();
    // The shell runs Command with stdout and stderr both redirected to the temporary file, which
    // is read and then removed.
    const int status = std::system((Command + " >" + out + " 2>&1").c_str());
    if (Output) *Output = ReadWholeFile(out);
    unlink(out.c_str());
    // -1 when the command did not end by exiting, for example when a signal killed it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(CliAccount, AQuietRunWritesNoLineAndDeletesTheSameFiles) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    // -q empties stdout, but the summary still goes to stderr, and the refused file still makes
    // the status 1.
    const TCliResult r = RunCli({"-q", job});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "") << "no line on standard output";
    EXPECT_TRUE(Contains(r.err, "purgell: 2 files deleted, 1 not deleted")) << r.err;
    EXPECT_FALSE(tree.Exists("nightly/a.tmp"));
    EXPECT_FALSE(tree.Exists("nightly/sub/b.tmp"));
    EXPECT_TRUE(tree.Exists("nightly/locked.tmp"));
    EXPECT_TRUE(tree.Exists("nightly/keep.txt"));
}

TEST(CliAccount, TheMetricsFileHoldsTheRunsFiguresInTheTextFormat) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    // A folder for the metrics file; after the run it must hold that file and nothing else.
    tree.Dir("textfile");
    const std::string metrics = tree.Path("textfile/purgell-nightly.prom");
    const TCliResult r = RunCli({"--metrics", metrics, job});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string text = ReadWholeFile(metrics);
    // The label is the job file's name without ".job". The counts follow MakeJob: 2 deleted, 1
    // refused, and 0 listed because this run is not a preview.
    for (const char* sample : {
             "purgell_last_run_exit_status{job=\"nightly\"} 1\n",
             "purgell_last_run_files{job=\"nightly\",action=\"deleted\"} 2\n",
             "purgell_last_run_files{job=\"nightly\",action=\"refused\"} 1\n",
             "purgell_last_run_files{job=\"nightly\",action=\"listed\"} 0\n",
             "purgell_last_run_unreadable_folders{job=\"nightly\"} 0\n",
         })
        EXPECT_TRUE(Contains(text, sample)) << "missing " << sample << "in:\n" << text;
    EXPECT_TRUE(Contains(text, "purgell_last_run_start_time_seconds{job=\"nightly\"} ")) << text;
    EXPECT_EQ(ListingOrder(tree.Path("textfile")), std::vector<std::string>{"purgell-nightly.prom"})
        << "no temporary file is left beside it";
    std::string lint;
    // A missing promtool skips the format check; the expectations already made still count.
    if (Shell("command -v promtool") != 0) GTEST_SKIP() << "promtool is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(Shell("promtool check metrics <" + metrics, &lint), 0) << lint;

    // A run of options is the job "cli"; the file is replaced, not appended to.
    tree.File("other/x.tmp");
    // A run given by options carries the label cli; its preview counts other/x.tmp, so listed is
    // 1.
    const TCliResult direct = RunCli({"-n", "-m", "*.tmp", tree.Path("other"), "--metrics", metrics});
    EXPECT_EQ(direct.exitCode, 0) << direct.err;
    const std::string second = ReadWholeFile(metrics);
    EXPECT_TRUE(Contains(second, "purgell_last_run_files{job=\"cli\",action=\"listed\"} 1\n")) << second;
    // No trace of nightly means the file was replaced whole.
    EXPECT_FALSE(Contains(second, "nightly")) << second;
}

// A run that cannot start still replaces the metrics file, with exit status 2 and no file, so that
// the monitor's alert fires: the figures of an earlier run that went well must not stay.
TEST(CliAccount, ARunThatCannotStartWritesItsMetricsToo) {
    struct TCase {
        const char* What;
        // Captureless lambdas convert to this pointer type. Held lets one case keep a lock alive
        // while the run is attempted.
        void (*Spoil)(TTempTree& Tree, const std::string& Job, std::optional<TRunLock>& Held);
    };
    const TCase cases[] = {
        {"a missing job file", [](TTempTree&, const std::string& Job, std::optional<TRunLock>&) { unlink(Job.c_str()); }},
        {"a job whose folder went away",
         [](TTempTree& Tree, const std::string&, std::optional<TRunLock>&) {
             ASSERT_EQ(rename(Tree.Path("nightly").c_str(), Tree.Path("gone").c_str()), 0);
         }},
        {"a job file with findings",
         [](TTempTree&, const std::string& Job, std::optional<TRunLock>&) {
             // Appends a misspelt key, so the strict reader finds something to report.
             WriteWholeFile(Job, ReadWholeFile(Job) + "RecursiveDirz=1\r\n");
         }},
        {"a run of the job in progress",
         [](TTempTree&, const std::string& Job, std::optional<TRunLock>& Held) {
             // The lock lives in the loop's optional until the iteration ends, so it is still held
             // during the run below.
             Held.emplace();
             ASSERT_EQ(Held->Take(Job, false, nullptr), TRunLock::TResult::Held);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTempTree tree;
        const std::string job = MakeJob(tree);
        const std::string metrics = tree.Path("job.prom");
        // The first preview run writes status 0, so the later check proves that the failing run
        // replaced it.
        ASSERT_EQ(RunCli({"-n", "--metrics", metrics, job}).exitCode, 0);
        ASSERT_TRUE(Contains(ReadWholeFile(metrics), "purgell_last_run_exit_status{job=\"nightly\"} 0\n"));
        std::optional<TRunLock> held;
        c.Spoil(tree, job, held);
        const TCliResult r = RunCli({"--metrics", metrics, job});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const std::string text = ReadWholeFile(metrics);
        EXPECT_TRUE(Contains(text, "purgell_last_run_exit_status{job=\"nightly\"} 2\n")) << text;
        // A run that cannot start reports status 2 with zero figures rather than the earlier
        // run's.
        EXPECT_TRUE(Contains(text, "purgell_last_run_files{job=\"nightly\",action=\"listed\"} 0\n")) << text;
        EXPECT_TRUE(Contains(text, "purgell_last_run_start_time_seconds{job=\"nightly\"} ")) << text;
        std::string lint;
        if (Shell("command -v promtool") == 0) EXPECT_EQ(Shell("promtool check metrics <" + metrics, &lint), 0) << lint;
    }
}

// A job file's name is any bytes; its label is text Prometheus reads whole: what is not UTF-8
// becomes U+FFFD, quotes, backslashes and line breaks are escaped.
TEST(CliAccount, EveryJobFileNameGivesALabelPrometheusReads) {
    struct TCase {
        const char* Name;
        const char* Label;
    };
    // Each case pairs a job file name with the label text its metrics must carry.
    const TCase cases[] = {
        {"caf\xe9", "job=\"caf\xEF\xBF\xBD\""},
        {"cut\xe2\x82", "job=\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"caf\xc3\xa9", "job=\"caf\xc3\xa9\""},
        {"say \"hi\" \\ bye", "job=\"say \\\"hi\\\" \\\\ bye\""},
        {"two\nlines", "job=\"two\\nlines\""},
    };
    // promtool is looked up once; the cases run either way, and the skip comes last so their
    // checks still count.
    const bool linted = Shell("command -v promtool") == 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempTree tree;
        const std::string job = tree.Path(std::string(c.Name) + ".job");
        // Renaming the saved nightly.job gives the job its unusual name without saving under that
        // name.
        ASSERT_EQ(rename(MakeJob(tree).c_str(), job.c_str()), 0);
        const std::string metrics = tree.Path("job.prom");
        const TCliResult r = RunCli({"--metrics", metrics, job});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string text = ReadWholeFile(metrics);
        EXPECT_TRUE(Contains(text, std::string("purgell_last_run_exit_status{") + c.Label + "} 1\n")) << text;
        std::string lint;
        if (linted) EXPECT_EQ(Shell("promtool check metrics <" + metrics, &lint), 0) << lint;
    }
    if (!linted) GTEST_SKIP() << "promtool is not installed (scripts/setup.sh tests)";
}

TEST(CliAccount, AMetricsFileThatCannotBeWrittenIsRefusedBeforeAnyFileIsTouched) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    const TCliResult r = RunCli({"--metrics", tree.Path("missing/nightly.prom"), job});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, "--metrics " + tree.Path("missing/nightly.prom"))) << r.err;
    // a.tmp still existing shows that the metrics path was checked before anything was deleted.
    EXPECT_TRUE(tree.Exists("nightly/a.tmp"));
}

// A file that passes the check before the run but cannot be replaced after it (a kernel file that
// refuses writes) fails the run, and the message is the command line's own: the file and the cause.
TEST(CliAccount, AMetricsFileThatCannotBeReplacedAfterTheRunFailsItAndSaysWhy) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    // -n keeps the tree untouched, so only the metrics step can fail; exit status 3 is the one for
    // that failure.
    const TCliResult r = RunCli({"-n", "--metrics", "/proc/version", job});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(Contains(r.err, "purgell: cannot write the metrics file /proc/version: ")) << r.err;
    EXPECT_FALSE(Contains(r.err, "Cannot")) << "every message of the command line starts in lower case: " << r.err;
}

TEST(CliAccount, ASecondRunOfAJobFileExitsAtOnceOrWaitsAndOtherJobsRun) {
    TTempTree tree;
    const std::string job = MakeJob(tree);
    const std::string other = MakeJob(tree, "weekly");
    // The run in progress: this process holds the job's lock, as a run does.
    std::optional<TRunLock> held(std::in_place);
    ASSERT_EQ(held->Take(job, false, nullptr), TRunLock::TResult::Held) << held->Reason();

    // The lock is held by this process, so the second run must give up at once with status 2.
    const TCliResult busy = RunCli({job});
    EXPECT_EQ(busy.exitCode, 2) << busy.err;
    EXPECT_TRUE(Contains(busy.err, "a run of " + job + " is in progress")) << busy.err;
    EXPECT_TRUE(tree.Exists("nightly/a.tmp")) << "the second run touched nothing";

    // weekly has its own lock, so its run goes ahead, and its read-only file gives status 1.
    const TCliResult beside = RunCli({other});
    EXPECT_EQ(beside.exitCode, 1) << "another job is not held up: " << beside.err;
    EXPECT_FALSE(tree.Exists("weekly/a.tmp"));

    // --wait: the run says that it waits, and runs once the lock is free.
    int err[2];
    // A pipe takes the child's stderr so that the test can read the waiting message while the
    // child is still blocked.
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // The binary is run directly because RunCli hands back only a finished run, and this child
        // must be watched while it waits.
        execl(PURGELL_CLI, PURGELL_CLI, "--wait", job.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the write end, so that the reads below see end of file once
    // the child exits.
    close(err[1]);
    std::string said;
    char buffer[512];
    // Reads only up to the first line break, so the message is checked while the lock is still
    // held.
    for (ssize_t n; !Contains(said, "\n") && (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    EXPECT_TRUE(Contains(said, "purgell: waiting for the run of " + job + " in progress to end")) << said;
    EXPECT_TRUE(tree.Exists("nightly/a.tmp")) << "nothing is touched while it waits";
    // Releasing the lock lets the waiting child run. The rest of stderr is drained to end of file
    // before waitpid.
    held.reset();
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 1 because the job's read-only file is refused once the child runs.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_FALSE(tree.Exists("nightly/a.tmp")) << said;
}

TEST(CliAccount, WaitIsForAJobFile) {
    TTempTree tree;
    tree.File("work/a.tmp");
    const TCliResult r = RunCli({"--wait", "-m", "*.tmp", tree.Path("work")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Contains(r.err, "--wait waits for another run of the same job file")) << r.err;
    EXPECT_TRUE(tree.Exists("work/a.tmp"));
}

TEST(CliAccount, ForceDeletesReadOnlyFilesAndAJobFileKeepsIt) {
    struct TCase {
        const char* What;
        bool Force;
        int ExitCode;
        bool LockedLeft;
    };
    // Without --force the read-only file is refused (status 1, a NOT DELETED line); with it, the
    // file is deleted and the status is 0.
    for (const TCase& c : {TCase{"without --force", false, 1, true}, TCase{"with --force", true, 0, false}}) {
        SCOPED_TRACE(c.What);
        TTempTree tree;
        MakeJob(tree);
        std::vector<std::string> args{"-r", "-m", "*.tmp", tree.Path("nightly")};
        if (c.Force) args.push_back("--force");
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.ExitCode) << r.err;
        EXPECT_EQ(tree.Exists("nightly/locked.tmp"), c.LockedLeft);
        EXPECT_EQ(Contains(r.out, "NOT DELETED: " + tree.Path("nightly/locked.tmp") + "\n"), c.LockedLeft) << r.out;
        EXPECT_FALSE(tree.Exists("nightly/a.tmp"));
    }

    TTempTree tree;
    MakeJob(tree);
    const std::string job = tree.Path("forced.job");
    const TCliResult saved = RunCli({"-r", "-m", "*.tmp", tree.Path("nightly"), "--force", "--save", job});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // --force is saved as DeleteReadOnly=1 in its own section.
    EXPECT_TRUE(Contains(ReadWholeFile(job), "\r\n[Purgell Settings]\r\nDeleteReadOnly=1\r\n")) << ReadWholeFile(job);
    const TCliResult beside = RunCli({"--force", job});
    // --force beside a job file is refused with status 2 and touches nothing, since the file
    // itself holds that setting.
    EXPECT_EQ(beside.exitCode, 2) << "--force describes a job; a job file says it itself";
    EXPECT_TRUE(tree.Exists("nightly/locked.tmp"));
    const TCliResult run = RunCli({job});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(tree.Exists("nightly/locked.tmp")) << "the saved job deletes the read-only file too";
}
