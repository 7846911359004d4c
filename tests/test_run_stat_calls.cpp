// A run looks at an entry's details (one fstatat) only where something reads them: never for a
// name that does not match, never in a preview of short lines, once per matched file where the
// read-only test, the long line or a filter needs it.
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

std::atomic<int> EntryStats{0};  // fstatat calls that name an entry (not those on a handle itself)

int CountingFStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
    if (Path[0] != '\0') ++EntryStats;
    return RealSysCalls().FStatAt(DirFd, Path, St, Flags);
}

struct TCase {
    const char* Name;
    bool Preview;
    bool LongLines;   // the advanced switch: date, time and size in every line
    bool Age;         // an age filter (newer than an hour: every file here)
    int StatsPerMatch;
};

const TCase Cases[] = {
    {"preview of short lines", true, false, false, 0},
    {"preview of long lines", true, true, false, 1},
    {"preview with an age", true, false, true, 1},
    {"delete (the read-only test)", false, false, false, 1},
    {"delete of long lines", false, true, false, 1},
    {"delete with an age", false, false, true, 1},
};

TEST(RunStatCalls, OneStatPerMatchedFileWhereSomethingReadsItAndNoneElsewhere) {
    for (const TCase& c : Cases) {
        TTempTree tree;
        for (int i = 0; i < 4; ++i) {
            tree.File("a/m" + std::to_string(i) + ".tmp");
            tree.File("a/b/n" + std::to_string(i) + ".tmp");
            tree.File("a/b/keep" + std::to_string(i) + ".log");
        }
        TPurgell job;
        job.AddDirectory(tree.Root());
        job.AddMask("*.tmp");
        job.SetRecursive(true);
        job.SetPreview(c.Preview);
        job.SetAdvanced(c.LongLines);
        if (c.Age) job.SetNewerThan(3600);
        TSysCallsOverride restore;
        Sys().FStatAt = CountingFStatAt;
        EntryStats = 0;
        TStringList output;
        job.Run(output);
        EXPECT_EQ(output.Count(), 8) << c.Name;
        EXPECT_EQ(EntryStats.load(), 8 * c.StatsPerMatch) << c.Name << ": stats of entries";
    }
}

}  // namespace
