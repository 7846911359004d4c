// The limits of a run in the engine: exactly MaxCount files, at most MaxBytes of sizes, whatever
// the workers, masks and listed directories; a limit ends the run as a stop does, and every line is
// true of the disk.
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two listed folders of 3 folders of 20 files of 10 bytes, *.tmp and *.log alike.
void MakeTree(TTempTree& Tree) {
    for (const char* top : {"one", "two"})
        for (const char* sub : {"", "a/", "a/b/"})
            for (int i = 0; i < 10; ++i)
                for (const char* ext : {".tmp", ".log"})
                    Tree.File(std::string(top) + "/" + sub + "f" + std::to_string(i) + ext, std::string(10, 'x'));
}

size_t FilesLeft(const TTempTree& Tree) {
    size_t files = 0;
    for (const std::string& entry : Tree.List()) files += entry.find(".tmp") != std::string::npos || entry.find(".log") != std::string::npos;
    return files;
}

struct TLimitCase {
    const char* Title;
    std::vector<std::string> Masks;
    bool Preview;
    int64_t MaxCount;
    int64_t MaxBytes;
    long Done;  // files listed or deleted
    TRunLimit Limit;
};

}  // namespace

TEST(RunLimits, ARunActsOnExactlyWhatItsLimitsLetThrough) {
    const TLimitCase cases[] = {
        {"count in the first folder", {"*.tmp"}, false, 7, -1, 7, TRunLimit::Count},
        {"count across folders and masks", {"*.tmp", "*.log"}, false, 75, -1, 75, TRunLimit::Count},
        {"count in a preview", {"*.tmp", "*.log"}, true, 33, -1, 33, TRunLimit::Count},
        {"count not reached", {"*.tmp"}, false, 60, -1, 60, TRunLimit::None},
        {"bytes", {"*.tmp", "*.log"}, false, -1, 415, 41, TRunLimit::Bytes},
        {"bytes exactly reached, then held back", {"*.tmp"}, false, -1, 200, 20, TRunLimit::Bytes},
        {"count before bytes", {"*.tmp"}, false, 5, 1000, 5, TRunLimit::Count},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TTempTree tree;
        MakeTree(tree);
        TPurgell job;
        job.AddDirectory(tree.Path("one"));
        job.AddDirectory(tree.Path("two"));
        for (const std::string& mask : c.Masks) job.AddMask(mask);
        job.SetRecursive(true);
        job.SetPreview(c.Preview);
        TJobFilters filters = job.GetFilters();
        filters.MaxCount = c.MaxCount;
        filters.MaxBytes = c.MaxBytes;
        job.SetFilters(filters);
        TStringList lines;
        job.Run(lines);
        EXPECT_EQ(job.GetRunResult().Done(), c.Done);
        EXPECT_EQ(lines.Count(), c.Done);
        EXPECT_EQ(job.GetRunResult().Limit, c.Limit);
        EXPECT_EQ(job.Stopped(), c.Limit != TRunLimit::None);
        EXPECT_EQ(FilesLeft(tree), 120u - (c.Preview ? 0 : static_cast<size_t>(c.Done)));
        for (const std::string& line : lines.Lines())
            EXPECT_EQ(tree.Exists(line.substr(tree.Root().size() + 1)), c.Preview) << line;
        // The next run is not held back.
        TStringList again;
        job.SetFilters(TJobFilters());
        job.SetPreview(true);
        job.Run(again);
        EXPECT_FALSE(job.Stopped());
    }
}

// A preview kept for Delete Listed that stopped at its limit listed all its run acts on.
TEST(RunLimits, APreviewAtItsLimitCanBeActedOn) {
    TTempTree tree;
    MakeTree(tree);
    TPurgell job;
    job.AddDirectory(tree.Path("one"));
    job.AddMask("*.tmp");
    job.SetRecursive(true);
    job.SetPreview(true);
    job.SetKeepListed(true);
    TJobFilters filters;
    filters.MaxCount = 12;
    job.SetFilters(filters);
    TStringList listed;
    job.Run(listed);
    ASSERT_TRUE(job.HasListed());
    TStringList deleted;
    job.RunListed(deleted);
    EXPECT_EQ(deleted.Lines(), listed.Lines());
    EXPECT_EQ(FilesLeft(tree), 120u - 12u);
}
