// Reading ahead: reader threads open and read the folders the walk will enter next, so that the
// disk is busy while the walk works on a cold cache, and the walk takes the listings they read in
// place of reading those folders itself, on any cache.
#pragma once

#include "FileHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

// When the readers start: Auto once the walk's first folders show a cold cache or folders wide
// enough to be worth a reader's listing (see ReadAhead.cpp); Always and Never for tests and
// measurements. The environment variable PURGELL_READ_AHEAD (0 or 1) sets Never or Always.
enum class TReadAheadMode { Auto, Always, Never };
TReadAheadMode& ReadAheadMode();

// The reader threads: each has one folder in flight (its opening and reading), so this is how many
// folder reads the disk is given besides the walk's own. On a virtual disk two readers 256 folders
// ahead left the walk waiting on reads for a quarter to a third of a cold walk; four readers up to
// 4,096 ahead, an eighth to a fifth; eight added processor time without shortening it.
inline constexpr unsigned ReadAheadReaders = 4;

// The readers never change anything and never report: they open folders relative to a handle,
// without following links, not past a mount point, and read them whole. They keep to the walk's
// order (depth first), at most Lead folders ahead of it, with at most as many folders open as the
// walk's own window (MaxHandles) and MaxQueued names waiting. A folder's listing (the kernel's
// records) is kept for the walk, which takes it once it has opened the folder itself and found it
// to be the one the reader read (the same device and inode): the listing then stands for the
// walk's own read of it, a moment earlier. Everything else the walk does (its opening and checks
// of each folder, every line, check and delete) stays on the walk's thread and is the same with or
// without the readers.
class TReadAhead {
public:
    // FolderWanted: whether a subfolder of that name is entered (called on the reader threads).
    // MaxHandles: the walk's own window of folders.
    TReadAhead(std::function<bool(std::string_view)> FolderWanted, dev_t Device, size_t MaxHandles);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The walk tells each subfolder it entered, with the time its opening took; Root is the
    // listed directory's handle (the readers start from it).
    void Entered(const TFileHandle& Root, std::chrono::nanoseconds OpenTime);
    // The walk tells how many entries a folder held that it read itself.
    void ReadHere(size_t Entries);
    // The listing a reader read of the folder Device, Inode, taken out (empty when there is none:
    // the walk reads the folder itself). None while a test's seam stands in for the walk's own
    // reading (Sys.h), which the listing would pass by.
    std::vector<char> Take(dev_t Device, ino_t Inode);

    bool Started() const noexcept { return !FThreads.empty(); }

private:
    // Lead: how far, in folders, the readers may get ahead of the walk (at 256 they were held there
    // and the walk caught up with their reads). MaxQueued: the names waiting, a few hundred
    // kilobytes at the most. MaxListed: the bytes of the listings kept for the walk (a folder of
    // 90 files takes about 3 KB); the readers wait while they are over it. A folder larger than
    // MaxFolderListed is read ahead but not kept: the walk reads it itself.
    static constexpr long Lead = 4096;
    static constexpr size_t MaxQueued = 4096;
    static constexpr size_t MaxListed = 8 << 20;
    static constexpr size_t MaxFolderListed = 1 << 20;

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
    // Whether a reader may read another folder: not too far ahead, not too much kept (under the lock).
    bool Room() const noexcept { return FRead - FEntered < Lead && FKeptBytes < MaxListed; }
    void Keep(ino_t Inode, std::vector<char> Records);
    void DropStale();

    const std::function<bool(std::string_view)> FFolderWanted;
    const dev_t FDevice;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TItem> FStack;  // the walk's order from the back
    bool FStop = false;
    long FEntered = 0;  // folders the walk entered
    long FRead = 0;     // folders the readers read, counted from the walk's count when they started
    // The listings kept for the walk, by inode, each with the walk's count when it was kept; a
    // listing the walk has not taken Lead folders later is of a folder it passed by, and dropped.
    struct TKept {
        std::vector<char> Records;
        long Stamp = 0;
    };
    std::unordered_map<ino_t, TKept> FKept;
    std::deque<std::pair<long, ino_t>> FKeptOrder;
    size_t FKeptBytes = 0;
    const long FMaxHandles;
    std::atomic<long> FOpenHandles{0};
    // The sample the start is decided on (the walk's thread only).
    long FSampled = 0;
    std::chrono::nanoseconds FSampleTime{0};
    size_t FSampleEntries = 0;
    std::vector<std::thread> FThreads;
};
