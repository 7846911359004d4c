// The command line's retention options, run as the built binary: each option, its refusals, a
// saved job that keeps them, and the help.
#include "CliRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace {

using cli::RunCli;
using cli::ExpectEachRefused;
using cli::TCliResult;
using Lines = std::vector<std::string>;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Seconds in a day; SetUp and the --older-than cases count ages in whole days of this.
const std::time_t Day = 86400;

// Five backups a day apart, 1 the oldest, each 8000 bytes.
class CliRetention : public ::testing::Test {
protected:
    // Backup i gets a modification time of 10 - i days ago, so 1.tar is 9 days old and 5.tar is 5
    // days old. Their change times are still now, which the ctime case relies on.
    void SetUp() override {
        const std::time_t now = std::time(nullptr);
        for (int i = 1; i <= 5; ++i)
            tree.FileAt("b/" + std::to_string(i) + ".tar", now - (10 - i) * Day, std::string(8000, 'x'));
        dir = tree.Path("b");
    }

    // Strips the folder prefix and sorts the output, so cases can compare plain names whatever
    // order the run writes them in.
    Lines Relative(const TCliResult& R) const {
        Lines lines = R.Lines();
        for (std::string& line : lines)
            if (line.rfind(dir + "/", 0) == 0) line.erase(0, dir.size() + 1);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Measures space on disk, not length: st_blocks counts 512-byte units, so an 8000-byte file
    // may take 8192. Returns -1 when lstat fails.
    int64_t Usage(const std::string& Name) const {
        struct stat st;
        return lstat((dir + "/" + Name).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
    }

    TTempTree tree;
    std::string dir;
};

TEST_F(CliRetention, EachOption) {
    // The --max-total budget is built from the measured usage of the two newest backups, so only
    // 4.tar and 5.tar fit and 1 to 3 are listed.
    const std::string twoNewest = std::to_string(Usage("4.tar") + Usage("5.tar")) + "b";
    const struct {
        std::vector<std::string> Args;
        Lines Expected;
    } cases[] = {
        {{"--keep-newest", "3"}, {"1.tar", "2.tar"}},
        {{"--keep-newest=1", "--older-than", "8d"}, {"1.tar", "2.tar"}},
        {{"--max-total", twoNewest}, {"1.tar", "2.tar", "3.tar"}},
        {{"--max-total", "0b", "--keep-newest", "4"}, {"1.tar"}},
        {{"--min-free", "0%"}, {}},
        {{"--min-free", "1b"}, {}},
        {{"--age-by", "ctime", "--older-than", "1d"}, {}},
        {{"--age-by=mtime", "--older-than", "6d12h"}, {"1.tar", "2.tar", "3.tar"}},
    };
    for (const auto& c : cases) {
        // -n runs a preview, so every case starts from the same five files. Each case's expected
        // list is the files the preview would delete.
        std::vector<std::string> args = {"-n", "-m", "*.tar"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back(dir);
        const TCliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << c.Args.front() << ": " << r.err;
        EXPECT_EQ(Relative(r), c.Expected) << c.Args.front() << " " << c.Args.back();
    }
    // After all eight previews the tree still lists the same entries, so no case deleted anything.
    EXPECT_EQ(tree.List().size(), 6u) << "a preview deletes nothing";
}

TEST_F(CliRetention, RefusalsNameTheOptionAndTouchNothing) {
    const std::string job = tree.Path("plain.job");
    // Saves a plain job first, so the last two cases can pass retention options together with a
    // job file.
    ASSERT_EQ(RunCli({"-m", "*.tar", dir, "--save", job}).exitCode, 0);
    // Snapshot of the tree: every refusal must leave it unchanged, including not writing the job
    // file again.
    const Lines before = tree.List();
    ExpectEachRefused({
        {{"--keep-newest", "0", "-m", "*", dir}, "--keep-newest: the count \"0\" is not a whole number from 1"},
        {{"--keep-newest", "-2", "-m", "*", dir}, "--keep-newest: the count \"-2\""},
        {{"--keep-newest", "7x", "-m", "*", dir}, "--keep-newest: the count \"7x\""},
        {{"--max-total", "100", "-m", "*", dir}, "--max-total: the size \"100\" has a number without a unit"},
        {{"--min-free", "101%", "-m", "*", dir}, "--min-free: the percentage \"101%\" is not a whole number from 0% to 100%"},
        {{"--min-free", "ten%", "-m", "*", dir}, "--min-free: the percentage \"ten%\""},
        {{"--min-free", "5", "-m", "*", dir}, "--min-free: the size \"5\""},
        {{"--age-by", "btime", "-m", "*", dir}, "--age-by: 'btime' is none of mtime, atime, ctime and newest"},
        {{"--keep-newest", "2", job}, "describe a new job"},
        {{"--age-by", "atime", job}, "describe a new job"},
    });
    EXPECT_EQ(tree.List(), before);
}

TEST_F(CliRetention, ASavedJobKeepsTheRulesAndRunsThem) {
    const std::string job = tree.Path("rotate.job");
    const TCliResult save = RunCli({"-m", "*.tar", "--keep-newest", "2", "--max-total", "1mi", "--min-free", "10%",
                                    "--age-by", "atime", dir, "--save", job});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    // The settings section must appear with CRLF line ends and its keys in this order.
    EXPECT_TRUE(Contains(ReadWholeFile(job), "\r\n[Purgell Settings]\r\nKeepNewest=2\r\nMaxTotal=1mi\r\n"
                                             "MinFree=10%\r\nAgeBy=atime\r\n"))
        << ReadWholeFile(job);
    const std::string rotation = tree.Path("rotation.job");
    // A second job holds only --keep-newest 2. Running it without -n really deletes, so 1.tar to
    // 3.tar are named and gone while 4.tar and 5.tar stay.
    const TCliResult rotate = RunCli({"-m", "*.tar", "--keep-newest", "2", dir, "--save", rotation});
    ASSERT_EQ(rotate.exitCode, 0) << rotate.err;
    const TCliResult run = RunCli({rotation});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Relative(run), (Lines{"1.tar", "2.tar", "3.tar"}));
    EXPECT_TRUE(tree.Exists("b/4.tar") && tree.Exists("b/5.tar"));
}

TEST_F(CliRetention, OlderPrefixesKeepTheirMeaning) {
    // --ma and --m are given as abbreviations of --mask even though --max-total and --min-free now
    // also begin with "--m".
    const TCliResult r = RunCli({"-n", "--ma", "*.tar", "--m", "1.*", dir});
    EXPECT_EQ(r.exitCode, 0) << r.err << ": --ma and --m still name --mask";
    EXPECT_EQ(Relative(r).size(), 6u);
}

TEST_F(CliRetention, HelpShowsEveryOption) {
    const TCliResult help = RunCli({"--help"});
    // Each entry is the option together with the argument form the help is expected to show.
    for (const char* option : {"--keep-newest N", "--max-total SIZE", "--min-free SIZE|N%", "--age-by TIME"})
        EXPECT_TRUE(Contains(help.out, option)) << "--help should show " << option;
}

}  // namespace
