// purgell --check: each job file's findings in the GNU form on standard error, exit 0 only when
// every file is clean; nothing is run.
#include "CliRun.h"
#include "JobLists.h"
#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

using cli::RunCli;
using cli::TCliResult;

bool Contains(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

TEST(CliCheck, ReportsEachFileAndRunsNone) {
    TTempTree tree;
    tree.File("work/a.tmp");
    const std::string work = tree.Path("work");
    const std::vector<std::string> clean = {"[Directories]", work, "", "[FileNameMasks]", "*.tmp", "", "[Options]",
                                            "RecursiveDirs=0", "PreviewMode=0"};
    const std::string good = tree.File("good.job", CrLf(clean));
    std::vector<std::string> typo = clean;
    typo.back() = "PreveiwMode=0";
    const std::string bad = tree.File("bad.job", CrLf(typo));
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
        for (const std::string& a : c.args) shown += " " + a;
        const TCliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << "purgell" << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << "purgell" << shown;
        if (c.said.empty()) EXPECT_EQ(r.err, "") << "purgell" << shown << ": a clean check says nothing";
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(r.err, part)) << "purgell" << shown << ": '" << r.err << "' should say '" << part << "'";
    }
    EXPECT_EQ(tree.List(), before) << "a check runs no job";
}

}  // namespace
