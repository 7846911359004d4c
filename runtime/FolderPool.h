// A small pool of worker threads that acts on the entries of several folders at once, one folder
// per worker at a time, while the thread that hands the folders over takes the results back in
// the order it handed them over.
#pragma once

#include "FileHandle.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// How many workers a run's deletes (and a preview's stats) use: the environment variable
// PURGELL_DELETE_WORKERS when it holds a number from 1 to 16 (1: the run's own thread alone, as
// without a pool), else the machine's cores, at most MaxWorkers. The kernel locks a folder for
// each removal from it, so removals overlap only across folders, and a few workers are all that
// pays.
unsigned DeleteWorkers();
inline constexpr unsigned MaxWorkers = 4;

// Starts Count threads running Body with every signal blocked, so that signals stay with the
// thread that asked; fewer (maybe none) when the system has no thread to give.
std::vector<std::thread> StartWorkers(unsigned Count, const std::function<void()>& Body);

// The pool. A folder is handed over with its own handle (the pool closes it), the entries to act
// on, in the order their results are wanted, and a tag of the caller's (its path, say). Task runs
// on a worker for each entry, with the folder's handle; its result comes back on the handing
// thread through Sink, with the folder's tag, entry after entry in the order they were handed
// over: the results of one folder never before those of a folder handed over earlier.
//
// Policies:
// - Window: at most MaxFolders folders (or parts) and MaxEntries entries are in the pool at once;
//   Add waits for room, delivering the results that are ready meanwhile. A folder of more than
//   PartEntries entries is handed over in parts; the parts of one folder (same Key) never run at
//   once. The window bounds what a killed process loses: at most MaxEntries entries acted on
//   (files deleted) whose results were not yet delivered (their lines), about a batch of lines.
// - Stop: once *Stop is set (or a Task threw), each worker ends after the entry in its hands; the
//   entries not begun are dropped without a result, so every entry acted on is delivered.
// - Errors: an exception from Task ends the pool as a stop does; Drain delivers every result
//   there is and then rethrows it on the handing thread. An exception from Sink leaves the
//   pool to its destructor, which begins no other entry and waits for those in the workers'
//   hands.
template <class TEntry, class TResult, class TTag = std::string>
class TFolderPool {
public:
    using TTask = std::function<TResult(const TFileHandle& Dir, const TEntry& Entry)>;
    using TSink = std::function<void(const TTag& Tag, const TEntry& Entry, TResult& Result)>;

    static constexpr size_t MaxFolders = 16;
    static constexpr size_t MaxEntries = 1024;
    static constexpr size_t PartEntries = 256;
    static constexpr size_t WakeEntries = PartEntries;  // see Enqueue
    static constexpr size_t WakeResults = 16;           // see RunPart

    TFolderPool(unsigned Workers, TTask Task, TSink Sink, const std::atomic<bool>* Stop = nullptr)
        : FTask(std::move(Task)), FSink(std::move(Sink)), FStop(Stop) {
        FWorkers = StartWorkers(Workers, [this] { Work(); });
    }
    ~TFolderPool() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FHalted = true;
        }
        FWork.notify_all();
        for (std::thread& worker : FWorkers) worker.join();
    }
    TFolderPool(const TFolderPool&) = delete;
    TFolderPool& operator=(const TFolderPool&) = delete;

    // False when no worker could be started (or none was asked for): Add then acts on each entry
    // itself.
    bool Running() const noexcept { return !FWorkers.empty(); }

    // Hands a folder over (see the class). Key tells one folder from another (its inode, say).
    // Without workers the entries are acted on and delivered here, in order.
    void Add(TFileHandle Dir, uint64_t Key, TTag Tag, std::vector<TEntry> Entries) {
        if (Entries.empty()) return;
        if (!Running()) {
            ActHere(Dir, Tag, Entries);
            return;
        }
        auto shared = std::make_shared<TFileHandle>(std::move(Dir));
        for (size_t from = 0; from < Entries.size(); from += PartEntries) {
            const size_t to = std::min(Entries.size(), from + PartEntries);
            auto part = std::make_unique<TPart>(shared, Key, Tag);
            part->Entries.assign(std::make_move_iterator(Entries.begin() + from),
                                 std::make_move_iterator(Entries.begin() + to));
            part->Results.resize(part->Entries.size());
            Enqueue(std::move(part));
        }
    }

    // Delivers the results that are ready, in order, without waiting.
    void DeliverReady() { Deliver(false); }

    // Whether every result handed over has been delivered (those ready are delivered here): a
    // folder acted on by ActHere then keeps its place in the order.
    bool Idle() {
        Deliver(false);
        std::lock_guard<std::mutex> lock(FMutex);
        return FQueue.empty();
    }

    // Acts on a folder's entries and delivers their results on this thread, through Dir itself,
    // once the pool is Idle: a small folder costs then no handle of its own, nor a worker's wake
    // on either side, which cost more than looking at a file or two.
    void ActHere(const TFileHandle& Dir, const TTag& Tag, const std::vector<TEntry>& Entries) {
        for (const TEntry& entry : Entries) {
            if (Stopping()) return;
            TResult result = FTask(Dir, entry);
            FSink(Tag, entry, result);
        }
    }

    // Ends the pool as a stop does (a caller's sink that can take no more results, say): no worker
    // begins another entry, and Drain delivers those acted on.
    void StopBeginning() { Halt(nullptr); }

    // Waits until every entry handed over has been acted on (or dropped after a stop), delivers
    // every result, then rethrows a Task's exception, if any.
    void Drain() {
        Deliver(true);
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            error = std::exchange(FError, nullptr);
        }
        if (error) std::rethrow_exception(error);
    }

private:
    // One folder, or one part of a large one. Done counts the entries acted on; the worker
    // publishes each result before it counts it.
    struct TPart {
        TPart(std::shared_ptr<TFileHandle> Dir, uint64_t Key, TTag Tag)
            : Dir(std::move(Dir)), Key(Key), Tag(std::move(Tag)) {}
        std::shared_ptr<TFileHandle> Dir;
        uint64_t Key;
        TTag Tag;
        std::vector<TEntry> Entries;
        std::vector<TResult> Results;
        std::atomic<size_t> Done{0};
        bool Begun = false;     // a worker took it (under FMutex)
        bool Finished = false;  // no more results will come (under FMutex)
        size_t Delivered = 0;   // handing thread only
    };

    bool Stopping() const noexcept { return FStop && FStop->load(std::memory_order_relaxed); }

    // A worker is woken for a part when none is at work, or when the entries waiting for one are
    // many: a worker at work takes the next part without sleeping, so that a small folder costs
    // no wake of a thread (the walk of small folders is slower than their workers).
    void Enqueue(std::unique_ptr<TPart> Part) {
        const size_t size = Part->Entries.size();
        bool wake = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                if (FHalted) return;  // after an error nothing more is begun
                if (FQueue.empty() || (FQueue.size() < MaxFolders && FEntries + size <= MaxEntries)) {
                    FEntries += size;
                    FUntaken += size;
                    FQueue.push_back(std::move(Part));
                    wake = FActive == 0 || FUntaken >= WakeEntries;
                    break;
                }
            }
            DeliverOldest();
        }
        if (wake) FWork.notify_one();
    }

    // Delivers what the oldest part has ready, waiting for at least one more of its results (or
    // its end); removes it once it is finished and delivered.
    void DeliverOldest() {
        TPart* part;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            part = FQueue.front().get();
            WaitForResult(lock, *part);
        }
        DeliverPart(*part);
        RetireFinished();
    }

    void Deliver(bool Wait) {
        for (;;) {
            TPart* part;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                if (FQueue.empty()) return;
                part = FQueue.front().get();
                if (Wait) WaitForResult(lock, *part);
            }
            const bool progressed = DeliverPart(*part);
            if (!RetireFinished() && !Wait && !progressed) return;
        }
    }

    // Waits (FMutex held) until the part has a result not yet delivered, or its end. FWaiting
    // tells the workers to wake this thread for each result meanwhile; while it does not wait,
    // they publish their results without the lock or a wake (see RunPart).
    void WaitForResult(std::unique_lock<std::mutex>& Lock, const TPart& Part) {
        if (!Part.Begun) FWork.notify_all();  // no worker may have been woken for it (see Enqueue)
        FWaiting.store(true);
        FDone.wait(Lock, [&] { return Part.Finished || Part.Done.load() > Part.Delivered; });
        FWaiting.store(false);
    }

    // Hands the part's new results to the sink; true when there were any.
    bool DeliverPart(TPart& Part) {
        const size_t done = Part.Done.load(std::memory_order_acquire);
        const bool any = done > Part.Delivered;
        while (Part.Delivered < done) {
            const size_t i = Part.Delivered++;
            FSink(Part.Tag, Part.Entries[i], Part.Results[i]);
        }
        return any;
    }

    // Removes the oldest part once it is finished and every result of it delivered.
    bool RetireFinished() {
        std::unique_ptr<TPart> retired;  // released outside the lock: it may close the folder
        std::lock_guard<std::mutex> lock(FMutex);
        if (FQueue.empty()) return false;
        TPart& front = *FQueue.front();
        if (!front.Finished || front.Delivered < front.Done.load(std::memory_order_acquire)) return false;
        FEntries -= front.Entries.size();
        retired = std::move(FQueue.front());
        FQueue.pop_front();
        return true;
    }

    // The next part no worker has taken whose folder no other worker is in; null when none.
    TPart* NextPart() {
        for (auto& part : FQueue) {
            if (part->Begun) continue;
            bool busy = false;
            for (auto& other : FQueue)
                if (other->Begun && !other->Finished && other->Key == part->Key) busy = true;
            if (!busy) return part.get();
        }
        return nullptr;
    }

    void Work() {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            TPart* part = nullptr;
            FWork.wait(lock, [&] { return FHalted || (part = NextPart()) != nullptr; });
            if (FHalted) return;
            part->Begun = true;
            FUntaken -= part->Entries.size();
            ++FActive;
            lock.unlock();
            RunPart(*part);
            lock.lock();
            --FActive;
            part->Finished = true;
            FDone.notify_all();
            if (PartWaitsFor(*part)) FWork.notify_all();  // a later part of the same folder may now begin
        }
    }

    // Whether a part no worker has taken is of the same folder as Part (FMutex held).
    bool PartWaitsFor(const TPart& Part) const {
        return std::any_of(FQueue.begin(), FQueue.end(),
                           [&](const auto& other) { return !other->Begun && other->Key == Part.Key; });
    }

    // Acts on the part's entries in order until the end, a stop or an error.
    void RunPart(TPart& Part) {
        const TFileHandle& dir = *Part.Dir;
        for (size_t i = 0; i < Part.Entries.size(); ++i) {
            if (Stopping() || FHalted) return;
            try {
                Part.Results[i] = FTask(dir, Part.Entries[i]);
            } catch (...) {
                Halt(std::current_exception());
                return;
            }
            // Sequentially consistent with FWaiting's store and read in WaitForResult: either that
            // wait sees this result, or this sees the wait. Taking the lock before the wake then
            // makes sure the waiting thread is asleep on FDone, so that the wake cannot be missed.
            // The waiting thread is woken for every WakeResults results (the part's end wakes it
            // in any case, see Work): a wake for each was most of a delete's time on both sides.
            Part.Done.store(i + 1);
            if ((i + 1) % WakeResults == 0 && FWaiting.load()) {
                { const std::lock_guard<std::mutex> lock(FMutex); }
                FDone.notify_all();
            }
        }
    }

    // After an error: no worker begins another entry, and the parts no worker took end with no
    // result.
    void Halt(std::exception_ptr Error) {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FError) FError = Error;
        FHalted = true;
        for (auto& part : FQueue)
            if (!part->Begun) {
                part->Begun = true;
                part->Finished = true;
            }
        FUntaken = 0;
        FWork.notify_all();
        FDone.notify_all();
    }

    const TTask FTask;
    const TSink FSink;
    const std::atomic<bool>* const FStop;
    std::mutex FMutex;
    std::condition_variable FWork;  // a part to take, or the end
    std::condition_variable FDone;  // a result, or a part finished
    std::deque<std::unique_ptr<TPart>> FQueue;  // in the order handed over
    size_t FEntries = 0;
    size_t FUntaken = 0;  // entries of the parts no worker has taken
    unsigned FActive = 0;  // workers in a part
    std::atomic<bool> FHalted{false};  // an error or the end: no entry is begun (set under FMutex)
    std::atomic<bool> FWaiting{false};  // the handing thread waits on FDone (set under FMutex)
    std::exception_ptr FError;
    std::vector<std::thread> FWorkers;
};
