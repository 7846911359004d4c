// Taking one directory or mask out of the job.
#include "JobLists.h"
#include "Purgell.h"
#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

TEST(JobEdits, RemoveTakesOutExactlyTheLineAtItsPlace) {
    TTempTree tree;
    TPurgell job;
    for (const char* dir : {"a", "b", "c"}) job.AddDirectory(tree.Dir(dir));
    // The list holds "*.tmp" twice, at places 0 and 2, so removing place 2 shows that removal goes
    // by position rather than by text.
    for (const char* mask : {"*.tmp", "*.log", "*.tmp"}) job.AddMask(mask);
    const struct {
        int Index;
        int Code;
    } outOfRange[] = {{-1, 1}, {3, 1}};
    // -1 and 3 lie just outside both three-entry lists, and each such remove must return 1.
    for (const auto& c : outOfRange) {
        EXPECT_EQ(job.RemoveDirectory(c.Index), c.Code) << "directory " << c.Index;
        EXPECT_EQ(job.RemoveMask(c.Index), c.Code) << "mask " << c.Index;
    }
    EXPECT_EQ(Directories(job).size(), 3u) << "a refused remove changes nothing";

    // Removing place 1 drops "b" and leaves "a" and "c" in their first order.
    EXPECT_EQ(job.RemoveDirectory(1), 0);
    EXPECT_EQ(Directories(job), (std::vector<std::string>{tree.Path("a"), tree.Path("c")}));
    EXPECT_EQ(job.RemoveMask(2), 0);
    EXPECT_EQ(Masks(job), (std::vector<std::string>{"*.tmp", "*.log"})) << "the same mask earlier stays";
    // A result of 0 shows that the removal left nothing that blocks adding "b" again.
    EXPECT_EQ(job.AddDirectory(tree.Path("b")), 0) << "a removed folder may be added again";
}

}  // namespace
