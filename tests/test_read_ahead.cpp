// The readers that read folders ahead change nothing: a run gives the same lines in the same
// order, and deletes the same files, with them as without them, also when the tree changes under
// the run; a listing they read stands only for the folder it was read from. (The walk's safety
// programs run again with the readers on, too.)
#include "DirSearch.h"
#include "Purgell.h"
#include "ReadAhead.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A tree wide and deep enough that the readers run ahead of the walk: links to folders and files,
// a hidden folder, a folder skipped by name, and the folders that the changes below act on.
void MakeTree(TTempTree& Tree) {
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            const std::string folder = "f" + std::to_string(a) + "/g" + std::to_string(b);
            Tree.File(folder + "/x" + std::to_string(b) + ".tmp");
            Tree.File(folder + "/y.log");
            Tree.File(folder + "/deeper/z.tmp");
        }
        Tree.Link("f" + std::to_string(a) + "/to-outside", "/");
        Tree.Link("f" + std::to_string(a) + "/to-file.tmp", "g0/y.log");
    }
    Tree.File(".hidden/h.tmp");
    Tree.File("skipme/s.tmp");
    Tree.File("swap/later/w.tmp");
    Tree.File("gone/later/v.tmp");
    Tree.File("renew/r.tmp");
}

// What is done to the tree when the walk enters its Nth folder.
struct TChange {
    const char* Name;
    int AtFolder;
    std::function<void(TTempTree&, TTempTree&)> Apply;
};

const TChange Changes[] = {
    {"nothing", 0, nullptr},
    {"a folder swapped for a link to outside", 3,
     [](TTempTree& Tree, TTempTree& Outside) {
         Outside.File("later/w.tmp");
         ASSERT_EQ(std::rename(Tree.Path("swap").c_str(), Tree.Path("swapped-away").c_str()), 0);
         Tree.Link("swap", Outside.Path(""));
     }},
    {"a folder removed", 3,
     [](TTempTree& Tree, TTempTree&) {
         ASSERT_EQ(std::remove(Tree.Path("gone/later/v.tmp").c_str()), 0);
         ASSERT_EQ(std::remove(Tree.Path("gone/later").c_str()), 0);
         ASSERT_EQ(std::remove(Tree.Path("gone").c_str()), 0);
     }},
    {"a folder made unreadable", 3,
     [](TTempTree& Tree, TTempTree&) { ASSERT_EQ(chmod(Tree.Path("f5/g5").c_str(), 0), 0); }},
    // Time for the readers to read the whole tree first, so that the walk finds a listing of the
    // folder that was there before.
    {"a folder replaced by another once the readers read it", 2,
     [](TTempTree& Tree, TTempTree&) {
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         ASSERT_EQ(std::rename(Tree.Path("renew").c_str(), Tree.Path("renewed-away").c_str()), 0);
         Tree.File("renew/n.tmp");
     }},
};

struct TOutcome {
    std::vector<std::string> Lines;
    std::vector<std::string> Left;
};

TOutcome RunWith(TReadAheadMode Mode, const TChange& Change, bool Preview, const std::vector<std::string>& Masks) {
    TTempTree tree, outside;
    MakeTree(tree);
    TPurgell job;
    job.AddDirectory(tree.Root());
    for (const std::string& mask : Masks) job.AddMask(mask);
    job.SetRecursive(true);
    job.SetPreview(Preview);
    int entered = 0;
    job.SetOnProgress([&] {
        if (Change.Apply && ++entered == Change.AtFolder) Change.Apply(tree, outside);
    });
    const TReadAheadMode saved = ReadAheadMode();
    ReadAheadMode() = Mode;
    TStringList output;
    job.Run(output);
    ReadAheadMode() = saved;
    TOutcome outcome;
    for (std::string line : output.Lines()) outcome.Lines.push_back(line.replace(line.find(tree.Root()), tree.Root().size(), "ROOT"));
    outcome.Left = tree.List();
    chmod(tree.Path("f5/g5").c_str(), 0755);  // so that the tree can be removed
    for (const std::string& entry : outside.List()) outcome.Left.push_back("outside/" + entry);
    return outcome;
}

TEST(ReadAhead, TheLinesAndTheFilesLeftAreTheSameWithAndWithoutReaders) {
    struct TRun {
        bool Preview;
        std::vector<std::string> Masks;
    };
    const TRun runs[] = {{true, {"*.tmp"}}, {false, {"*.tmp", "*.log", "*"}}};
    for (const TChange& change : Changes) {
        for (const TRun& run : runs) {
            const TOutcome alone = RunWith(TReadAheadMode::Never, change, run.Preview, run.Masks);
            const TOutcome readers = RunWith(TReadAheadMode::Always, change, run.Preview, run.Masks);
            const std::string what = std::string(change.Name) + (run.Preview ? ", preview" : ", delete");
            EXPECT_EQ(readers.Lines, alone.Lines) << what;
            EXPECT_EQ(readers.Left, alone.Left) << what;
            EXPECT_FALSE(alone.Lines.empty()) << what;
        }
    }
}

// The names a listing holds, sorted.
std::vector<std::string> NamesIn(const TFileHandle& Dir, std::span<const char> Listed) {
    std::vector<std::string> names;
    const auto reader = Listed.empty() ? std::make_unique<TDirectoryReader>(Dir) : std::make_unique<TDirectoryReader>(Dir, Listed);
    while (reader->Next()) names.emplace_back(reader->NameView());
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the readers' listing of the folder Dir, waiting for them to have read it.
std::vector<char> TakeWhenRead(TReadAhead& Readers, const TFileHandle& Dir) {
    dev_t device;
    ino_t inode;
    if (!IdentifyHandle(Dir, device, inode)) return {};
    for (int tries = 0; tries < 5000; ++tries) {
        std::vector<char> listed = Readers.Take(device, inode);
        if (!listed.empty()) return listed;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

TEST(ReadAhead, AListingIsTakenOnceForTheFolderItWasReadFromAndNotPastASeam) {
    TTempTree tree;
    tree.File("a/x.tmp");
    tree.File("a/sub/y.tmp");
    tree.File("b/z.tmp");
    const TReadAheadMode saved = ReadAheadMode();
    ReadAheadMode() = TReadAheadMode::Always;
    const TFileHandle root = OpenListedDirectory(tree.Root());
    const TFileHandle a = OpenSubdirectory(root, "a"), b = OpenSubdirectory(root, "b");
    dev_t device;
    ino_t inode;
    ASSERT_TRUE(IdentifyHandle(root, device, inode));
    {
        TReadAhead readers(nullptr, device, 48);
        readers.Entered(root, {});
        ASSERT_TRUE(readers.Started());
        const std::vector<char> listed = TakeWhenRead(readers, a);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(NamesIn(a, listed), (std::vector<std::string>{"sub", "x.tmp"}));
        dev_t aDevice;
        ino_t aInode;
        ASSERT_TRUE(IdentifyHandle(a, aDevice, aInode));
        EXPECT_TRUE(readers.Take(aDevice, aInode).empty()) << "taken once";
        EXPECT_TRUE(readers.Take(aDevice + 1, inode).empty()) << "another device";
        dev_t bDevice;
        ino_t bInode;
        ASSERT_TRUE(IdentifyHandle(b, bDevice, bInode));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // b is read by now
        {
            TSysCallsOverride seam;  // the walk's reading goes through a test's hook
            Sys().GetDents = [](int Fd, void* Buffer, size_t Size) { return RealSysCalls().GetDents(Fd, Buffer, Size); };
            EXPECT_TRUE(readers.Take(bDevice, bInode).empty()) << "a listing would pass the walk's hook by";
        }
        EXPECT_EQ(NamesIn(b, TakeWhenRead(readers, b)), (std::vector<std::string>{"z.tmp"}));
    }
    ReadAheadMode() = saved;
}

// By themselves the readers start for a cold cache (slow openings) or for folders wide enough that
// their listings save the walk more than taking them costs; not for a warm tree of small folders.
TEST(ReadAhead, TheyStartForASlowOpeningOrWideFoldersNotForSmallOnesOnAWarmCache) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "wide folders start readers only beside another processor";
    struct TCase {
        const char* Name;
        std::chrono::microseconds Open;
        size_t Entries;
        bool Starts;
    };
    const TCase cases[] = {
        {"small folders, warm", std::chrono::microseconds(2), 3, false},
        {"wide folders, warm", std::chrono::microseconds(2), 90, true},
        {"small folders, cold", std::chrono::microseconds(2000), 3, true},
    };
    TTempTree tree;
    tree.File("a/x.tmp");
    const TFileHandle root = OpenListedDirectory(tree.Root());
    dev_t device;
    ino_t inode;
    ASSERT_TRUE(IdentifyHandle(root, device, inode));
    const TReadAheadMode saved = ReadAheadMode();
    ReadAheadMode() = TReadAheadMode::Auto;
    for (const TCase& c : cases) {
        TReadAhead readers(nullptr, device, 48);
        for (int folder = 0; folder < 64 && !readers.Started(); ++folder) {
            readers.ReadHere(c.Entries);
            readers.Entered(root, c.Open);
        }
        EXPECT_EQ(readers.Started(), c.Starts) << c.Name;
    }
    ReadAheadMode() = saved;
}

}  // namespace

// The readers enter the folders the walk enters, by the walk's own rule: with hidden names shown,
// a hidden folder is read ahead too; a folder the rule passes over is not.
TEST(ReadAhead, TheyReadTheFoldersTheWalkEntersHiddenOnesIncluded) {
    TTempTree tree;
    tree.File(".cache/x.tmp");
    tree.File("skipped/y.tmp");
    const TReadAheadMode saved = ReadAheadMode();
    ReadAheadMode() = TReadAheadMode::Always;
    const TFileHandle root = OpenListedDirectory(tree.Root());
    const TFileHandle hidden = OpenSubdirectory(root, ".cache"), skipped = OpenSubdirectory(root, "skipped");
    dev_t device;
    ino_t inode;
    ASSERT_TRUE(IdentifyHandle(root, device, inode));
    {
        TReadAhead readers([](std::string_view Name) { return Name != "skipped"; }, device, 48);
        readers.Entered(root, {});
        ASSERT_TRUE(readers.Started());
        const std::vector<char> listed = TakeWhenRead(readers, hidden);
        ASSERT_FALSE(listed.empty()) << "a hidden folder the walk enters is read ahead";
        EXPECT_EQ(NamesIn(hidden, listed), (std::vector<std::string>{"x.tmp"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // everything wanted is read by now
        dev_t skippedDevice;
        ino_t skippedInode;
        ASSERT_TRUE(IdentifyHandle(skipped, skippedDevice, skippedInode));
        EXPECT_TRUE(readers.Take(skippedDevice, skippedInode).empty()) << "a folder the walk passes over is not read";
    }
    ReadAheadMode() = saved;
}
