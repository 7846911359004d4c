// Undo and purge of the command line's trash runs: every file back whole, a second undo the run
// before, the runs of one job file, the refusals that never touch another file, a killed run's
// record, and a purge that takes only Purgell's own old entries (made old with faketime).
#include "CliRun.h"
#include "RunLock.h"
#include "ScopedEnv.h"
#include "TempTree.h"
#include "TrashClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using trashtest::Names;

// Takes a copy and sorts it, for comparing lines whose order the command line does not fix.
std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// Points both XDG homes into the tree. The data home holds the trash. The state home's purgell
// folder holds the lock and the records of trash runs, as the tests below check.
class CliUndo : public ::testing::Test {
protected:
    cli::TCliResult Run(const std::vector<std::string>& Args) { return cli::RunCli(Args, "", tree.Root()); }
    std::string Files() const { return dataHome + "/Trash/files"; }
    std::string Info() const { return dataHome + "/Trash/info"; }
    // Runs a trash-cli program from /usr/bin with the same data home, so it sees and changes the
    // same trash as the command line.
    trashtest::TRun Client(const std::string& Program, const std::vector<std::string>& Args) {
        return trashtest::Run("/usr/bin/" + Program, Args, dataHome, tree.Root());
    }
    // Why the purge's tests, which age trash entries with faketime, cannot run here; null when they
    // can. faketime preloads a library of its own, and the sanitizers' runtime refuses to start a
    // program in which it is not the first library loaded.
    static const char* WhyNoFaketime() {
#ifdef __SANITIZE_ADDRESS__
        // Under the address sanitizer this return comes first, so the purge tests are skipped even
        // when both programs are installed.
        return "faketime's preloaded library cannot run before the sanitizers' runtime";
#endif
        // Both programs are needed: the purge tests age Purgell's own entries and also an entry
        // made by trash-put.
        if (access("/usr/bin/faketime", X_OK) != 0 || access("/usr/bin/trash-put", X_OK) != 0)
            return "faketime or trash-cli is not installed (scripts/setup.sh tests)";
        return nullptr;
    }
    // Command (a program and its arguments) run as if ten days ago; its exit status.
    int TenDaysAgo(const std::vector<std::string>& Command) {
        // faketime's -f with "-10d" runs the command with its clock set ten days back, so the
        // entries it makes carry old deletion times.
        std::vector<std::string> args{"-f", "-10d"};
        args.insert(args.end(), Command.begin(), Command.end());
        return trashtest::Run("/usr/bin/faketime", args, dataHome, tree.Root()).Exit;
    }

    // Member order matters here too: tree is built first, then the two paths, then the environment
    // settings that read them.
    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    const std::string stateHome = tree.Path("state");
    const TScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome};  // the command line inherits both
    const TScopedEnv stateHomeEnv{"XDG_STATE_HOME", stateHome};
};

// Two trash runs are made, and each undo takes the latest run still on record: first c alone, then
// a and b together.
TEST_F(CliUndo, PutsEveryFileBackWholeWithItsModeAndTimesAndASecondUndoTheRunBefore) {
    // The string is built with an explicit length of 7, so it keeps the NUL byte. The restore must
    // copy the bytes past it, not stop there.
    const std::string a = tree.File("work/a.tmp", std::string("alpha\0\n", 7)), b = tree.File("work/sub/b.tmp", "beta");
    chmod(a.c_str(), 0640);
    // Sets b's access and modification times to one fixed second, which the undo must bring back.
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes(b.c_str(), old);
    // The first run trashes a and b, reaching b through -r. The second run trashes only c, so the
    // record holds two separate runs.
    ASSERT_EQ(Run({"--trash", "-r", "-m", "*.tmp", tree.Path("work")}).exitCode, 0);
    const std::string c = tree.File("work/c.tmp", "gamma");
    ASSERT_EQ(Run({"--trash", "-m", "*.tmp", tree.Path("work")}).exitCode, 0);
    ASSERT_EQ(Names(Files()).size(), 3u);

    // A preview of the undo names what the last run would restore and moves nothing.
    const cli::TCliResult preview = Run({"-n", "--undo"});
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_EQ(preview.out, c + "\n");
    EXPECT_EQ(preview.err, "purgell: 1 file would be restored, 0 not restored\n");
    EXPECT_FALSE(tree.Exists("work/c.tmp")) << "a preview restored a file";

    const cli::TCliResult last = Run({"--undo"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(last.out, c + "\n");
    EXPECT_EQ(last.err, "purgell: 1 file restored, 0 not restored\n");
    EXPECT_EQ(ReadWholeFile(c), "gamma");
    const cli::TCliResult before = Run({"--undo"});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    // The order of a and b in the output is not fixed, so both sides are sorted before comparing.
    EXPECT_EQ(Sorted(before.Lines()), (std::vector<std::string>{a, b}));
    EXPECT_EQ(ReadWholeFile(a), std::string("alpha\0\n", 7));
    EXPECT_EQ(ReadWholeFile(b), "beta");
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The 07777 mask keeps the permission and special bits and drops the file type bits, so 0640
    // must match exactly.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode was not kept";
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000) << "the time was not kept";
    // After both undos, the trash's files and info folders are empty, and the records of the
    // undone runs are gone.
    EXPECT_EQ(Names(Files()), std::vector<std::string>{});
    EXPECT_EQ(Names(Info()), std::vector<std::string>{});
    EXPECT_EQ(Names(stateHome + "/purgell"), std::vector<std::string>{"lock"})
        << "a record of nothing left was kept (the trash runs' lock stays)";
    // With no record left, an undo still exits 0 and only says so.
    const cli::TCliResult nothing = Run({"--undo"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.err, "purgell: no trash run to undo\n");
    if (!trashtest::ClientInstalled()) GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    EXPECT_EQ(trashtest::Listed(dataHome, tree.Root()), std::vector<std::string>{});
}

TEST_F(CliUndo, AnUndoOfAJobFileUndoesItsOwnLastRunOnly) {
    const std::string a = tree.File("work/a.tmp"), b = tree.File("work/b.tmp");
    // The job is saved with --trash, so running it trashes a.tmp. The later run, named by no job
    // file, trashes b.tmp.
    const std::string job = tree.Path("a.pjf");
    ASSERT_EQ(Run({"--trash", "-m", "a.tmp", tree.Path("work"), "--save", job}).exitCode, 0);
    ASSERT_EQ(Run({job}).exitCode, 0);
    ASSERT_EQ(Run({"--trash", "-m", "b.tmp", tree.Path("work")}).exitCode, 0);

    // The run of b is the later one, yet naming the job picks that job's own last run, which
    // trashed a.
    const cli::TCliResult undo = Run({"--undo", "a.pjf"});  // named another way than the run named it
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(undo.out, a + "\n");
    EXPECT_FALSE(tree.Exists("work/b.tmp")) << "the later run of no job file was undone";
    // That run's record went with the undo, so a second undo of the job finds nothing to undo.
    const cli::TCliResult again = Run({"--undo", job});
    EXPECT_EQ(again.err, "purgell: no trash run of " + job + " to undo\n");
    // The run of no job file is still there for an undo that names no job.
    EXPECT_EQ(Run({"--undo"}).out, b + "\n");
}

TEST_F(CliUndo, AnUndoOfAJobFileDuringARunOfItExits2AndTouchesNothing) {
    const std::string a = tree.File("work/a.tmp");
    const std::string job = tree.Path("a.pjf");
    ASSERT_EQ(Run({"--trash", "-m", "a.tmp", tree.Path("work"), "--save", job}).exitCode, 0);
    ASSERT_EQ(Run({job}).exitCode, 0);
    // The run in progress: this process holds the job's lock, as a run does.
    std::optional<TRunLock> held(std::in_place);
    ASSERT_EQ(held->Take(job, false, nullptr), TRunLock::TResult::Held) << held->Reason();
    // A real undo and a preview are refused alike, each with exit 2 and no output.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--undo", job}, {"-n", "--undo", job}}) {
        const cli::TCliResult busy = Run(args);
        EXPECT_EQ(busy.exitCode, 2) << busy.err;
        EXPECT_EQ(busy.err, "purgell: a run of " + job + " is in progress; undo it once that run has ended\n");
        EXPECT_EQ(busy.out, "");
    }
    EXPECT_EQ(Names(Files()), std::vector<std::string>{"a.tmp"}) << "the undo touched the trash during the run";
    // The undo that names no job waits for no job's lock. It still previews a, because the job's
    // run is the latest run.
    const cli::TCliResult beside = Run({"-n", "--undo"});
    EXPECT_EQ(beside.out, a + "\n") << "an undo of no job file waits for no lock: " << beside.err;
    // Once the lock is released, the job's undo goes ahead.
    held.reset();
    const cli::TCliResult undo = Run({"--undo", job});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(undo.out, a + "\n");
}

TEST_F(CliUndo, AFileWhosePathIsTakenOrWhoseEntryIsNoLongerItsOwnIsNotRestored) {
    // The trash has to be changed from outside with trash-put, trash-rm and the helpers built on
    // trash-cli.
    if (!trashtest::ClientInstalled() || access("/usr/bin/trash-put", X_OK) != 0 || access("/usr/bin/trash-rm", X_OK) != 0)
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup.sh tests)";
    // All four files are trashed in one run. Three are then spoiled in different ways, and kept is
    // left alone as the control.
    const std::string taken = tree.File("work/taken.tmp", "old"), emptied = tree.File("work/emptied.tmp", "e");
    const std::string reused = tree.File("work/reused.tmp", "mine"), kept = tree.File("work/kept.tmp", "k");
    ASSERT_EQ(Run({"--trash", "-m", "*.tmp", tree.Path("work")}).exitCode, 0);
    // A new file now sits at taken's original path.
    tree.File("work/taken.tmp", "new");
    // trash-rm removes emptied's entry from the trash.
    Client("trash-rm", {"emptied.tmp"});
    // reused is put back by another tool. A different file is then trashed under the same name, so
    // the entry called reused.tmp no longer holds the file the record describes.
    trashtest::RestoreOnly(reused, dataHome, tree.Root());
    ASSERT_EQ(ReadWholeFile(reused), "mine");
    const std::string other = tree.File("elsewhere/reused.tmp", "another file");
    Client("trash-put", {other});
    ASSERT_FALSE(tree.Exists("elsewhere/reused.tmp"));
    std::remove(reused.c_str());  // its path is free: only the entry decides
    // Only three entries remain: emptied's is gone, and reused.tmp is now the other file's entry.
    ASSERT_EQ(Names(Files()), (std::vector<std::string>{"kept.tmp", "reused.tmp", "taken.tmp"}));

    const cli::TCliResult result = Run({"--undo"});
    // Three files are not restored, so the exit status is 1, yet kept still comes back.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Sorted(result.Lines()), Sorted({kept, "NOT RESTORED: " + taken, "NOT RESTORED: " + emptied,
                                              "NOT RESTORED: " + reused}));
    EXPECT_NE(result.err.find("cannot restore " + taken + ": its original path is taken"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("1 file restored, 3 not restored"), std::string::npos) << result.err;
    EXPECT_EQ(ReadWholeFile(taken), "new") << "the file now at the path was touched";
    EXPECT_EQ(ReadWholeFile(kept), "k");
    EXPECT_FALSE(tree.Exists("work/reused.tmp")) << "another program's file was restored";
    // Entries that were not restored stay where they were, and only kept's entry left the trash.
    EXPECT_EQ(Names(Files()), (std::vector<std::string>{"reused.tmp", "taken.tmp"})) << "an entry was moved";
    EXPECT_EQ(ReadWholeFile(Files() + "/reused.tmp"), "another file");
}

// The run writes its lines to a pipe nobody reads: it blocks once the pipe is full, long before its
// last file, and is killed wherever it is then.
TEST_F(CliUndo, ARunKilledMidwayIsRecordedExactlyAndUndone) {
    // Each path is more than 70 bytes (the 60-character name plus the folders, up to four digits
    // and ".tmp"). Over 4000 lines that is well above 280000 bytes, far more than a pipe holds.
    constexpr int Count = 4000;
    const std::string longName(60, 'n');
    for (int i = 0; i < Count; ++i) tree.File("work/" + longName + std::to_string(i) + ".tmp");
    const std::string work = tree.Path("work");
    int out;
    // StartPiped gives back the child's pid and sets out to the read end of its output pipe.
    const pid_t pid = cli::StartPiped({"--trash", "-m", "*.tmp", work}, out);
    pollfd first{out, POLLIN, 0};
    // Waits up to 60 seconds for the first line, so the run is known to have started trashing.
    ASSERT_EQ(poll(&first, 1, 60000), 1) << "the run wrote no line";
    // SIGKILL cannot be caught, so nothing in the run can tidy its record after this point: the
    // record must already be exact.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    const std::vector<std::string> inTrash = Names(Files());
    ASSERT_GT(inTrash.size(), 0u);
    // A count below 4000 proves the kill landed partway through the run.
    ASSERT_LT(inTrash.size(), static_cast<size_t>(Count)) << "the run ended before it was killed";
    std::vector<std::string> expected;
    // No two files share a name, so each entry's name is also its original name under work.
    for (const std::string& name : inTrash) expected.push_back(work + "/" + name);

    const cli::TCliResult preview = Run({"-n", "--undo"});
    // The preview must name exactly the files now in the trash: none of the untouched files, and
    // none left out.
    EXPECT_EQ(Sorted(preview.Lines()), Sorted(expected)) << "the record does not name exactly the entries made";
    const cli::TCliResult undo = Run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(Names(Files()), std::vector<std::string>{});
    // Every one of the 4000 files is back in work, whether it was moved or never touched.
    EXPECT_EQ(Names(work).size(), static_cast<size_t>(Count)) << "a file is neither back nor in place";
}

// The run blocks on a pipe nobody reads, with part of its files in the trash: an undo then (or a
// purge of every age) would take the record it is still writing.
TEST_F(CliUndo, AnUndoDuringATrashRunIsRefusedAndAPurgeLeavesItsRecordSoThatTheWholeRunUndoesAfter) {
    constexpr int Count = 4000;
    const std::string longName(60, 'n');
    // Same setup as the killed run, but here the run is kept alive and blocked on its pipe.
    for (int i = 0; i < Count; ++i) tree.File("work/" + longName + std::to_string(i) + ".tmp");
    const std::string work = tree.Path("work");
    int out;
    const pid_t pid = cli::StartPiped({"--trash", "-m", "*.tmp", work}, out);
    pollfd first{out, POLLIN, 0};
    ASSERT_EQ(poll(&first, 1, 60000), 1) << "the run wrote no line";

    // Both the undo and its preview are refused with exit 2 and no output while the run is still
    // going.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--undo"}, {"-n", "--undo"}}) {
        const cli::TCliResult busy = Run(args);
        EXPECT_EQ(busy.exitCode, 2) << busy.err;
        EXPECT_EQ(busy.out, "") << "an undo put files back during the run";
        EXPECT_EQ(busy.err, "purgell: nothing undone: a trash run is in progress; undo once it has ended\n");
    }
    // A 0s span would take every entry by age. The entries of the run still writing its record
    // must be left out.
    const cli::TCliResult purge = Run({"--purge-trash", "0s"});
    EXPECT_EQ(purge.exitCode, 0) << purge.err;
    EXPECT_EQ(purge.err, "purgell: 0 trash entries of all jobs older than 0s purged, 0 bytes freed\n")
        << "the purge took entries of the run still writing their record";

    // The run goes on to its end.
    char buffer[65536];
    // Draining the pipe unblocks the run. read returns 0 once the child has ended and its end of
    // the pipe is closed.
    while (read(out, buffer, sizeof buffer) > 0) {
    }
    close(out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Names(Files()).size(), static_cast<size_t>(Count));
    const cli::TCliResult undo = Run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    // One line per file shows the record covers the whole run, including the part made before the
    // purge.
    EXPECT_EQ(undo.Lines().size(), static_cast<size_t>(Count));
    EXPECT_EQ(Names(Files()), std::vector<std::string>{}) << "entries of the run were left out of its record";
    EXPECT_EQ(Names(work).size(), static_cast<size_t>(Count));
}

TEST_F(CliUndo, ARunUndoneInPartStaysUndoableAndASecondUndoPutsBackTheRest) {
    const std::string c = tree.File("work/c.tmp", "gamma");
    // The first run trashes c. The one-character mask ?.tmp then trashes a and b; c.tmp would
    // match too, but it is already in the trash.
    ASSERT_EQ(Run({"--trash", "-m", "c.tmp", tree.Path("work")}).exitCode, 0);
    const std::string a = tree.File("work/a.tmp", "alpha"), b = tree.File("work/b.tmp", "beta");
    ASSERT_EQ(Run({"--trash", "-m", "?.tmp", tree.Path("work")}).exitCode, 0);
    // A file at b's path means the undo can restore only a.
    tree.File("work/b.tmp", "in the way");

    const cli::TCliResult part = Run({"--undo"});
    EXPECT_EQ(part.exitCode, 1) << part.err;
    EXPECT_EQ(Sorted(part.Lines()), Sorted({a, "NOT RESTORED: " + b}));
    EXPECT_EQ(ReadWholeFile(b), "in the way");
    ASSERT_EQ(std::remove(b.c_str()), 0);  // the cause is gone
    // After the partial undo the run of a and b is still the latest run, so it comes before the
    // run of c.
    const cli::TCliResult rest = Run({"-n", "--undo"});
    EXPECT_EQ(rest.out, b + "\n") << "the run undone in part is not the one to undo";
    const cli::TCliResult again = Run({"--undo"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, b + "\n") << "the rest of the run undone in part did not come back";
    EXPECT_EQ(ReadWholeFile(b), "beta");
    // The second undo put back only the rest of the later run. c stays in the trash until the undo
    // after it.
    EXPECT_FALSE(tree.Exists("work/c.tmp")) << "the run before was undone in its place";
    EXPECT_EQ(Run({"--undo"}).out, c + "\n");
}

TEST_F(CliUndo, APurgeRemovesOnlyPurgellsOwnEntriesOlderThanTheSpan) {
    if (const char* why = WhyNoFaketime()) GTEST_SKIP() << why;
    // old.tmp is 1000 bytes, so a purge that takes only that entry frees exactly 1000 bytes.
    tree.File("work/old.tmp", std::string(1000, 'o'));
    tree.File("other/theirs.tmp", "theirs");
    // Both entries are made ten days back: Purgell's own entry and trash-put's entry.
    ASSERT_EQ(TenDaysAgo({PURGELL_CLI, "--trash", "-m", "*.tmp", tree.Path("work")}), 0);
    ASSERT_EQ(TenDaysAgo({"/usr/bin/trash-put", tree.Path("other/theirs.tmp")}), 0);
    tree.File("work/young.tmp", "young");
    ASSERT_EQ(Run({"--trash", "-m", "young.tmp", tree.Path("work")}).exitCode, 0);
    ASSERT_EQ(Names(Files()), (std::vector<std::string>{"old.tmp", "theirs.tmp", "young.tmp"}));

    // The span is given as 7d but printed as 1w, since seven days make one whole week.
    const cli::TCliResult purge = Run({"--purge-trash", "7d"});
    EXPECT_EQ(purge.exitCode, 0) << purge.err;
    // Only old.tmp goes. theirs.tmp is as old but is not Purgell's, and young.tmp is newer than
    // the span.
    EXPECT_EQ(purge.err, "purgell: 1 trash entry of all jobs older than 1w purged, 1000 bytes freed\n");
    EXPECT_EQ(Names(Files()), (std::vector<std::string>{"theirs.tmp", "young.tmp"}));
    EXPECT_EQ(Names(Info()), (std::vector<std::string>{"theirs.tmp.trashinfo", "young.tmp.trashinfo"}));
    EXPECT_EQ(Run({"--purge-trash", "7d"}).err, "purgell: 0 trash entries of all jobs older than 1w purged, 0 bytes freed\n");
    const cli::TCliResult undo = Run({"--undo"});
    // The young entry's record survives the purge, so an undo still puts young.tmp back.
    EXPECT_EQ(undo.out, tree.Path("work/young.tmp") + "\n") << "the young entry left its record";
}

TEST_F(CliUndo, AJobFilesPurgeSpanPurgesOnlyItsOwnOldEntriesAtTheEndOfEachRunThatChangesFiles) {
    if (const char* why = WhyNoFaketime()) GTEST_SKIP() << why;
    tree.File("work/old.tmp", std::string(1000, 'o'));
    const std::string job = tree.Path("job.pgl");
    // Giving --purge-trash with a run and --save stores the span in the job as PurgeTrashAfter=1w.
    const cli::TCliResult save = Run({"--trash", "--purge-trash", "7d", "-m", "*.tmp", tree.Path("work"), "--save", job});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ASSERT_NE(ReadWholeFile(job).find("\r\nPurgeTrashAfter=1w\r\n"), std::string::npos) << ReadWholeFile(job);
    // The job's first run, ten days back, trashes old.tmp. The run and trash-put below add old
    // entries that belong to other owners.
    ASSERT_EQ(TenDaysAgo({PURGELL_CLI, job}), 0);
    tree.File("work/else.tmp", "another job's");
    ASSERT_EQ(TenDaysAgo({PURGELL_CLI, "--trash", "-m", "else.tmp", tree.Path("work")}), 0);
    tree.File("other/theirs.tmp", "theirs");
    ASSERT_EQ(TenDaysAgo({"/usr/bin/trash-put", tree.Path("other/theirs.tmp")}), 0);
    tree.File("work/young.tmp", "young");

    // A preview of the job must not purge anything.
    const cli::TCliResult preview = Run({"-n", job});
    EXPECT_EQ(preview.err.find("purged"), std::string::npos) << "a preview purged: " << preview.err;
    const cli::TCliResult run = Run({job});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, tree.Path("work/young.tmp") + "\n");
    // The run's summary comes first, then the purge of this job alone, which finds only old.tmp's
    // 1000 bytes.
    EXPECT_EQ(run.err, "purgell: 1 file moved to the trash (" + dataHome + "/Trash), 0 not deleted\n"
                       "purgell: 1 trash entry of this job older than 1w purged, 1000 bytes freed\n");
    EXPECT_EQ(Names(Files()), (std::vector<std::string>{"else.tmp", "theirs.tmp", "young.tmp"}))
        << "another job's entry, or another program's, was purged";
    EXPECT_EQ(Names(Info()), (std::vector<std::string>{"else.tmp.trashinfo", "theirs.tmp.trashinfo", "young.tmp.trashinfo"}));
}

// A job's span is its own: a scratch job purging at once leaves the docs job's entry, and its undo;
// a job of options is its folders and masks; a record that names no job (written before records
// named a job of options) is no job's, and only a purge given alone takes it.
TEST_F(CliUndo, AJobsPurgeTakesOnlyItsOwnRunsEntriesAndAPurgeAloneEveryJobs) {
    const std::string docs = tree.Dir("docs"), scratch = tree.Dir("scratch");
    const std::string docsJob = tree.Path("docs.pgl"), scratchJob = tree.Path("scratch.pgl");
    // The docs job has no span. The scratch job purges its own entries at once, with a span of 0s.
    ASSERT_EQ(Run({"--trash", "-m", "d.tmp", docs, "--save", docsJob}).exitCode, 0);
    ASSERT_EQ(Run({"--trash", "--purge-trash", "0s", "-m", "s.tmp", scratch, "--save", scratchJob}).exitCode, 0);
    const std::string d = tree.File("docs/d.tmp", "docs");
    ASSERT_EQ(Run({docsJob}).exitCode, 0);
    tree.File("docs/o.tmp", "old form");
    // The run of options trashes o.tmp. Its record is the one rewritten below, so that it names no
    // job.
    ASSERT_EQ(Run({"--trash", "-m", "o.tmp", docs}).exitCode, 0);
    // That record as a record of a job of options was written before it named the job.
    std::vector<std::string> records = Names(stateHome + "/purgell");
    ASSERT_EQ(records.size(), 3u);  // the lock, and the two records in the order they were made
    const std::string oldForm = stateHome + "/purgell/" + records[2];
    std::string text = ReadWholeFile(oldForm);
    // Each erase runs from the newline before the line's key up to the next newline. So
    // "\nfolders\tX\nmasks\tY\n" keeps "\nmasks\tY\n" after the first pass.
    for (const char* line : {"\nfolders\t", "\nmasks\t"}) {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        text.erase(at, text.find('\n', at + 1) - at);
    }
    WriteWholeFile(oldForm, text);
    tree.File("docs/p.tmp", "options");
    ASSERT_EQ(Run({"--trash", "-m", "p.tmp", docs}).exitCode, 0);

    tree.File("scratch/s.tmp", "scratch");
    // The scratch job trashes s.tmp and at once purges its own 0s-old entries: only s.tmp, whose
    // content "scratch" is 7 bytes.
    const cli::TCliResult scratchRun = Run({scratchJob});
    EXPECT_EQ(scratchRun.exitCode, 0) << scratchRun.err;
    EXPECT_NE(scratchRun.err.find("purgell: 1 trash entry of this job older than 0s purged, 7 bytes freed\n"),
              std::string::npos) << scratchRun.err;
    EXPECT_EQ(Names(Files()), (std::vector<std::string>{"d.tmp", "o.tmp", "p.tmp"})) << "another job's entry went";

    tree.File("docs/p.tmp", "options again");
    // The folders and masks match the earlier p.tmp run, so both p.tmp entries count as this
    // job's. o.tmp's rewritten record names no job and stays.
    const cli::TCliResult options = Run({"--trash", "--purge-trash", "0s", "-m", "p.tmp", docs});
    EXPECT_NE(options.err.find("purgell: 2 trash entries of this job older than 0s purged"), std::string::npos)
        << "a job of options is its folders and masks: " << options.err;
    EXPECT_EQ(Names(Files()), (std::vector<std::string>{"d.tmp", "o.tmp"}));

    const cli::TCliResult undo = Run({"--undo", docsJob});
    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(undo.out, d + "\n") << "the docs job's undo was gone";
    const cli::TCliResult all = Run({"--purge-trash", "0s"});
    // The purge given alone takes the record that names no job: o.tmp, whose content "old form" is
    // 8 bytes.
    EXPECT_EQ(all.err, "purgell: 1 trash entry of all jobs older than 0s purged, 8 bytes freed\n");
    EXPECT_EQ(Names(Files()), std::vector<std::string>{});
}

// A record another hand wrote into the records' folder: its entry line names Entry in the home
// trash, the victim's identity, path and an info file beside it (so that the entry checks out if the
// name is followed out of files/).
class CliUndoRecords : public CliUndo {
protected:
    std::string Records() const { return stateHome + "/purgell"; }
    // Stats the victim to get the device and inode for the record, and writes an info file beside
    // it. It then plants one record with a single "+" entry line in a folder of mode 0700.
    std::string PlantRecord(const std::string& Entry, const std::string& Victim) {
        struct stat st;
        EXPECT_EQ(stat(Victim.c_str(), &st), 0);
        WriteWholeFile(Victim + ".trashinfo", "[Trash Info]\nPath=" + Victim + "\nDeletionDate=2026-01-01T00:00:00\n");
        mkdir(stateHome.c_str(), 0700);
        mkdir(Records().c_str(), 0700);
        const std::string record = Records() + "/trash-20260101T000000.000000000-1.record";
        WriteWholeFile(record, "Purgell trash record 1\njob\t\nstarted\t1\n+\t" + dataHome + "/Trash\t" + Entry + "\t" +
                                   tree.Path("restored") + "\t" + Victim + "\t2026-01-01T00:00:00\t" +
                                   std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino) + "\t1\n");
        // The record gets mode 0600, so the ownership and mode checks pass and only the entry name
        // is at fault.
        chmod(record.c_str(), 0600);
        return record;
    }
};

TEST_F(CliUndoRecords, AnEntryNameThatIsNotOnePlainNameIsNeverFollowedOutOfTheTrash) {
    tree.File("work/a.tmp");
    ASSERT_EQ(Run({"--trash", "-m", "a.tmp", tree.Path("work")}).exitCode, 0);  // the trash and its folders exist
    const std::string victim = tree.File("victim/v", "theirs");
    // files/../../../victim/v is the victim, and info/../../../victim/v.trashinfo its info file.
    for (const std::string& entry : std::vector<std::string>{"../../../victim/v", "..", ".", "sub/v", "v%00/../../../victim/v"}) {
        SCOPED_TRACE(entry);
        const std::string record = PlantRecord(entry, victim);
        // The purge refuses the planted record with exit 1 and leaves the victim untouched.
        const cli::TCliResult purge = Run({"--purge-trash", "1d"});
        EXPECT_EQ(ReadWholeFile(victim), "theirs") << "a purge removed a file outside the trash: " << purge.err;
        EXPECT_EQ(purge.exitCode, 1) << purge.err;
        EXPECT_NE(purge.err.find("ignoring the trash record " + record + ": it names an entry"), std::string::npos)
            << purge.err;
        // The undo skips the planted record but still undoes the true run of a.tmp, and reports
        // the ignored record with exit 1.
        const cli::TCliResult undo = Run({"--undo"});
        EXPECT_EQ(ReadWholeFile(victim), "theirs") << "an undo moved a file from outside the trash";
        EXPECT_FALSE(tree.Exists("restored"));
        EXPECT_EQ(undo.out, tree.Path("work/a.tmp") + "\n") << "the true record is not undone beside it";
        EXPECT_EQ(undo.exitCode, 1) << undo.err;
        // Trashes a.tmp again so the next pass has a true record beside the planted one.
        ASSERT_EQ(Run({"--trash", "-m", "a.tmp", tree.Path("work")}).exitCode, 0);
        std::remove(record.c_str());
    }
}

// Each way another user could have written the records or their folder: it is refused, nothing is
// restored or purged, and once it is mended the same record undoes.
TEST_F(CliUndoRecords, AFolderOrRecordAnotherUserOwnsOrMayWriteIsRefused) {
    struct TCase {
        const char* What;
        std::function<void(const std::string& Record)> Spoil;
        const char* Reason;
        bool Folder;  // the whole folder is refused (exit 2), not one record (exit 1)
    };
    const std::string records = Records(), state = stateHome;
    // Each case spoils the folder, the folder above it or the one record. Folder cases are refused
    // with exit 2, record cases with exit 1.
    const std::vector<TCase> cases = {
        {"folder of another user", [&](const std::string&) { ASSERT_EQ(chown(records.c_str(), 65534, -1), 0); },
         "it belongs to ", true},
        {"folder others may write", [&](const std::string&) { chmod(records.c_str(), 0703); }, "mode 0703", true},
        {"folder its group may write", [&](const std::string&) { chmod(records.c_str(), 0770); }, "mode 0770", true},
        {"folder above others may write", [&](const std::string&) { chmod(state.c_str(), 0777); },
         "its folder " , true},
        {"folder above of another user", [&](const std::string&) { ASSERT_EQ(chown(state.c_str(), 65534, -1), 0); },
         " belongs to ", true},
        {"record of another user", [](const std::string& R) { ASSERT_EQ(chown(R.c_str(), 65534, -1), 0); },
         "it belongs to ", false},
        {"record others may write", [](const std::string& R) { chmod(R.c_str(), 0606); }, "mode 0606", false},
        {"record that is a link", [&](const std::string& R) {
             const std::string moved = tree.Path("elsewhere.record");
             ASSERT_EQ(rename(R.c_str(), moved.c_str()), 0);
             ASSERT_EQ(symlink(moved.c_str(), R.c_str()), 0);
         }, "it is a link", false},
    };
    const std::string a = tree.File("work/a.tmp", "alpha");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each pass trashes a.tmp anew, since the previous pass ended by undoing it.
        ASSERT_EQ(Run({"--trash", "-m", "a.tmp", tree.Path("work")}).exitCode, 0);
        std::vector<std::string> names = Names(records);
        // Dropping the lock leaves exactly one name, the record of this pass's run.
        std::erase(names, "lock");
        ASSERT_EQ(names.size(), 1u);
        const std::string record = records + "/" + names[0];
        c.Spoil(record);
        // The undo, its preview and a purge are each refused the same way.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--undo"}, {"-n", "--undo"},
                                                     {"--purge-trash", "1d"}}) {
            const cli::TCliResult result = Run(args);
            EXPECT_EQ(result.exitCode, c.Folder ? 2 : 1) << args.back() << ": " << result.err;
            EXPECT_EQ(result.out, "") << args.back() << " used it";
            EXPECT_NE(result.err.find(c.Folder ? "refusing the folder of the records of trash runs " + records
                                               : "ignoring the trash record " + record),
                      std::string::npos) << result.err;
            EXPECT_NE(result.err.find(c.Reason), std::string::npos) << result.err;
        }
        EXPECT_EQ(Names(Files()), std::vector<std::string>{"a.tmp"}) << "its entry was touched";
        // With the folder refused, a trash run must also fail with exit 1 and leave b.tmp where it
        // is.
        if (c.Folder) {
            tree.File("work/b.tmp", "beta");
            const cli::TCliResult run = Run({"--trash", "-m", "b.tmp", tree.Path("work")});
            EXPECT_EQ(run.exitCode, 1) << "a trash run wrote its record there: " << run.err;
            EXPECT_EQ(ReadWholeFile(tree.Path("work/b.tmp")), "beta") << "a file moved without a record it may trust";
            std::remove(tree.Path("work/b.tmp").c_str());
        }
        // Mended, the record is this user's own again and undoes.
        chown(state.c_str(), 0, -1);
        chmod(state.c_str(), 0700);
        chown(records.c_str(), 0, -1);
        chmod(records.c_str(), 0700);
        struct stat st;
        // In the link case, the link is removed and the moved record is put back in its place.
        if (lstat(record.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::remove(record.c_str());
            rename(tree.Path("elsewhere.record").c_str(), record.c_str());
        }
        chown(record.c_str(), 0, -1);
        chmod(record.c_str(), 0600);
        const cli::TCliResult undo = Run({"--undo"});
        EXPECT_EQ(undo.exitCode, 0) << undo.err;
        EXPECT_EQ(ReadWholeFile(a), "alpha");
    }
}

TEST_F(CliUndo, OnlyAPreviewAndNullEndsGoWithAnUndoAndAPurgeGoesAloneOrWithARun) {
    const std::string dir = tree.Dir("work");
    // Each command pairs --undo or --purge-trash with an argument it may not go with, or gives a
    // span with no unit ("30").
    const std::vector<std::vector<std::string>> refused = {
        {"--undo", "-m", "*.tmp", dir}, {"--undo", "--trash"}, {"--undo", "-q"},
        {"--undo", "a.pjf", "b.pjf"},   {"--undo", "--check", "a.pjf"}, {"--undo", "--purge-trash", "1d"},
        {"--purge-trash", "1d", "-n"},   {"--purge-trash", "1d", "--trash"}, {"--purge-trash", "1d", "--check", "a.pjf"},
        {"--purge-trash", "30"}, {"--purge-trash", "1d", "--save", "a.pjf"}};
    for (const std::vector<std::string>& args : refused) {
        const cli::TCliResult result = Run(args);
        // Every pair is refused with exit 2. args[1] labels which pair failed.
        EXPECT_EQ(result.exitCode, 2) << args[1];
        // The message names whichever of the two options the command began with.
        EXPECT_NE(result.err.find(args[0] == "--undo" ? "--undo" : "--purge-trash"), std::string::npos) << result.err;
    }
    // -n and -0 are the only options allowed beside --undo.
    EXPECT_EQ(Run({"-n", "-0", "--undo"}).exitCode, 0);
}

}  // namespace
