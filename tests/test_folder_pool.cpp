// The pool of workers that acts on several folders at once: every result comes back on the
// handing thread, in the order the entries were handed over, one folder per worker at a time; a
// stop or an error ends it after the entries in the workers' hands, each of them delivered.
#include "FolderPool.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TPool = TFolderPool<std::string, int>;
using TIntPool = TFolderPool<int, int, int>;
using TDelivered = std::vector<std::pair<std::string, std::string>>;  // (folder, entry)

// The names of a folder of Files entries, in the order they are handed over.
std::vector<std::string> EntryNames(int Files) {
    std::vector<std::string> names;
    for (int i = 0; i < Files; ++i) names.push_back("e" + std::to_string(i) + ".tmp");
    return names;
}

TFileHandle OpenDir(const std::string& Path) { return TFileHandle(open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

// Not a real folder: the tasks of these tests do not use it.
TFileHandle NoDir() { return TFileHandle(); }

TEST(FolderPool, DeletesInManyFoldersAndDeliversInTheOrderHandedOver) {
    TTempTree tree;
    TDelivered expected;
    for (int f = 0; f < 20; ++f)
        for (const std::string& name : EntryNames(30)) {
            tree.File("d" + std::to_string(f) + "/" + name);
            expected.emplace_back("d" + std::to_string(f), name);
        }
    TDelivered delivered;
    {
        TPool pool(
            3, [](const TFileHandle& Dir, const std::string& Name) { return unlinkat(Dir.Fd(), Name.c_str(), 0); },
            [&](const std::string& Folder, const std::string& Name, int& Result) {
                EXPECT_EQ(Result, 0) << Folder << "/" << Name << " was not deleted";
                delivered.emplace_back(Folder, Name);
            });
        ASSERT_TRUE(pool.Running());
        for (int f = 0; f < 20; ++f) {
            const std::string folder = "d" + std::to_string(f);
            pool.Add(OpenDir(tree.Path(folder)), f, folder, EntryNames(30));
            pool.DeliverReady();
        }
        pool.Drain();
    }
    EXPECT_EQ(delivered, expected) << "the results came back out of the order they were handed over in";
    for (int f = 0; f < 20; ++f) EXPECT_EQ(ListingOrder(tree.Path("d" + std::to_string(f))).size(), 0u);
}

// Table: workers, folders, entries per folder (more than a part's entries splits a folder).
struct TShape {
    unsigned Workers;
    int Folders;
    int Entries;
};

class FolderPoolShapes : public ::testing::TestWithParam<TShape> {};

TEST_P(FolderPoolShapes, OneWorkerPerFolderAndEveryResultInOrderWithinTheWindow) {
    const TShape shape = GetParam();
    std::vector<std::atomic<int>> inFolder(shape.Folders);
    std::atomic<bool> twoInOneFolder{false};
    size_t handed = 0, delivered = 0, mostWaiting = 0;
    std::vector<std::pair<int, int>> order;
    {
        TIntPool pool(
            shape.Workers,
            [&](const TFileHandle&, const int& Entry) {
                const int folder = Entry / shape.Entries;
                if (inFolder[folder].fetch_add(1) != 0) twoInOneFolder = true;
                std::this_thread::yield();  // gives another worker the time to come in
                inFolder[folder].fetch_sub(1);
                return Entry;
            },
            [&](const int& Folder, const int& Entry, int& Result) {
                EXPECT_EQ(Result, Entry);
                order.emplace_back(Folder, Entry);
                ++delivered;
            });
        for (int f = 0; f < shape.Folders; ++f) {
            std::vector<int> entries;
            for (int e = 0; e < shape.Entries; ++e) entries.push_back(f * shape.Entries + e);
            handed += entries.size();
            pool.Add(NoDir(), f, f, std::move(entries));
            mostWaiting = std::max(mostWaiting, handed - delivered);
        }
        pool.Drain();
    }
    EXPECT_FALSE(twoInOneFolder) << "two workers acted in one folder at once";
    EXPECT_LE(mostWaiting, TIntPool::MaxEntries) << "the window held more entries than it may";
    ASSERT_EQ(order.size(), static_cast<size_t>(shape.Folders * shape.Entries));
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(order[i].second, static_cast<int>(i)) << "result " << i << " out of order";
        ASSERT_EQ(order[i].first, order[i].second / shape.Entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FolderPoolShapes,
                         ::testing::Values(TShape{2, 200, 7}, TShape{4, 50, 100}, TShape{3, 3, 10000},
                                           TShape{1, 30, 30}, TShape{0, 20, 20}));

// A stop (set by the task at its Nth entry) or a task's error: the workers end after the entries
// in their hands, and exactly the entries acted on are delivered, in order.
TEST(FolderPool, AStopOrAnErrorDeliversExactlyTheEntriesActedOn) {
    for (const bool error : {false, true}) {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::set<int> actedOn;
        std::vector<int> delivered;
        bool threw = false;
        {
            TIntPool pool(
                3,
                [&](const TFileHandle&, const int& Entry) {
                    if (Entry == 250) {
                        if (error) throw std::runtime_error("no memory");
                        stop = true;
                    }
                    std::lock_guard<std::mutex> lock(mutex);
                    actedOn.insert(Entry);
                    return Entry;
                },
                [&](const int&, const int& Entry, int&) { delivered.push_back(Entry); }, &stop);
            try {
                for (int f = 0; f < 100; ++f) {
                    std::vector<int> entries;
                    for (int e = 0; e < 10; ++e) entries.push_back(f * 10 + e);
                    pool.Add(NoDir(), f, f, std::move(entries));
                }
                pool.Drain();
            } catch (const std::runtime_error&) {
                threw = true;
            }
        }
        EXPECT_EQ(threw, error) << (error ? "the task's error was lost" : "a stop threw");
        EXPECT_EQ(std::set<int>(delivered.begin(), delivered.end()), actedOn)
            << "an entry acted on was not delivered, or one not acted on was";
        EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end())) << "results out of order";
        EXPECT_LT(actedOn.size(), 1000u) << "the pool went on after the " << (error ? "error" : "stop");
    }
}

// The number of workers: the environment's when it is a number from 1 to 16, else the machine's
// cores, at most a few.
TEST(FolderPool, DeleteWorkersComeFromTheEnvironmentOrTheCores) {
    unsetenv("PURGELL_DELETE_WORKERS");
    const unsigned cores = DeleteWorkers();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, MaxWorkers);
    const std::pair<const char*, unsigned> cases[] = {
        {"1", 1}, {"3", 3}, {"16", 16}, {"0", cores}, {"17", cores}, {"2x", cores}, {"", cores}, {"-2", cores}};
    for (const auto& [text, expected] : cases) {
        setenv("PURGELL_DELETE_WORKERS", text, 1);
        EXPECT_EQ(DeleteWorkers(), expected) << "PURGELL_DELETE_WORKERS=" << text;
    }
    unsetenv("PURGELL_DELETE_WORKERS");
}

}  // namespace
