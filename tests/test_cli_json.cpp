// purgell --json: JSON Lines on standard output, an object for each entry the run handled and the
// summary last, every line read by jq; a name that is not UTF-8 keeps its exact bytes in base64.
#include "CliRun.h"
#include "ScopedEnv.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cli::RunCli;
using cli::TCliResult;

constexpr std::time_t Written = 1710050400;  // 2024-03-10 06:00:00 UTC, as the tests' TZ shows it
const std::string Mtime = "\"mtime\":\"2024-03-10T06:00:00+00:00\"";

bool JqInstalled() { return std::system("jq --version >/dev/null 2>&1") == 0; }

// The output of jq's Filter over the JSON Lines Text (each line one input); false when jq refuses one.
bool Jq(const std::string& Text, const std::string& Filter, std::string& Output) {
    const std::string in = cli::TempFile(), out = cli::TempFile();
    WriteWholeFile(in, Text);
    const int status = std::system(("jq -r '" + Filter + "' " + in + " >" + out + " 2>&1").c_str());
    Output = ReadWholeFile(out);
    unlink(in.c_str());
    unlink(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every line reads as one JSON object, and the last is the summary.
void ExpectJsonLines(const TCliResult& Run) {
    std::string types;
    ASSERT_TRUE(Jq(Run.out, "type", types)) << "jq cannot read the lines: " << types << "\n" << Run.out;
    const std::vector<std::string> lines = Run.Lines();
    std::string objects;
    for (size_t i = 0; i < lines.size(); ++i) objects += "object\n";
    EXPECT_EQ(types, objects) << "one object a line";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("{\"summary\":", 0), 0u) << "the summary comes last: " << lines.back();
}

std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

class CliJson : public ::testing::Test {
protected:
    void SetUp() override {
        if (!JqInstalled()) GTEST_SKIP() << "jq is not installed (scripts/setup.sh tests)";
        // The table's names: plain, read-only, a quote, a backslash, a line break and a control
        // byte, bytes that are not UTF-8, and a file in a subfolder the run empties.
        FTree.FileAt("w/plain.tmp", Written, "abc");
        FTree.FileAt("w/ro.tmp", Written, "12345");
        FTree.MakeReadOnly("w/ro.tmp");
        FTree.FileAt("w/q\"u\\o\nte\x01.tmp", Written, "z");
        FTree.FileAt("w/bad\xff\xfe.tmp", Written, "zz");
        FTree.FileAt("w/sub/s.tmp", Written, "ssss");
    }

    // The object the run gives an entry; Base64: its path is not UTF-8 (its base64 is checked apart).
    static std::string Entry(const std::string& PathText, const char* Action, int Size, bool Base64 = false,
                             const std::string& Reason = "") {
        return "{\"path\":\"" + PathText + "\"" + (Base64 ? ",\"path_base64\":\"PLACEHOLDER\"" : "") +
               ",\"action\":\"" + Action + "\",\"size\":" + std::to_string(Size) + "," + Mtime +
               (Reason.empty() ? "" : ",\"reason\":\"" + Reason + "\"") + "}";
    }
    // The table's objects for a run whose files get Action; the read-only file is refused unless
    // the run only lists.
    std::vector<std::string> Entries(const char* Action) {
        const std::string w = FTree.Path("w");
        const bool lists = std::string(Action) == "listed";
        return Sorted({Entry(w + "/plain.tmp", Action, 3),
                       lists ? Entry(w + "/ro.tmp", Action, 5) : Entry(w + "/ro.tmp", "refused", 5, false, "read-only file"),
                       Entry(w + "/q\\\"u\\\\o\\nte\\u0001.tmp", Action, 1),
                       Entry(w + "/bad\xef\xbf\xbd\xef\xbf\xbd.tmp", Action, 2, true), Entry(w + "/sub/s.tmp", Action, 4)});
    }
    // The entries' lines of a run (the summary left out), sorted, with the base64 of the path
    // that is not UTF-8 replaced by PLACEHOLDER (checked by decoding it).
    std::vector<std::string> EntryLines(const TCliResult& Run) {
        std::vector<std::string> lines = Run.Lines();
        lines.pop_back();
        std::vector<std::string> entries;
        for (std::string line : lines) {
            const size_t at = line.find("\"path_base64\":\"");
            if (at != std::string::npos) {
                const size_t from = at + 15, to = line.find('"', from);
                line.replace(from, to - from, "PLACEHOLDER");
            }
            if (line.find("\"removed-folder\"") == std::string::npos) entries.push_back(line);
        }
        return Sorted(entries);
    }
    void ExpectTheBase64DecodesToTheName(const TCliResult& Run) {
        std::string decoded;
        ASSERT_TRUE(Jq(Run.out, "select(.path_base64) | .path_base64", decoded)) << decoded;
        const std::string out = cli::TempFile();
        WriteWholeFile(out, decoded);
        std::string bytes;
        const std::string bin = cli::TempFile();
        ASSERT_EQ(std::system(("base64 -d " + out + " >" + bin).c_str()), 0);
        bytes = ReadWholeFile(bin);
        unlink(out.c_str());
        unlink(bin.c_str());
        EXPECT_EQ(bytes, FTree.Path("w/bad\xff\xfe.tmp")) << "path_base64 holds the name's exact bytes";
    }

    TTempTree FTree;
};

TEST_F(CliJson, EachEntryHasItsObjectAndTheSummaryComesLast) {
    const TCliResult preview = RunCli({"--json", "-n", "-r", "-m", "*.tmp", FTree.Path("w")});
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    ExpectJsonLines(preview);
    EXPECT_EQ(EntryLines(preview), Entries("listed")) << preview.out;
    ExpectTheBase64DecodesToTheName(preview);
    EXPECT_NE(preview.Lines().back().find("\"files\":{\"listed\":5,\"deleted\":0,\"trashed\":0,\"refused\":0,"
                                          "\"removed-folder\":0}"),
              std::string::npos)
        << preview.Lines().back();
    EXPECT_NE(preview.Lines().back().find("\"exit_status\":0}}"), std::string::npos);
    EXPECT_NE(preview.err.find("purgell: 5 files listed in preview"), std::string::npos) << "the summary stays on stderr";
    EXPECT_TRUE(FTree.Exists("w/plain.tmp"));

    const TCliResult run = RunCli({"--json", "-r", "--remove-empty-dirs", "-m", "*.tmp", FTree.Path("w")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ExpectJsonLines(run);
    EXPECT_EQ(EntryLines(run), Entries("deleted")) << run.out;
    const std::vector<std::string> lines = run.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "{\"path\":\"" + FTree.Path("w/sub") + "\",\"action\":\"removed-folder\",\"folder\":true}"),
              1)
        << run.out;
    const std::string summary = lines.back();
    for (const std::string part : {"{\"summary\":{\"job\":\"cli\",", "\"files\":{\"listed\":0,\"deleted\":4,\"trashed\":0,"
                                   "\"refused\":1,\"removed-folder\":1}",
                                   ",\"folders_not_read\":0,\"stopped\":false,\"exit_status\":1}}"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
    std::string freed;
    ASSERT_TRUE(Jq(lines.back(), ".summary.bytes_freed > 0", freed));
    EXPECT_EQ(freed, "true\n") << summary;
    EXPECT_FALSE(FTree.Exists("w/plain.tmp"));
    EXPECT_TRUE(FTree.Exists("w/ro.tmp"));
}

TEST_F(CliJson, ATrashRunSaysTrashed) {
    const TScopedEnv dataHome("XDG_DATA_HOME", FTree.Dir("data"));
    const TCliResult run = RunCli({"--json", "--trash", "-r", "-m", "*.tmp", FTree.Path("w")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ExpectJsonLines(run);
    EXPECT_EQ(EntryLines(run), Entries("trashed")) << run.out;
    EXPECT_NE(run.Lines().back().find("\"files\":{\"listed\":0,\"deleted\":0,\"trashed\":4,\"refused\":1,"),
              std::string::npos)
        << run.Lines().back();
}

TEST_F(CliJson, QuietGivesTheSummaryAloneAndASetUpErrorNoJson) {
    const TCliResult quiet = RunCli({"--json", "-q", "-r", "-m", "*.tmp", FTree.Path("w")});
    EXPECT_EQ(quiet.exitCode, 1) << quiet.err;
    ExpectJsonLines(quiet);
    EXPECT_EQ(quiet.Lines().size(), 1u) << quiet.out;
    EXPECT_FALSE(FTree.Exists("w/plain.tmp")) << "the same run, without its entries' objects";

    const TCliResult missing = RunCli({"--json", "-m", "*.tmp", FTree.Path("nowhere")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "") << "a run that does not start writes no JSON; its error is on standard error";
    EXPECT_NE(missing.err.find("no such directory"), std::string::npos) << missing.err;
}

// -v names each file a retention rule kept and the rule, on standard error, and --json gives it
// an object "kept"; without -v a kept file says nothing.
TEST(CliKept, VerboseNamesTheRuleThatKeptEachFile) {
    if (!JqInstalled()) GTEST_SKIP() << "jq is not installed (scripts/setup.sh tests)";
    TTempTree tree;
    for (int i = 1; i <= 4; ++i) tree.FileAt("d/f" + std::to_string(i) + ".bak", Written + i * 60);
    const std::string d = tree.Path("d");
    const TCliResult plain = RunCli({"-n", "--keep-newest", "2", "-m", "*.bak", d});
    EXPECT_EQ(plain.err.find("kept"), std::string::npos) << plain.err;
    const TCliResult verbose = RunCli({"-v", "-n", "--keep-newest", "2", "-m", "*.bak", d});
    EXPECT_EQ(verbose.Lines(), plain.Lines()) << "the same lines";
    for (const char* name : {"f3.bak", "f4.bak"})
        EXPECT_NE(verbose.err.find("purgell: kept " + d + "/" + name + ": one of the 2 newest in its folder (--keep-newest)\n"),
                  std::string::npos)
            << verbose.err;
    EXPECT_EQ(verbose.err.find("kept " + d + "/f2.bak"), std::string::npos) << verbose.err;

    const TCliResult json = RunCli({"--json", "-v", "-n", "--max-total", "1b", "-m", "*.bak", d});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    ExpectJsonLines(json);
    std::string kept;
    ASSERT_TRUE(Jq(json.out, "select(.action == \"kept\") | [.path, .rule] | join(\" \")", kept));
    EXPECT_EQ(kept, "") << "a total of one byte keeps nothing";
    const TCliResult all = RunCli({"--json", "-v", "-n", "--max-total", "1g", "-m", "*.bak", d});
    ASSERT_TRUE(Jq(all.out, "select(.action == \"kept\") | [.path, .rule, (.size|tostring)] | join(\" \")", kept));
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = kept.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(kept.substr(from, end - from));
    EXPECT_EQ(Sorted(lines), (std::vector<std::string>{d + "/f1.bak max-total 1", d + "/f2.bak max-total 1",
                                                       d + "/f3.bak max-total 1", d + "/f4.bak max-total 1"}))
        << all.out;
    EXPECT_NE(all.err.find("purgell: kept " + d + "/f1.bak: it and the newer files stay within the total (--max-total)"),
              std::string::npos)
        << all.err;
}

TEST(CliJsonForm, WhatDoesNotGoWithItIsRefused) {
    TTempTree tree;
    tree.File("w/a.tmp");
    const std::string w = tree.Path("w");
    cli::ExpectEachRefused({
        {{"--json", "-0", "-m", "*.tmp", w}, "--json writes one JSON object a line"},
        {{"--json", "-m", "*.tmp", w, "--save", tree.Path("j.job")}, "--json goes with a run, not with --save"},
        {{"--json", "--check", tree.Path("j.job")}, "--json goes with a run, not with --check"},
        {{"--json", "--undo"}, "--undo puts back the files of the last trash run"},
        {{"--json", "--purge-trash", "30d"}, "--purge-trash alone takes no other option"},
    });
    EXPECT_TRUE(tree.Exists("w/a.tmp"));
}

// A run stopped by SIGINT part way: every line read reads, the summary comes last and says so,
// and the deleted objects are exactly the files gone.
TEST(CliJsonStopped, TheSummaryComesLastAfterSigint) {
    if (!JqInstalled()) GTEST_SKIP() << "jq is not installed (scripts/setup.sh tests)";
    TTempTree tree;
    constexpr int Files = 6000;  // more than a pipe holds, so the run waits on the reader
    for (int i = 0; i < Files; ++i) tree.File("w/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".tmp");
    int out;
    const pid_t pid = cli::StartPiped({"--json", "-r", "-m", "*.tmp", tree.Path("w")}, out);
    std::FILE* lines = fdopen(out, "r");
    std::string text;
    char* line = nullptr;
    size_t size = 0;
    int read = 0;
    for (ssize_t n; (n = getline(&line, &size, lines)) > 0;) {
        text.append(line, static_cast<size_t>(n));
        if (++read == 1) kill(pid, SIGINT);
    }
    free(line);
    std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    TCliResult run;
    run.out = text;
    ExpectJsonLines(run);
    const std::string summary = run.Lines().back();
    EXPECT_NE(summary.find("\"stopped\":true,\"signal\":\"SIGINT\",\"exit_status\":130}}"), std::string::npos) << summary;
    std::string deleted, counted;
    ASSERT_TRUE(Jq(text, "select(.action == \"deleted\") | .path", deleted));
    ASSERT_TRUE(Jq(text, "select(.summary) | .summary.files.deleted", counted));
    const long objects = std::count(deleted.begin(), deleted.end(), '\n');
    EXPECT_EQ(std::to_string(objects) + "\n", counted) << "the summary counts the deleted objects";
    EXPECT_LT(objects, Files) << "the run stopped before the end";
    int left = 0;
    for (const std::string& entry : tree.List()) left += entry.size() > 4 && entry.substr(entry.size() - 4) == ".tmp";
    EXPECT_EQ(Files - left, objects) << "each file gone has its object";
}

}  // namespace
