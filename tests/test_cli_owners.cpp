// The command line on a file system many users share: owner filters and the report by owner
// (against find and du), the limits of a run, and the exemptions by path.
#include "CliRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;
using Lines = std::vector<std::string>;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Returns a sorted copy, so the order in which the program prints files and the order in which
// find reaches them do not matter when lists are compared.
Lines Sorted(Lines Value) {
    std::sort(Value.begin(), Value.end());
    return Value;
}

// The lines a shell command writes.
Lines Shell(const std::string& Command) {
    Lines lines;
    // When popen fails the result is empty, and callers that assert a non-empty result then fail.
    FILE* pipe = popen(Command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[4096];
    std::string text;
    // Reads in 4096-byte blocks until fread returns zero, at the end of the output or on a read
    // error.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // The command's exit status is not checked: a failing command yields whatever it wrote, often
    // nothing.
    pclose(pipe);
    // Splits on newlines and keeps only lines that end in one, so the text "a\nb" gives just "a".
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A scratch tree of three owners (root, nobody 65534 and the numbered 1000) and two groups.
class CliOwners : public ::testing::Test {
protected:
    // Each file gets Size bytes of 'x', then its owner and group by number. A failed chown is
    // reported and SetUp goes on. By owner, uid 1000 has c, d, f and i (four files), 65534 has b,
    // e and h (three), and root has a and g (two). By group, gid 1000 has c, e, f and g, 65534 has
    // b, d and h, and 0 has a and i. The tests below count on these numbers.
    void SetUp() override {
        const struct {
            const char* Path;
            uid_t Uid;
            gid_t Gid;
            size_t Size;
        } files[] = {
            {"s/a.dat", 0, 0, 10},           {"s/b.dat", 65534, 65534, 5000},  {"s/c.dat", 1000, 1000, 20000},
            {"s/p/d.dat", 1000, 65534, 300}, {"s/p/e.dat", 65534, 1000, 9000}, {"s/p/q/f.dat", 1000, 1000, 1},
            {"s/p/q/g.dat", 0, 1000, 70000}, {"s/r/h.dat", 65534, 65534, 1},    {"s/r/i.dat", 1000, 0, 4096},
        };
        for (const auto& f : files) {
            const std::string path = tree.File(f.Path, std::string(f.Size, 'x'));
            EXPECT_EQ(chown(path.c_str(), f.Uid, f.Gid), 0) << path;
        }
        // Every run and every find in these tests starts from this folder.
        root = tree.Path("s");
    }

    // Previews with -r and the mask *.dat, puts Options before the folder, which goes last, and
    // expects exit 0. It returns the sorted output lines, which the tests compare with find's
    // lines, one path per file.
    Lines Preview(std::vector<std::string> Options) const {
        std::vector<std::string> args{"-n", "-r", "-m", "*.dat"};
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back(root);
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Sorted(r.Lines());
    }

    TTempTree tree;
    std::string root;
};

// Each case pairs command-line options with the find predicates meant to select the same files.
// Repeated --user options add owners (find's -o), and --user with --group must both hold. Each
// --exclude-user removes one owner. For example, --user 1000 --group 1000 selects c.dat and f.dat.
// --group nogroup --exclude-user 1000 takes b, d and h and drops d, leaving b.dat and h.dat.
TEST_F(CliOwners, EachOwnerFilterSelectsWhatFindSelects) {
    const struct {
        std::vector<std::string> Options;
        std::string Find;
    } cases[] = {
        {{"--user", "nobody"}, "-user 65534"},
        {{"--user", "65534"}, "-user 65534"},
        {{"--user", "1000"}, "-user 1000"},
        {{"--user", "1000", "--user", "root"}, "\\( -user 1000 -o -user 0 \\)"},
        {{"--group", "1000"}, "-group 1000"},
        {{"--user", "1000", "--group", "1000"}, "-user 1000 -group 1000"},
        {{"--exclude-user", "root"}, "! -user 0"},
        {{"--exclude-user", "0", "--exclude-user", "65534"}, "! -user 0 ! -user 65534"},
        {{"--group", "nogroup", "--exclude-user", "1000"}, "-group 65534 ! -user 1000"},
    };
    for (const auto& c : cases) {
        // Find prints each path as it reaches it from the folder, so the preview must print the
        // same path text for each file.
        const Lines expected = Sorted(Shell("find " + root + " -type f -name '*.dat' " + c.Find));
        // A case that selects nothing, or a find that failed, would give an empty list equal to an
        // empty preview; asserting a non-empty list stops such a case from passing.
        ASSERT_FALSE(expected.empty()) << c.Find;
        EXPECT_EQ(Preview(c.Options), expected) << "find " << c.Find;
    }
}

TEST_F(CliOwners, AnOwnerFilterDeletesOnlyThatOwnersFiles) {
    // This is taken before the run: the five files not owned by 1000 (a, b, e, g and h), which
    // must be exactly what remains.
    const Lines kept = Sorted(Shell("find " + root + " -type f ! -user 1000"));
    // The mask * takes every file, so only the owner filter limits the delete.
    const TCliResult r = RunCli({"-r", "-m", "*", "--user", "1000", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // There is one output line for each of the four files that 1000 owns.
    EXPECT_EQ(r.Lines().size(), 4u);
    EXPECT_EQ(Sorted(Shell("find " + root + " -type f")), kept);
}

TEST_F(CliOwners, UnknownOwnersAreRefusedBeforeAnythingIsTouched) {
    // Each name or number must resolve to a known user or group. A negative number, and
    // 4294967295, the largest 32-bit value, are refused like unknown names.
    cli::ExpectEachRefused({
        {{"-r", "-m", "*", "--user", "no-such-user-here", root}, "--user: no user is named 'no-such-user-here'"},
        {{"-r", "-m", "*", "--exclude-user", "nobody2x", root}, "--exclude-user: no user is named 'nobody2x'"},
        {{"-r", "-m", "*", "--group", "-5", root}, "--group: no group is named '-5'"},
        {{"-r", "-m", "*", "--user", "4294967295", root}, "no user is named '4294967295'"},
    });
    // All nine files remain, so each refusal came before any delete.
    EXPECT_EQ(Shell("find " + root + " -type f").size(), 9u);
}

// Each owner's line and JSON object say what find and du say of that owner's files.
TEST_F(CliOwners, TheReportByOwnerMatchesDuPerOwner) {
    // Two masks that both match every file: each file counts once.
    const TCliResult r = RunCli({"-n", "-r", "-m", "*", "-m", "*.dat", "--by-owner", "--json", "-q", root});
    // With --json and -q, the owner objects are on standard output and the owner lines on standard
    // error.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // uid 1000 has a name on some machines and none on others: the report shows the name when there is one.
    const passwd* named = getpwuid(1000);
    // The map is keyed by the name the report should show, so for uid 1000 it holds either the
    // account name or the number as text.
    const std::map<std::string, uid_t> owners{{"root", 0}, {"nobody", 65534}, {named ? named->pw_name : "1000", 1000}};
    std::vector<std::pair<int64_t, std::string>> bySpace;
    for (const auto& [name, uid] : owners) {
        const std::string files = "find " + root + " -type f -user " + std::to_string(uid);
        // du -cB1 over the NUL-separated list prints a byte total of disk usage as its last line,
        // and tail and cut keep that number. The report's bytes_freed is thus compared with
        // allocated space, not file sizes, so the one-byte f.dat still counts a whole allocation
        // unit.
        const Lines du = Shell(files + " -print0 | du -cB1 --files0-from=- | tail -1 | cut -f1");
        ASSERT_EQ(du.size(), 1u);
        const int64_t bytes = std::stoll(du.front());
        // Find prints one line per file, so this is the owner's file count. The report must match
        // it, counting each file once although both masks match every file.
        const size_t count = Shell(files).size();
        bySpace.emplace_back(bytes, name);
        // The object must match in full, including the key order user, uid, files, bytes_freed.
        const std::string object = "{\"user\":\"" + name + "\",\"uid\":" + std::to_string(uid) +
                                   ",\"files\":" + std::to_string(count) + ",\"bytes_freed\":" + std::to_string(bytes) + "}";
        EXPECT_TRUE(Contains(r.out, object)) << r.out << "\nshould hold " << object;
        // A preview's line says "would free"; the delete test below expects "freed" instead.
        EXPECT_TRUE(Contains(r.err, "purgell: " + name + ": " + std::to_string(count) + " files, would free "))
            << r.err;
    }
    // Largest first, in the lines as in the array.
    std::sort(bySpace.rbegin(), bySpace.rend());
    size_t last = 0;
    for (const auto& [bytes, name] : bySpace) {
        // Each owner's line must start at or after the previous owner's, so standard error lists
        // owners from most bytes to fewest.
        const size_t at = r.err.find("purgell: " + name + ": ");
        EXPECT_GE(at, last) << name << " out of order in\n" << r.err;
        last = at;
    }
}

TEST_F(CliOwners, TheReportByOwnerOfADeleteCountsWhatWent) {
    // The owner filter keeps only nobody's three files (b, e and h), so the report has a nobody
    // line and no root line.
    const TCliResult r = RunCli({"-r", "-m", "*", "--by-owner", "--user", "65534", root});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "purgell: nobody: 3 files, ")) << r.err;
    // A real delete reports space freed rather than space it would free.
    EXPECT_TRUE(Contains(r.err, " freed")) << r.err;
    EXPECT_FALSE(Contains(r.err, "purgell: root: ")) << r.err;
}

// ---- Limits ------------------------------------------------------------------------------------

class CliLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // Twelve files of 100 bytes each: f0 to f5 in l and f6 to f11 in l/sub, so -r is needed to
        // reach half of them.
        for (int i = 0; i < 12; ++i) tree.File("l/" + std::string(i < 6 ? "" : "sub/") + "f" + std::to_string(i) + ".tmp",
                                               std::string(100, 'x'));
        root = tree.Path("l");
    }
    // Counts the files left under the folder, one find line each.
    size_t Left() const { return Shell("find " + root + " -type f").size(); }

    TTempTree tree;
    std::string root;
};

TEST_F(CliLimits, MaxCountActsOnExactlyThatManyFiles) {
    // Each preview lists exactly n files, including 11, one short of all twelve.
    for (const int n : {1, 5, 11}) {
        const TCliResult preview = RunCli({"-n", "-r", "-m", "*.tmp", "--max-count", std::to_string(n), root});
        EXPECT_EQ(preview.exitCode, 0) << preview.err;
        EXPECT_EQ(preview.Lines().size(), static_cast<size_t>(n));
    }
    // Deleting with a limit of 5 leaves 12 - 5 = 7 files and a note that the run stopped at its
    // limit.
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--max-count", "5", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Lines().size(), 5u);
    EXPECT_EQ(Left(), 7u);
    EXPECT_TRUE(Contains(r.err, "stopped at its limit of 5 files (--max-count)")) << r.err;
    // A limit not reached says nothing.
    const TCliResult rest = RunCli({"-r", "-m", "*.tmp", "--max-count", "7", root});
    EXPECT_EQ(rest.exitCode, 0);
    EXPECT_EQ(Left(), 0u);
    // The seven files left meet a limit of 7 exactly, and using up the limit is not reported as
    // stopping.
    EXPECT_FALSE(Contains(rest.err, "limit")) << rest.err;
}

TEST_F(CliLimits, MaxBytesStopsBeforeTheFileThatWouldPassIt) {
    // Each file is 100 bytes: three take 300 and a fourth would make 400, over 350. So the run
    // deletes three, leaves nine, and its summary says max-bytes stopped it.
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--max-bytes", "350b", "--json", "-q", root});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Left(), 9u);
    EXPECT_TRUE(Contains(r.out, "\"deleted\":3,")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"stopped\":true,\"limit\":\"max-bytes\"")) << r.out;
    EXPECT_TRUE(Contains(r.err, "(--max-bytes)")) << r.err;
}

// The rate paces the files; a loose lower bound only (a slow machine takes longer, never less).
TEST_F(CliLimits, MaxRatePacesTheRunAndActsOnEveryFile) {
    const auto start = std::chrono::steady_clock::now();
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--max-rate", "20", root});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Left(), 0u);
    // Twelve files at 20 a second leave eleven gaps of 1/20 s, 0.55 s in all; the bound asks for
    // only half of that, 0.275 s.
    EXPECT_GE(seconds, 0.5 * 11 / 20);
}

TEST_F(CliLimits, TheLimitsAreKeptInTheJobFile) {
    const std::string job = tree.Path("limits.job");
    // Each limit, owner and skip path given with --save must appear as its own key in the job
    // file, each line ending in CR LF.
    const TCliResult saved = RunCli({"-r", "-m", "*.tmp", "--max-count", "2", "--max-bytes", "1ki", "--max-rate", "50",
                                     "--user", "root", "--skip-path", "sub", root, "--save", job});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string text = ReadWholeFile(job);
    for (const char* line : {"MaxCount=2\r\n", "MaxBytes=1ki\r\n", "MaxRate=50\r\n", "User=root\r\n", "SkipPath=sub\r\n"})
        EXPECT_TRUE(Contains(text, line)) << text;
    // --check accepts the saved job.
    EXPECT_EQ(RunCli({"--check", job}).exitCode, 0);
    const TCliResult r = RunCli({job});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Running the job alone applies the saved limits: max-count 2 deletes two files, 12 - 2 = 10
    // remain, and the skip path keeps all six files of sub.
    EXPECT_EQ(r.Lines().size(), 2u);
    EXPECT_EQ(Left(), 10u);
    EXPECT_EQ(Shell("find " + root + "/sub -type f").size(), 6u);
}

TEST(CliJobFileOwners, AnUnknownOwnerInAJobFileIsAFindingAndRefusesTheRun) {
    TTempTree tree;
    tree.File("d/a.tmp");
    // A hand-written job file with sections [Directories], [FileNameMasks] and [Purgell Settings],
    // each line ending in CR LF, naming an owner that no user has.
    const std::string job = tree.File("bad.job", "[Directories]\r\n" + tree.Path("d") +
                                                     "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Purgell Settings]\r\n"
                                                     "User=no-such-user-here\r\n");
    const TCliResult check = RunCli({"--check", job});
    EXPECT_EQ(check.exitCode, 2);
    EXPECT_TRUE(Contains(check.err, "no user is named 'no-such-user-here'")) << check.err;
    const TCliResult run = RunCli({job});
    // The run refuses with the same status 2 as --check and deletes nothing.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(tree.Exists("d/a.tmp"));
}

// ---- Exemptions by path ------------------------------------------------------------------------

class CliSkipPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // Five files, one at the top, and under each project one file directly and one in its keep
        // folder.
        for (const char* f : {"s/a.tmp", "s/projA/b.tmp", "s/projA/keep/c.tmp", "s/projB/d.tmp", "s/projB/keep/e.tmp"})
            tree.File(f);
        root = tree.Path("s");
    }
    Lines Preview(std::vector<std::string> Options) const {
        std::vector<std::string> args{"-n", "-r", "-m", "*.tmp"};
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back(root);
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Lines lines;
        // Each line is cut to the part after the folder and its slash, so cases can list paths
        // relative to s; this takes each output line to start with the folder path.
        for (const std::string& line : r.Lines()) lines.push_back(line.substr(root.size() + 1));
        return Sorted(lines);
    }

    TTempTree tree;
    std::string root;
};

TEST_F(CliSkipPaths, ASkippedFolderIsNeverEntered) {
    // A skip path may be relative to the listed folder, untidy (./projB//keep/ is read as
    // projB/keep), or absolute below it. Skipping a folder skips everything below it, and several
    // skips add up. A skip path below the folder that does not exist is accepted and skips
    // nothing.
    const struct {
        std::vector<std::string> Options;
        Lines Expected;
    } cases[] = {
        {{"--skip-path", "projA"}, {"a.tmp", "projB/d.tmp", "projB/keep/e.tmp"}},
        {{"--skip-path", "projA/keep"}, {"a.tmp", "projA/b.tmp", "projB/d.tmp", "projB/keep/e.tmp"}},
        {{"--skip-path", "./projB//keep/"}, {"a.tmp", "projA/b.tmp", "projA/keep/c.tmp", "projB/d.tmp"}},
        {{"--skip-path", tree.Path("s/projB")}, {"a.tmp", "projA/b.tmp", "projA/keep/c.tmp"}},
        {{"--skip-path", "projA", "--skip-path", "projB/keep"}, {"a.tmp", "projB/d.tmp"}},
        {{"--skip-path", "no/such/folder"}, {"a.tmp", "projA/b.tmp", "projA/keep/c.tmp", "projB/d.tmp", "projB/keep/e.tmp"}},
    };
    // The failure message names the first skip path of the case.
    for (const auto& c : cases) EXPECT_EQ(Preview(c.Options), c.Expected) << c.Options[1];
}

// A skip path is followed through folders only: a link on its way names nothing, so that a link
// cannot make the run skip (or reach) a folder elsewhere.
TEST_F(CliSkipPaths, ALinkOnTheWayNamesNoFolder) {
    // toA is a link to projA. The expected list has no path through toA, so the run does not
    // descend the link either, and projA/keep is still listed.
    tree.Link("s/toA", "projA");
    EXPECT_EQ(Preview({"--skip-path", "toA/keep"}),
              (Lines{"a.tmp", "projA/b.tmp", "projA/keep/c.tmp", "projB/d.tmp", "projB/keep/e.tmp"}));
}

TEST_F(CliSkipPaths, ADeleteLeavesASkippedFolderWhole) {
    // The delete leaves projA whole but does enter projB/keep, which no skip names.
    const TCliResult r = RunCli({"-r", "-m", "*.tmp", "--skip-path", "projA", root});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(tree.Exists("s/projA/b.tmp"));
    EXPECT_TRUE(tree.Exists("s/projA/keep/c.tmp"));
    EXPECT_FALSE(tree.Exists("s/projB/keep/e.tmp"));
}

TEST_F(CliSkipPaths, SkipPathsBelowNoListedFolderAreRefused) {
    // A skip path must name a folder strictly below a listed folder. One elsewhere, one that
    // climbs out with .., the listed folder itself, and an empty one are each refused.
    cli::ExpectEachRefused({
        {{"-r", "-m", "*", "--skip-path", "/elsewhere/x", root}, "the skip path /elsewhere/x names no folder below"},
        {{"-r", "-m", "*", "--skip-path", "../s", root}, "names no folder below a listed folder"},
        {{"-r", "-m", "*", "--skip-path", root, root}, "names no folder below a listed folder"},
        {{"-r", "-m", "*", "--skip-path", "", root}, "a --skip-path cannot be empty"},
    });
    // Nothing was deleted by any refused run.
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
}

TEST_F(CliSkipPaths, AnExemptionFileGivesMasksAndPaths) {
    // In an exemption file, lines starting with # and blank lines are ignored; a line without / is
    // a mask and a line with / is a path. Here the mask d.* drops d.tmp and the path projB/keep
    // drops e.tmp.
    const std::string list = tree.File("exempt.txt", "# projects that asked\nprojA\nprojB/keep\n\n# and a mask\nd.*\n");
    // "projA" holds no "/": it is a mask, which matches no file; "projB/keep" is a path.
    EXPECT_EQ(Preview({"--exclude-from", list}), (Lines{"a.tmp", "projA/b.tmp", "projA/keep/c.tmp"}));
    // A file whose every line ends in CR LF is read too; its mask *.tmp exempts every file, so
    // nothing is listed.
    const std::string crLf = tree.File("crlf.txt", "projA/keep\r\n*.tmp\r\n");
    EXPECT_EQ(Preview({"--exclude-from", crLf}), Lines{});
}

TEST_F(CliSkipPaths, AnExemptionFileIsReadStrictly) {
    // Each file breaks one rule: a blank before a mask, line endings that switch from CR LF to LF
    // alone, or a path outside the listed folder.
    const std::string blanks = tree.File("blanks.txt", "projA/keep\n *.bak\n");
    const std::string mixed = tree.File("mixed.txt", "a/b\r\nc\n*.x\r\n");
    const std::string stray = tree.File("stray.txt", "/elsewhere/keep\n");
    // Given a job file instead of a folder, --exclude-from is refused as an option that describes
    // a new job.
    cli::ExpectEachRefused({
        {{"-r", "-m", "*", "--exclude-from", blanks, root}, "line 2: \" *.bak\" has blanks around it"},
        {{"-r", "-m", "*", "--exclude-from", mixed, root}, "line 2: the line ends with LF alone"},
        {{"-r", "-m", "*", "--exclude-from", tree.Path("none.txt"), root}, "cannot read --exclude-from"},
        {{"-r", "-m", "*", "--exclude-from", stray, root}, "the skip path /elsewhere/keep names no folder"},
        {{"--exclude-from", stray, tree.Path("x.job")}, "options that describe a new job"},
    });
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
}

// As a job file is: root reads no list that another user could have written.
TEST_F(CliSkipPaths, RootRefusesAnExemptionFileAnotherUserCouldWrite) {
    // The test needs root, both to give a file away with chown and because the rule it checks
    // applies to root.
    ASSERT_EQ(geteuid(), 0u) << "runs as root";
    const std::string owned = tree.File("owned.txt", "*.tmp\n");
    // One file is owned by uid 65534, the other is root's but writable by all (0666); each is
    // refused.
    ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
    const std::string open = tree.File("open.txt", "*.tmp\n");
    ASSERT_EQ(chmod(open.c_str(), 0666), 0);
    for (const std::string& file : {owned, open}) {
        const TCliResult r = RunCli({"-r", "-m", "*", "--exclude-from", file, root});
        EXPECT_EQ(r.exitCode, 2) << file;
        EXPECT_TRUE(Contains(r.err, "refusing to read --exclude-from " + file + " as root")) << r.err;
    }
    // Neither refused run deleted anything.
    EXPECT_TRUE(tree.Exists("s/a.tmp"));
}

}  // namespace
