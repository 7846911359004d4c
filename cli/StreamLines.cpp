#include "StreamLines.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

TStreamLines::TStreamLines(int Fd, char LineEnd, std::chrono::milliseconds MaxAge, TWrite Write)
    : FFd(Fd), FLineEnd(LineEnd), FMaxAge(MaxAge), FWrite(Write ? std::move(Write) : TWrite(::write)) {
    if (FFd < 0) return;  // no output: the lines are counted only
    FBatch.reserve(BatchBytes);
    FOut.reserve(BatchBytes);
    // The writer thread takes no signal: they stay with the run's thread, which they stop.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    FAgedWriter = std::thread(&TStreamLines::WriteAgedBatches, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TStreamLines::~TStreamLines() {
    {
        const std::lock_guard<std::mutex> lock(FGathering);
        FClosing = true;
    }
    FWake.notify_one();
    if (FAgedWriter.joinable()) FAgedWriter.join();
    WriteBatch();
}

std::string TStreamLines::Get(int) const { throw std::logic_error("the lines have been written out"); }

int TStreamLines::Add(const std::string& S) {
    // Counted before anything else: the file the line reports has already been handled.
    if (S.compare(0, RefusedPrefix.size(), RefusedPrefix) == 0) ++FRefused;
    else if (!S.empty() && S.back() == '/') ++FFolders;
    const int index = FCount++;
    if (FFd < 0) return index;
    ++FAdded;
    bool full = false, started = false;
    {
        std::lock_guard<std::mutex> lock(FGathering);
        full = !FBatch.empty() && FBatch.size() + S.size() + 1 > BatchBytes;
    }
    if (full) WriteBatch();
    {
        // Not while a batch is being written: a second one would lose its lines too, should that
        // write fail.
        const std::lock_guard<std::mutex> writing(FWriting);
        const std::lock_guard<std::mutex> lock(FGathering);
        started = FBatch.empty();
        if (started) FBatchStarted = TClock::now();
        FBatch.append(S);
        FBatch.push_back(FLineEnd);
    }
    // The run's first line goes out at once: an output that cannot be written is found after the
    // first file, not a batch later.
    if (index == 0) WriteBatch();
    else if (started) FWake.notify_one();
    if (WriteError() != 0) ThrowWriteError();
    return index;
}

void TStreamLines::Clear() {
    FCount = 0;
    FRefused = 0;
    FFolders = 0;
}

void TStreamLines::Delete(int) { throw std::logic_error("the lines have been written out"); }

void TStreamLines::Flush() {
    WriteBatch();
    if (WriteError() != 0) ThrowWriteError();
}

void TStreamLines::ThrowWriteError() const {
    throw EInOutError(std::string("cannot write the output: ") + std::strerror(WriteError()));
}

void TStreamLines::WriteBatch() {
    const std::lock_guard<std::mutex> writing(FWriting);
    {
        const std::lock_guard<std::mutex> lock(FGathering);
        FOut.swap(FBatch);
    }
    if (!FOut.empty() && WriteError() == 0) WriteAll(FOut);
    FOut.clear();
}

void TStreamLines::WriteAll(const std::string& Bytes) {
    for (size_t done = 0; done < Bytes.size();) {
        const ssize_t n = FWrite(FFd, Bytes.data() + done, Bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            FWriteError.store(n < 0 ? errno : EIO, std::memory_order_relaxed);
            return;
        }
        const auto ends = std::count(Bytes.begin() + static_cast<ptrdiff_t>(done),
                                     Bytes.begin() + static_cast<ptrdiff_t>(done) + n, FLineEnd);
        FWritten.fetch_add(static_cast<int>(ends), std::memory_order_relaxed);
        done += static_cast<size_t>(n);
    }
}

void TStreamLines::WriteAgedBatches() {
    std::unique_lock<std::mutex> lock(FGathering);
    for (;;) {
        FWake.wait(lock, [this] { return FClosing || !FBatch.empty(); });
        if (FClosing) return;
        const TClock::time_point due = FBatchStarted + FMaxAge;
        if (FWake.wait_until(lock, due, [this] { return FClosing; })) return;
        if (FBatch.empty() || TClock::now() < FBatchStarted + FMaxAge) continue;  // written meanwhile
        lock.unlock();
        WriteBatch();
        lock.lock();
    }
}
