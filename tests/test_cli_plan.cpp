// A plan now, its apply later: --plan writes what a preview lists, --apply acts on exactly the
// planned files that are still the files planned, through handles from their listed folders, and
// refuses a plan that another user could have written, that names a file outside its listed
// folders, of an unknown version, or younger than --not-before.
#include "CliRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;
using Lines = std::vector<std::string>;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

Lines Sorted(Lines Value) {
    std::sort(Value.begin(), Value.end());
    return Value;
}

// Reads the file line by line without the newlines; a missing file gives an empty list.
Lines FileLines(const std::string& Path) {
    Lines lines;
    std::ifstream in(Path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Truncates and rewrites the file with a newline after each line. The existing file keeps its
// owner and mode, so a rewritten plan still meets the ownership checks of --apply.
void WriteLines(const std::string& Path, const Lines& Value) {
    std::ofstream out(Path, std::ios::trunc);
    for (const std::string& line : Value) out << line << '\n';
}

// A scratch tree, and a folder of the caller's own for the plans.
class CliPlan : public ::testing::Test {
protected:
    // Seven four-byte files, six of them matching *.tmp across four folders (s, s/d, s/d/sub and
    // s/g); keep.txt matches no mask.
    void SetUp() override {
        for (const char* f : {"s/keep.txt", "s/a.tmp", "s/b.tmp", "s/d/c.tmp", "s/d/e.tmp", "s/d/sub/f.tmp", "s/g/h.tmp"})
            tree.File(f, "1234");
        tree.Dir("plans");
        // The plans folder is the caller's and closed to others (0700), so no other user could
        // write a plan into it.
        ASSERT_EQ(chmod(tree.Path("plans").c_str(), 0700), 0);
        root = tree.Path("s");
        plan = tree.Path("plans/p.jsonl");
    }
    // Writes a plan of every *.tmp file below the folder to plans/p.jsonl and expects exit 0; a
    // second call replaces the plan.
    TCliResult MakePlan() const {
        const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--plan", plan, root});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    }

    TTempTree tree;
    std::string root;
    std::string plan;
};

TEST_F(CliPlan, APlanIsAPreviewThatWritesEachFileWithItsIdentity) {
    const TCliResult r = MakePlan();
    // The plan run prints the six files as a preview does and deletes none.
    EXPECT_EQ(r.Lines().size(), 6u);
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
    struct stat st;
    ASSERT_EQ(stat(plan.c_str(), &st), 0);
    // The plan is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const Lines lines = FileLines(plan);
    ASSERT_EQ(lines.size(), 1u + 4u + 6u);  // the header, four folders, six files
    EXPECT_TRUE(Contains(lines[0], "{\"format\":\"purgell-plan\",\"version\":1,")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\"listed\":[{\"path\":\"" + root + "\"")) << lines[0];
    // The job as it would run: the plan's own preview is not part of it.
    EXPECT_TRUE(Contains(lines[0], "\"job\":{\"text\":\"")) << lines[0];
    EXPECT_FALSE(Contains(lines[0], "PreviewMode=1")) << lines[0];
    // Sorted by folder: each folder's line, then its files.
    Lines folders;
    // Each folder line's prefix up to its first comma holds its path; the four come in sorted
    // order, each before its files.
    for (const std::string& line : lines)
        if (line.rfind("{\"folder\":", 0) == 0) folders.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(folders, (Lines{"{\"folder\":\"" + root + "\"", "{\"folder\":\"" + root + "/d\"",
                              "{\"folder\":\"" + root + "/d/sub\"", "{\"folder\":\"" + root + "/g\""}));
    ASSERT_EQ(lstat(tree.Path("s/d/sub/f.tmp").c_str(), &st), 0);
    // A file's line records its identity from lstat: device and inode, size, usage as st_blocks
    // times 512, the three times in nanoseconds (seconds times 10^9 plus nanoseconds), owner and
    // group by number and name, and the rule that chose it. The whole line must match in this key
    // order, with root as owner.
    const std::string expected = "{\"path\":\"" + root + "/d/sub/f.tmp\",\"device\":" + std::to_string(st.st_dev) +
                                 ",\"inode\":" + std::to_string(st.st_ino) + ",\"size\":4,\"usage\":" +
                                 std::to_string(st.st_blocks * 512) + ",\"atime_ns\":" +
                                 std::to_string(st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec) +
                                 ",\"mtime_ns\":" + std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) +
                                 ",\"ctime_ns\":" + std::to_string(st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec) +
                                 ",\"uid\":0,\"user\":\"root\",\"gid\":0,\"group\":\"root\",\"rule\":\"mask *.tmp\"}";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << "no line\n" << expected;
}

TEST_F(CliPlan, AnApplyActsOnlyOnTheFilesStillAsPlanned) {
    MakePlan();
    tree.File("s/a.tmp", "12345");                              // changed
    ASSERT_EQ(unlink(tree.Path("s/b.tmp").c_str()), 0);         // gone
    // Replaced by another file of the same size and time: another inode.
    struct stat st;
    ASSERT_EQ(stat(tree.Path("s/d/c.tmp").c_str(), &st), 0);
    ASSERT_EQ(rename(tree.Path("s/d/c.tmp").c_str(), tree.Path("s/c.old").c_str()), 0);
    tree.File("s/d/c.tmp", "1234");
    // Restoring the old access and modification times leaves the new inode as the only difference
    // from the plan.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.Path("s/d/c.tmp").c_str(), times, 0), 0);
    // A folder swapped for a link to a copy elsewhere, with the same names.
    ASSERT_EQ(rename(tree.Path("s/g").c_str(), tree.Path("g.moved").c_str()), 0);
    tree.Link("s/g", tree.Path("g.moved"));
    tree.File("s/d/new.tmp");  // not planned

    // Only e.tmp and f.tmp are still as planned and go. a.tmp, c.tmp and h.tmp count as changed,
    // h.tmp because its folder is now a link; b.tmp counts as gone.
    const TCliResult r = RunCli({"--apply", plan, "--json", "-q"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Contains(r.out, "\"plan\":{\"went\":2,\"changed\":3,\"gone\":1}")) << r.out;
    EXPECT_FALSE(tree.Exists("s/d/e.tmp"));
    EXPECT_FALSE(tree.Exists("s/d/sub/f.tmp"));
    // Changed, unplanned and unselected files all remain, as does the copy the link points to.
    for (const char* kept : {"s/a.tmp", "s/d/c.tmp", "s/c.old", "g.moved/h.tmp", "s/d/new.tmp", "s/keep.txt"})
        EXPECT_TRUE(tree.Exists(kept)) << kept;

    // A fresh plan of the current state, which now includes d/new.tmp.
    MakePlan();
    // e2.tmp appears after the plan, and new.tmp, which the plan names, is removed.
    tree.File("s/d/e2.tmp");
    ASSERT_EQ(unlink(tree.Path("s/d/new.tmp").c_str()), 0);
    const TCliResult lines = RunCli({"--apply", plan});
    EXPECT_EQ(lines.exitCode, 1);
    // Without --json, a planned file not acted on gets a NOT DELETED line on standard output with
    // its reason.
    EXPECT_TRUE(Contains(lines.out, "NOT DELETED: " + root + "/d/new.tmp (gone since it was planned)\n")) << lines.out;
    EXPECT_TRUE(tree.Exists("s/d/e2.tmp"));
    EXPECT_TRUE(Contains(lines.err, "of the plan: ")) << lines.err;
}

TEST_F(CliPlan, AHandEditedPlanNamingAFileOutsideIsRefusedWhole) {
    MakePlan();
    // A file with the same four bytes as the planned ones, outside the listed folder, for the
    // edits to point at.
    tree.File("outside/x.tmp", "1234");
    struct stat st;
    ASSERT_EQ(stat(tree.Path("outside/x.tmp").c_str(), &st), 0);
    const Lines original = FileLines(plan);
    const std::string dir = tree.Path("outside");
    // Each edit changes the first line holding From, once, in a fresh copy of the plan, so edits
    // never build on each other.
    const struct {
        const char* Title;
        std::string From, To;
        std::string Message;
    } edits[] = {
        {"a file path outside its folder", root + "/d/e.tmp", dir + "/x.tmp", "lies outside its folder"},
        {"a name with ..", root + "/d/e.tmp", root + "/d/../../outside/x.tmp", "lies outside its folder"},
        {"a folder outside its listed folder", "{\"folder\":\"" + root + "/d\"", "{\"folder\":\"" + dir + "\"",
         "is not below its listed folder"},
        {"a way through ..", "\"way\":[{\"name\":\"g\"", "\"way\":[{\"name\":\"..\"", "no plain folder name"},
        {"an unknown version", "\"version\":1,", "\"version\":2,", "format version 2 is unknown"},
        {"a line that is no JSON", "\"size\":4,", "\"size\":4,,", "is not one JSON object"},
    };
    for (const auto& edit : edits) {
        Lines edited = original;
        bool replaced = false;
        for (std::string& line : edited)
            if (const size_t at = line.find(edit.From); at != std::string::npos && !replaced) {
                line.replace(at, edit.From.size(), edit.To);
                replaced = true;
            }
        // If From were no longer found, the case would run an unedited plan; the assertion stops
        // that.
        ASSERT_TRUE(replaced) << edit.Title;
        WriteLines(plan, edited);
        const TCliResult r = RunCli({"--apply", plan});
        // A refused plan exits 2, prints nothing on standard output, and deletes neither the
        // outside file nor s/a.tmp, which the plan names unedited.
        EXPECT_EQ(r.exitCode, 2) << edit.Title << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, edit.Message)) << edit.Title << ": " << r.err;
        EXPECT_EQ(r.out, "") << edit.Title;
        EXPECT_TRUE(tree.Exists("outside/x.tmp")) << edit.Title;
        EXPECT_TRUE(tree.Exists("s/a.tmp")) << edit.Title << ": nothing of a refused plan is touched";
    }
}

TEST_F(CliPlan, NotBeforeRefusesAPlanYoungerThanTheSpan) {
    MakePlan();
    // A plan made just now is younger than seven days; the message gives the span as 1w.
    const TCliResult young = RunCli({"--apply", plan, "--not-before", "7d"});
    EXPECT_EQ(young.exitCode, 2);
    EXPECT_TRUE(Contains(young.err, "less than 1w ago (--not-before); it may be applied from ")) << young.err;
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
    // A plan made long enough ago: its time, as the header has it, moved back 8 days.
    Lines lines = FileLines(plan);
    // The 13 characters of "created_ns": are skipped and stoll reads the digits after them. That
    // many characters are then replaced by the time moved back 8 × 86400 × 10^9 = 691200000000000
    // ns, eight days.
    const size_t at = lines[0].find("\"created_ns\":") + 13;
    const int64_t created = std::stoll(lines[0].substr(at));
    lines[0].replace(at, std::to_string(created).size(), std::to_string(created - 8LL * 86400 * 1000000000));
    WriteLines(plan, lines);
    // Eight days back passes a seven-day --not-before, so the plan applies and a.tmp goes.
    const TCliResult due = RunCli({"--apply", plan, "--not-before", "7d"});
    EXPECT_EQ(due.exitCode, 0) << due.err;
    EXPECT_FALSE(tree.Exists("s/a.tmp"));
    // --not-before needs --apply, and --apply takes no options that describe a job.
    cli::ExpectEachRefused({{{"-r", "-m", "*", "--not-before", "1d", root}, "give it with --apply"},
                            {{"--apply", plan, "-m", "*", root}, "--apply acts on the files of a plan alone"}});
}

TEST_F(CliPlan, APlanAnotherUserCouldHaveWrittenIsRefused) {
    // The test needs root to give the plan and its folder to uid 65534.
    ASSERT_EQ(geteuid(), 0u) << "runs as root";
    MakePlan();
    // Owned by another user, the plan is refused.
    ASSERT_EQ(chown(plan.c_str(), 65534, 65534), 0);
    const TCliResult owned = RunCli({"--apply", plan});
    EXPECT_EQ(owned.exitCode, 2);
    EXPECT_TRUE(Contains(owned.err, "another user could have written it")) << owned.err;
    ASSERT_EQ(chown(plan.c_str(), 0, 0), 0);
    // Root's own plan that its group can write (0620) is refused too.
    ASSERT_EQ(chmod(plan.c_str(), 0620), 0);
    EXPECT_EQ(RunCli({"--apply", plan}).exitCode, 2);
    ASSERT_EQ(chmod(plan.c_str(), 0600), 0);
    // Back at 0600, the plan is refused because its folder now belongs to another user.
    ASSERT_EQ(chown(tree.Path("plans").c_str(), 65534, 65534), 0);
    EXPECT_EQ(RunCli({"--apply", plan}).exitCode, 2) << "its folder is another user's";
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
    // Nor is a plan written into a folder another user owns.
    const TCliResult write = RunCli({"-r", "-m", "*.tmp", "--plan", tree.Path("plans/q.jsonl"), root});
    EXPECT_EQ(write.exitCode, 3);
    EXPECT_FALSE(tree.Exists("plans/q.jsonl"));
}

TEST_F(CliPlan, APlanOfANameThatIsNotUtf8AppliesToThatName) {
    // The name holds bytes that are not UTF-8; the plan keeps them in base64, and --apply deletes
    // that exact name.
    const std::string odd = std::string("s/odd\xff\xfe.tmp");
    tree.File(odd, "x");
    MakePlan();
    EXPECT_TRUE(Contains(ReadWholeFile(plan), "\"path_base64\":")) << ReadWholeFile(plan);
    const TCliResult r = RunCli({"--apply", plan});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(tree.Exists(odd));
}

TEST_F(CliPlan, APlanByOwnerGivesEachOwnerTheirPart) {
    // c.tmp and h.tmp go to uid 65534, so nobody owns one file in s/d and one in s/g, and root
    // keeps a.tmp, b.tmp, e.tmp and f.tmp.
    ASSERT_EQ(chown(tree.Path("s/d/c.tmp").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(tree.Path("s/g/h.tmp").c_str(), 65534, 65534), 0);
    const std::string dir = tree.Dir("owners");
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    // Writes one plan per owner into the folder and deletes nothing.
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--plan-by-owner", dir, root});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(tree.Exists("s/d/c.tmp"));
    struct stat st;
    // Each owner's plan belongs to that owner and is only readable by them (0400).
    ASSERT_EQ(stat((dir + "/nobody.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    ASSERT_EQ(stat((dir + "/root.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    const Lines nobody = FileLines(dir + "/nobody.jsonl");
    // nobody's plan holds the header, the two folders with its files (s/d and s/g) and its two
    // files. root's holds the header, three folders (s, s/d, s/d/sub) and four files.
    ASSERT_EQ(nobody.size(), 1u + 2u + 2u);
    // Every line after the header is a folder line or one of nobody's files.
    for (size_t k = 1; k < nobody.size(); ++k)
        EXPECT_TRUE(nobody[k].rfind("{\"folder\":", 0) == 0 || Contains(nobody[k], "\"user\":\"nobody\"")) << nobody[k];
    EXPECT_EQ(FileLines(dir + "/root.jsonl").size(), 1u + 3u + 4u);
    // The caller's own folder only.
    const std::string theirs = tree.Dir("theirs");
    // A folder that belongs to another user is refused with status 3, and no plan is written into
    // it.
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    const TCliResult refused = RunCli({"-r", "-m", "*.tmp", "--plan-by-owner", theirs, root});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(Contains(refused.err, "belongs to nobody")) << refused.err;
    EXPECT_FALSE(tree.Exists("theirs/root.jsonl"));
}

}  // namespace

namespace {

// The plan of a job file names it by its path and the SHA-256 of its bytes, as sha256sum has it.
TEST_F(CliPlan, APlanOfAJobFileNamesItByItsHash) {
    // The job is saved into the plans folder, which is the caller's.
    const std::string job = tree.Path("plans/nightly.job");
    ASSERT_EQ(RunCli({"-r", "-m", "*.tmp", root, "--save", job}).exitCode, 0);
    // A plan made from a saved job names the job file instead of the job's text.
    const TCliResult r = RunCli({"--plan", plan, job});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string sum;
    // sha256sum prints the 64 hex digits first; the zeroed 65-byte buffer ends the string after
    // them, and a short read leaves sum empty for the assertion to catch.
    if (FILE* pipe = popen(("sha256sum " + job).c_str(), "r")) {
        char buffer[65] = {};
        if (fread(buffer, 1, 64, pipe) == 64) sum = buffer;
        pclose(pipe);
    }
    ASSERT_EQ(sum.size(), 64u);
    const std::string header = FileLines(plan).front();
    EXPECT_TRUE(Contains(header, "\"job\":{\"file\":\"" + job + "\",\"sha256\":\"" + sum + "\"}")) << header;
    EXPECT_TRUE(tree.Exists("s/a.tmp")) << "a plan of a job file is a preview";
    // Applying the plan deletes the files the job selects.
    EXPECT_EQ(RunCli({"--apply", plan}).exitCode, 0);
    EXPECT_FALSE(tree.Exists("s/a.tmp"));
}

}  // namespace
