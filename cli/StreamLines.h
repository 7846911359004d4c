// A TStrings that writes its lines to a file descriptor in batches and keeps none of them.
#pragma once

#include "RunResult.h"
#include "Strings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

// Lines are gathered and written with one write per batch: a batch is written once it would pass
// BatchBytes, once its first line is MaxAge old (by a thread of its own, so also while the run
// waits on a disk or a lock), and at Flush; the first line of all is written at once, so that an
// output that cannot be written is found after the first file. A batch holds whole lines only,
// and Add waits while a batch is being written, so that the lines not yet written (those a failed
// write loses) are never more than one batch.
class TStreamLines : public TStrings {
public:
    // "NOT DELETED: " lines are counted apart, so that a front end can tell refusals.
    static constexpr std::string_view RefusedPrefix = RefusedLinePrefix;
    static constexpr size_t BatchBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds BatchAge{5};
    using TWrite = std::function<ssize_t(int Fd, const void* Data, size_t Size)>;

    // LineEnd ends each line ('\0' for names that may hold line breaks); an Fd below 0 writes
    // nothing and only counts. Write stands for write(2), for tests.
    explicit TStreamLines(int Fd, char LineEnd = '\n', std::chrono::milliseconds MaxAge = BatchAge,
                          TWrite Write = {});
    // Writes what is left, as Flush does, without throwing.
    ~TStreamLines() override;
    TStreamLines(const TStreamLines&) = delete;
    TStreamLines& operator=(const TStreamLines&) = delete;

    int Count() const override { return FCount; }
    // The lines are gone once written: reading one back throws std::logic_error.
    std::string Get(int Index) const override;
    // Counts S, then adds it and a line end to the batch; throws EInOutError when a write of the
    // lines has failed (the line is counted: the file it reports has been handled).
    int Add(const std::string& S) override;
    // Starts a new count; what was added stays added.
    void Clear() override;
    void Delete(int Index) override;
    // Writes every line added so far; throws EInOutError when a write of the lines has failed.
    void Flush();

    // The lines' own counts, for a caller that has only the lines; a run's front end reads the
    // engine's run result instead.
    int RefusedCount() const noexcept { return FRefused; }
    // Lines of removed emptied folders (a path ending in "/"), refusals not counted.
    int FolderCount() const noexcept { return FFolders; }
    // The errno of the write that failed (EPIPE: the reader went away), 0 while none has.
    int WriteError() const noexcept { return FWriteError.load(std::memory_order_relaxed); }
    // Lines counted that never reached the output whole, once a write has failed (0 before, and
    // without an output). A run's deletes are at most one batch ahead of the lines: no batch is
    // gathered while the one before is being written.
    int LostCount() const noexcept {
        return WriteError() == 0 ? 0 : FAdded - FWritten.load(std::memory_order_relaxed);
    }

private:
    using TClock = std::chrono::steady_clock;

    [[noreturn]] void ThrowWriteError() const;
    // Writes the batch gathered so far, in the order it was added; records a failure.
    void WriteBatch();
    void WriteAll(const std::string& Bytes);
    // The thread that writes a batch once it is MaxAge old.
    void WriteAgedBatches();

    const int FFd;
    const char FLineEnd;
    const std::chrono::milliseconds FMaxAge;
    const TWrite FWrite;
    int FFolders = 0;
    int FCount = 0;
    int FRefused = 0;
    std::atomic<int> FWriteError{0};
    int FAdded = 0;                // lines given to the output, whatever Clear does
    std::atomic<int> FWritten{0};  // lines whose line end has been written

    std::mutex FWriting;  // held across a batch's write, taken before FGathering: batches keep their order
    std::string FOut;     // the batch being written (FWriting)
    std::mutex FGathering;
    std::condition_variable FWake;
    std::string FBatch;  // (FGathering)
    TClock::time_point FBatchStarted;
    bool FClosing = false;
    std::thread FAgedWriter;
};
