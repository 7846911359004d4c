#include "ReadAhead.h"

#include "DirSearch.h"
#include "FolderPath.h"
#include "Sys.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <pthread.h>
#include <span>

namespace {

// The readers start when the walk's openings of a sample of folders took SlowOpen on average (a
// cold cache: a few microseconds from the cache, a millisecond or more from a disk), or, on a
// machine of more than one processor, when the folders the walk read itself held WideFolder
// entries on average: reading a folder of a few entries costs the walk less than taking a
// reader's listing of it (on 10,000 one-file folders the readers made a warm walk half as slow
// again), a folder of a hundred several times more.
constexpr std::chrono::microseconds SlowOpen{100};
constexpr long SampleFolders = 16;
constexpr size_t WideFolder = 32;
constexpr size_t BufferSize = 64 * 1024;

TReadAheadMode ModeFromEnvironment() {
    const char* value = std::getenv("PURGELL_READ_AHEAD");
    if (value && std::strcmp(value, "0") == 0) return TReadAheadMode::Never;
    if (value && std::strcmp(value, "1") == 0) return TReadAheadMode::Always;
    return TReadAheadMode::Auto;
}

// The readers make the plain calls of the seam's table, never a test's: what tests inject there is
// meant for the walk's own calls.
const TSysCalls& ReaderCalls() { return RealSysCalls(); }

}  // namespace

TReadAheadMode& ReadAheadMode() {
    static TReadAheadMode mode = ModeFromEnvironment();
    return mode;
}

TReadAhead::TReadAhead(std::function<bool(std::string_view)> FolderWanted, dev_t Device, size_t MaxHandles)
    : FFolderWanted(std::move(FolderWanted)), FDevice(Device), FMaxHandles(static_cast<long>(MaxHandles)) {}

TReadAhead::~TReadAhead() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads) thread.join();
    FStack.clear();  // closes the handles while the count they keep is still there
}

void TReadAhead::Entered(const TFileHandle& Root, std::chrono::nanoseconds OpenTime) {
    const TReadAheadMode mode = ReadAheadMode();
    if (mode == TReadAheadMode::Never) return;
    if (Started()) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            const bool held = !Room();
            ++FEntered;
            DropStale();
            wake = held && Room() && !FStack.empty();
        }
        // Only readers held back by the walk wait for it: a wake of each reader at each folder
        // would cost the walk more than their reading saves it.
        if (wake) FWake.notify_all();
        return;
    }
    ++FEntered;
    FSampleTime += OpenTime;
    if (mode == TReadAheadMode::Auto && ++FSampled < SampleFolders) return;
    static const bool severalProcessors = std::thread::hardware_concurrency() > 1;
    const bool slow = FSampleTime >= SlowOpen * FSampled;
    const bool wide = severalProcessors && FSampleEntries >= WideFolder * FSampled;
    if (mode == TReadAheadMode::Auto && !slow && !wide) {
        FSampled = 0;
        FSampleTime = {};
        FSampleEntries = 0;
        return;
    }
    Start(Root);
}

void TReadAhead::ReadHere(size_t Entries) {
    if (!Started()) FSampleEntries += Entries;
}

std::vector<char> TReadAhead::Take(dev_t Device, ino_t Inode) {
    if (!Started() || Device != FDevice || Sys().GetDents != RealSysCalls().GetDents) return {};
    std::vector<char> records;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        const auto kept = FKept.find(Inode);
        if (kept == FKept.end()) return {};
        const bool held = !Room();
        records = std::move(kept->second.Records);
        FKept.erase(kept);
        FKeptBytes -= records.size();
        wake = held && Room();
    }
    if (wake) FWake.notify_all();
    return records;
}

// Keeps the listing of the folder Inode for the walk (under the lock).
void TReadAhead::Keep(ino_t Inode, std::vector<char> Records) {
    const size_t size = Records.size();
    const auto [kept, added] = FKept.try_emplace(Inode, TKept{std::move(Records), FEntered});
    if (!added) return;
    FKeptBytes += size;
    FKeptOrder.emplace_back(FEntered, Inode);
}

// Drops the listings of the folders the walk passed by (under the lock).
void TReadAhead::DropStale() {
    while (!FKeptOrder.empty() && FKeptOrder.front().first + Lead < FEntered) {
        const auto [stamp, inode] = FKeptOrder.front();
        FKeptOrder.pop_front();
        const auto kept = FKept.find(inode);
        if (kept == FKept.end() || kept->second.Stamp != stamp) continue;  // taken already
        FKeptBytes -= kept->second.Records.size();
        FKept.erase(kept);
    }
}

// Counted while it is open.
TReadAhead::TShared TReadAhead::Share(int Fd) {
    ++FOpenHandles;
    return TShared(new int(Fd), [this](const int* Shared) {
        ReaderCalls().Close(*Shared);
        delete Shared;
        --FOpenHandles;
    });
}

void TReadAhead::Start(const TFileHandle& Root) {
    const int fd = DuplicateHandle(Root).Release();
    if (fd < 0) return;
    FRead = FEntered;
    FStack.push_back({Share(fd), "."});
    // Signals stay with the run's thread: a reader never runs a handler.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    try {
        for (unsigned i = 0; i < ReadAheadReaders; ++i) FThreads.emplace_back(&TReadAhead::Read, this);
    } catch (const std::system_error&) {
        // No thread to be had: the walk simply reads on its own.
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void TReadAhead::Read() {
    std::vector<char> buffer(BufferSize);
    std::vector<std::string> children;
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStop || (!FStack.empty() && Room()); });
        if (FStop) return;
        TItem item = std::move(FStack.back());
        FStack.pop_back();
        ++FRead;
        lock.unlock();
        try {
            ReadFolder(std::move(item), buffer, children);
        } catch (const std::bad_alloc&) {
            // Out of memory: this folder is not read ahead; the walk reads it itself.
        }
        lock.lock();
    }
}

// Opens and reads one folder, and keeps its listing for the walk; its subfolders the walk will
// enter go on the stack, first one last. When they do not all fit under MaxQueued, the first of
// them do (the walk enters them first) and the walk reads the others itself.
void TReadAhead::ReadFolder(TItem Item, std::vector<char>& Buffer, std::vector<std::string>& Children) {
    const int fd = OpenSubdirectoryFd(*Item.Parent, Item.Name.c_str(), ReaderCalls());
    Item.Parent.reset();  // the last subfolder read closes its parent
    if (fd < 0) return;
    const TShared folder = Share(fd);
    // The walk's own rule: not past another file system or a mount point below the listed folder.
    TFolderIdentity identity;
    if (CheckFolder(fd, ReaderCalls(), FDevice, Item.Name != ".", nullptr, identity) != TEntered::Entered) return;
    static const TFileHandle noHandle;  // the records are read here: the reader below makes no call
    std::vector<char> records;
    bool keep = true;
    Children.clear();
    for (;;) {
        const long n = ReaderCalls().GetDents(fd, Buffer.data(), Buffer.size());
        if (n <= 0) {
            keep = keep && n == 0;  // a listing cut short by an error is the walk's to read and report
            break;
        }
        keep = keep && records.size() + static_cast<size_t>(n) <= MaxFolderListed;
        if (keep)
            records.insert(records.end(), Buffer.data(), Buffer.data() + n);
        else
            records = {};
        TDirectoryReader read(noHandle, std::span<const char>(Buffer.data(), static_cast<size_t>(n)));
        while (read.Next()) {
            // The walk's rule for the folders it enters (hidden names and skipped folders included).
            if (read.Type() != DT_DIR || (FFolderWanted && !FFolderWanted(read.NameView()))) continue;
            Children.emplace_back(read.NameView());
        }
    }
    std::lock_guard<std::mutex> lock(FMutex);
    if (FStop) return;
    if (keep && !records.empty()) Keep(identity.Inode, std::move(records));
    if (Children.empty() || FOpenHandles.load() > FMaxHandles || FStack.size() >= MaxQueued) return;
    const size_t fit = std::min(Children.size(), MaxQueued - FStack.size());
    for (size_t i = fit; i-- > 0;) FStack.push_back({folder, std::move(Children[i])});
    FWake.notify_all();
}
