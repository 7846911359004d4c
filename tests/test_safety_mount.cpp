// Recursion stays on the listed folder's own mount: a file system (tmpfs) or a bind mount inside a
// listed folder is never entered, while a listed folder that is itself a mount point is processed.
#include "Purgell.h"
#include "Safety.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// SetUp builds the listed tree before any mount, with own files in "before" and "zafter", named to
// sort on either side of "mounted". It also builds a separate outside tree of victims. Each test
// then mounts onto mountPoint itself.
class MountPoints : public ::testing::Test {
protected:
    void SetUp() override {
        tree.File("listed/own.tmp");
        tree.File("listed/before/own.tmp");
        tree.File("listed/zafter/own.tmp");
        // mountPoint starts as an empty folder on the listed folder's file system, and the tests
        // mount over it, so anything written there later lands on the mounted file system instead.
        mountPoint = tree.Dir("listed/mounted");
        outside.File("victims/precious.tmp");
        outside.File("victims/deeper/precious.tmp");
    }

    // Called only after a tmpfs is mounted, so these three files and their folders are created on
    // the mounted file system, not on the listed one.
    void FillMounted() {
        tree.File("listed/mounted/precious.tmp");
        tree.File("listed/mounted/deeper/precious.tmp");
        tree.File("listed/mounted/deeper/v1.2/precious.tmp");
    }

    // The "*" mask matches every file name, so any file under the mount that survives proves the
    // walk never reached it. The job is built fresh on each call, so a preview run and a real run
    // share no state, and the returned lines are the run's output.
    std::vector<std::string> RunRecursive(const std::string& Dir, bool Preview) {
        TPurgell job;
        job.AddDirectory(Dir);
        job.AddMask("*.tmp");
        job.AddMask("*");
        job.SetRecursive(true);
        job.SetPreview(Preview);
        TStringList output;
        job.Run(output);
        return output.Lines();
    }

    // Before must be the listing under listed/mounted/ taken after FillMounted. Comparing whole
    // listings catches removed folders as well as removed files.
    void ExpectOwnFilesDeletedAndMountUntouched(const std::vector<std::string>& Before) {
        for (const char* own : {"listed/own.tmp", "listed/before/own.tmp", "listed/zafter/own.tmp"})
            EXPECT_FALSE(tree.Exists(own)) << own << " is on the listed folder's file system and should be deleted";
        std::vector<std::string> after;
        for (const std::string& entry : tree.List())
            if (entry.starts_with("listed/mounted/")) after.push_back(entry);
        EXPECT_EQ(after, Before) << "something under the mount point was deleted";
    }

    std::vector<std::string> MountedEntries() const {
        std::vector<std::string> entries;
        for (const std::string& entry : tree.List())
            if (entry.starts_with("listed/mounted/")) entries.push_back(entry);
        return entries;
    }

    TTempTree tree, outside;
    std::string mountPoint;
    safety::TMount mount;  // declared last: unmounted before the trees are removed
};

TEST_F(MountPoints, AFileSystemMountedInsideAListedFolderIsNotEntered) {
    // The test is skipped rather than failed when mounting is refused, for instance without
    // privileges; 1 << 20 is 1048576, passed as the size.
    if (!mount.Tmpfs(mountPoint, 1 << 20)) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << mount.Error;
    FillMounted();
    const std::vector<std::string> before = MountedEntries();

    // The preview pass comes first, so the real run that follows still meets every own file and
    // every mounted one.
    const auto preview = RunRecursive(tree.Path("listed"), /*Preview=*/true);
    EXPECT_TRUE(std::none_of(preview.begin(), preview.end(), [](auto& l) { return l.find("/mounted/") != l.npos; }))
        << "the preview lists files on another file system";
    RunRecursive(tree.Path("listed"), /*Preview=*/false);
    ExpectOwnFilesDeletedAndMountUntouched(before);
}

TEST_F(MountPoints, ABindMountInsideAListedFolderIsNotEntered) {
    // A bind mount of a folder of the same file system: same device, other mount.
    if (!mount.Bind(outside.Path("victims"), mountPoint))
        GTEST_SKIP() << "a bind mount is not permitted here: " << mount.Error;
    // No files are added here: the mount shows outside's victims folder at listed/mounted, so any
    // deletion through it would remove outside's files.
    const auto lines = RunRecursive(tree.Path("listed"), /*Preview=*/false);
    EXPECT_TRUE(outside.Exists("victims/precious.tmp")) << "the walk went through a bind mount and deleted its files";
    EXPECT_TRUE(outside.Exists("victims/deeper/precious.tmp")) << "the walk went through a bind mount";
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](auto& l) { return l.find("/mounted/") != l.npos; }));
    EXPECT_FALSE(tree.Exists("listed/zafter/own.tmp")) << "the rest of the tree is still processed";
}

// Here the listed folder is the mount point itself, so the walk starts on the tmpfs and must not
// treat its own starting folder as another mount.
TEST_F(MountPoints, AListedFolderThatIsAMountPointIsProcessed) {
    if (!mount.Tmpfs(mountPoint, 1 << 20)) GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << mount.Error;
    FillMounted();
    // Every name under the mount matches "*", so every file goes, while the folders deeper and
    // deeper/v1.2 are kept as entries.
    RunRecursive(mountPoint, /*Preview=*/false);
    EXPECT_EQ(MountedEntries(), (std::vector<std::string>{"listed/mounted/deeper", "listed/mounted/deeper/v1.2"}))
        << "every file on the listed mount should be deleted, the folders kept";
    // listed/own.tmp lies on the folder above the listed mount point and is outside the walk.
    EXPECT_TRUE(tree.Exists("listed/own.tmp")) << "the folder above the listed one is not touched";
}

}  // namespace
