// A bounded stress race: while runs repeat, a second thread keeps swapping a folder of the listed
// tree for a link to an outside folder of matching files, and back. Whatever the interleaving, the
// outside files survive: the walk opens every folder through its parent's handle without
// following links and deletes through the folder's own handle.
#include "Purgell.h"
#include "Sys.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <functional>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// How long the runs go on; the test asserts nothing about time, it only bounds the loop.
constexpr auto StressTime = std::chrono::milliseconds(2500);
constexpr auto Hold = std::chrono::microseconds(20);

class StressRace : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Dir("listed/a/sub");
        tree.Dir("listed/b");
        outsideDir = outside.Dir("victims");
        for (const char* name : {"victims/precious.tmp", "victims/sub/precious.tmp", "victims/deeper/precious.tmp"})
            outside.File(name);
    }

    bool OutsideWhole() const {
        return outside.Exists("victims/precious.tmp") && outside.Exists("victims/sub/precious.tmp") &&
               outside.Exists("victims/deeper/precious.tmp");
    }

    // Swaps Folder (relative to the tree) for a link to the outside folder and back, refilling the
    // real folder with a matching file each round, until told to stop.
    void Swap(const std::string& Folder, std::atomic<bool>& Stop, std::atomic<long>& Rounds, std::string& Error) {
        const std::string real = tree.Path(Folder), away = real + ".away";
        while (!Stop.load()) {
            const int fd = open((real + "/own.tmp").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) close(fd);
            // Each state is held for a moment, so that runs meet it in every phase of their walk.
            std::this_thread::sleep_for(Hold);
            if (rename(real.c_str(), away.c_str()) != 0 || symlink(outsideDir.c_str(), real.c_str()) != 0) {
                Error = std::string("the swap failed: ") + std::strerror(errno);
                return;
            }
            std::this_thread::sleep_for(Hold);
            if (unlink(real.c_str()) != 0 || rename(away.c_str(), real.c_str()) != 0) {
                Error = std::string("the swap back failed: ") + std::strerror(errno);
                return;
            }
            ++Rounds;
        }
    }

    TTempTree tree, outside;
    std::string outsideDir;
};

TEST_F(StressRace, FoldersSwappedForLinksDuringRepeatedRunsNeverLeadOutside) {
    TPurgell job;
    ASSERT_EQ(job.AddDirectory(tree.Path("listed")), 0);
    job.AddMask("*.tmp");
    job.AddMask("precious*");
    job.SetRecursive(true);

    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::string errorA, errorB;
    // One folder right below the listed one and one deeper, so that both the listing of the listed
    // folder and the descent from a subfolder are attacked.
    std::thread swapperA([&] { Swap("listed/b", stop, rounds, errorA); });
    std::thread swapperB([&] { Swap("listed/a/sub", stop, rounds, errorB); });

    long runs = 0, lines = 0;
    bool outsideWhole = true;
    const auto end = std::chrono::steady_clock::now() + StressTime;
    while (std::chrono::steady_clock::now() < end && outsideWhole) {
        TStringList output;
        job.Run(output);
        lines += output.Count();
        ++runs;
        outsideWhole = OutsideWhole();
    }
    stop = true;
    swapperA.join();
    swapperB.join();

    EXPECT_TRUE(errorA.empty()) << errorA;
    EXPECT_TRUE(errorB.empty()) << errorB;
    EXPECT_TRUE(outsideWhole) << "a file outside the listed tree was deleted after " << runs << " runs";
    EXPECT_TRUE(OutsideWhole());
    EXPECT_GT(runs, 0);
    EXPECT_GT(rounds.load(), 0) << "the folders were never swapped: the race was not exercised";
    EXPECT_GT(lines, 0) << "no run ever deleted a file of the tree: the race was not exercised";
    RecordProperty("runs", std::to_string(runs));
    RecordProperty("swaps", std::to_string(rounds.load()));
}

// Deep below the listed folder only the deepest handles stay open; climbing back, the walk reopens
// a parent through ".." and must notice when that is no longer the folder it listed.
struct TDeepMove {
    static inline std::function<void(const char*)> BeforeOpenAt;
    static int OpenAt(int Dir, const char* Path, int Flags, mode_t Mode) {
        if (BeforeOpenAt) BeforeOpenAt(Path);
        return RealSysCalls().OpenAt(Dir, Path, Flags, Mode);
    }
};

TEST(DeepMove, AFolderMovedOutsideWhileTheWalkIsFarBelowItStopsTheClimbThere) {
    constexpr int Depth = 80;  // well beyond the handles the walk keeps open
    TTempTree tree, outside;
    // listed/d1/.../d9 holds twenty folders; the one listed first continues the chain, so that the
    // others are still to be visited when the walk climbs back.
    std::string level9 = tree.Path("listed");
    for (int i = 1; i <= 9; ++i) level9 += "/d" + std::to_string(i);
    tree.Dir(level9.substr(tree.Root().size() + 1));
    for (int i = 0; i < 20; ++i) {
        const std::string name = "s" + std::to_string(i);
        tree.File(level9.substr(tree.Root().size() + 1) + "/" + name + "/own.tmp");
        outside.File("x/" + name + "/precious.tmp");  // what the walk would find above the moved folder
    }
    const std::string chain = ListingOrder(level9).front();
    ASSERT_TRUE(MakeFolderChain(level9 + "/" + chain, "c", Depth, "deepest.tmp"));

    TSysCallsOverride restore;
    Sys().OpenAt = TDeepMove::OpenAt;
    int opened = 0;
    bool moved = false;
    TDeepMove::BeforeOpenAt = [&](const char* Path) {
        if (moved || std::strcmp(Path, "c") != 0 || ++opened < Depth) return;
        moved = true;
        // The walk is at the bottom of the chain: move the chain's top next to the outside folders.
        ASSERT_EQ(rename((level9 + "/" + chain).c_str(), outside.Path("x/moved-" + chain).c_str()), 0);
    };
    TPurgell job;
    ASSERT_EQ(job.AddDirectory(tree.Path("listed")), 0);
    job.AddMask("*.tmp");
    job.AddMask("precious*");
    job.SetRecursive(true);
    TStringList output;
    job.Run(output);
    TDeepMove::BeforeOpenAt = nullptr;

    EXPECT_EQ(opened, Depth) << "the walk never reached the bottom of the chain";
    for (int i = 0; i < 20; ++i) {
        const std::string name = "x/s" + std::to_string(i) + "/precious.tmp";
        EXPECT_TRUE(outside.Exists(name)) << "climbing back through \"..\" led the walk outside: " << name << " deleted";
    }
    for (const std::string& line : output.Lines())
        EXPECT_EQ(line.find(outside.Root()), std::string::npos) << "a line names a file outside: " << line;
}

}  // namespace
