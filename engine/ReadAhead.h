// Reading ahead on a cold cache: reader threads open and read the folders the walk will enter
// next, so that the disk is busy while the walk works; the walk then finds them in the cache.
#pragma once

#include "FileHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

// When the readers start: Auto once the walk's first folders took as long as a disk takes to read
// them (never on a warm cache); Always and Never for tests and measurements. The environment
// variable PURGELL_READ_AHEAD (0 or 1) sets Never or Always.
enum class TReadAheadMode { Auto, Always, Never };
TReadAheadMode& ReadAheadMode();

// The reader threads: each has one folder in flight (its opening and reading), so this is how many
// folder reads the disk is given besides the walk's own. On a virtual disk two readers 256 folders
// ahead left the walk waiting on reads for a quarter to a third of a cold walk; four readers up to
// 4,096 ahead, an eighth to a fifth; eight added processor time without shortening it.
inline constexpr unsigned ReadAheadReaders = 4;

// The readers never change anything and never report: they open folders relative to a handle,
// without following links, not past a mount point, and read them whole; everything the walk does
// (its own reading, every line, check and delete) stays on the walk's thread and is the same with
// or without them. They keep to the walk's order (depth first), at most Lead folders ahead of it,
// with at most as many folders open as the walk's own window (MaxHandles) and MaxQueued names
// waiting.
class TReadAhead {
public:
    // FolderWanted: whether a subfolder of that name is entered (called on the reader threads).
    // MaxHandles: the walk's own window of folders.
    TReadAhead(std::function<bool(std::string_view)> FolderWanted, dev_t Device, size_t MaxHandles);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The walk tells each subfolder it opened, with the time the opening took; Root is the listed
    // directory's handle (the readers start from it: for Auto, once opening is slow).
    void Opened(const TFileHandle& Root, std::chrono::nanoseconds OpenTime);

    bool Started() const noexcept { return !FThreads.empty(); }

private:
    // Lead: how far, in folders, the readers may get ahead of the walk (at 256 they were held there
    // and the walk caught up with their reads); what they read ahead is in the page cache, not in
    // this process's memory. MaxQueued: the names waiting, a few hundred kilobytes at the most.
    static constexpr long Lead = 4096;
    static constexpr size_t MaxQueued = 4096;

    // A folder's descriptor, shared by the names of its subfolders on the stack; closed (with
    // the plain system call, like every call of the readers) when the last of them is read.
    using TShared = std::shared_ptr<const int>;

    struct TItem {
        TShared Parent;
        std::string Name;
    };

    TShared Share(int Fd);
    void Start(const TFileHandle& Root);
    void Read();
    void ReadFolder(TItem Item, std::vector<char>& Buffer, std::vector<std::string>& Children);

    const std::function<bool(std::string_view)> FFolderWanted;
    const dev_t FDevice;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TItem> FStack;  // the walk's order from the back
    bool FStop = false;
    long FEntered = 0;  // folders the walk entered
    long FRead = 0;     // folders the readers read, counted from the walk's count when they started
    const long FMaxHandles;
    std::atomic<long> FOpenHandles{0};
    long FSampled = 0;
    std::chrono::nanoseconds FSampleTime{0};
    std::vector<std::thread> FThreads;
};
