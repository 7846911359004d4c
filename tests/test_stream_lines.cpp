// The command line's lines go out in batches: one write per batch of whole lines, at most 64 KiB
// (a longer line alone), in the order they were added, the first line at once; a batch left
// waiting is written by its age alone; a failed write is reported with its errno once the line is
// counted.
#include "Exceptions.h"
#include "StreamLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

constexpr std::chrono::milliseconds Never{3600 * 1000};  // no batch ages during a test

// Records each write as one batch; Limit > 0 takes at most that many bytes per call; Error > 0
// fails every call with that errno.
struct TRecorder {
    size_t Limit = 0;
    int Error = 0;
    std::mutex Lock;
    std::condition_variable Written;
    std::vector<std::string> Batches;

    TStreamLines::TWrite Write() {
        return [this](int, const void* Data, size_t Size) -> ssize_t {
            const std::lock_guard<std::mutex> lock(Lock);
            if (Error > 0) {
                errno = Error;
                return -1;
            }
            const size_t n = Limit > 0 && Size > Limit ? Limit : Size;
            Batches.emplace_back(static_cast<const char*>(Data), n);
            Written.notify_all();
            return static_cast<ssize_t>(n);
        };
    }
    std::string All() {
        const std::lock_guard<std::mutex> lock(Lock);
        std::string all;
        for (const std::string& b : Batches) all += b;
        return all;
    }
};

std::string LineOf(int I) { return "/srv/tmp/" + std::string(static_cast<size_t>(I % 97), 'x') + std::to_string(I); }

}  // namespace

TEST(StreamLines, LinesGoOutInFullBatchesOfWholeLinesInTheirOrder) {
    TRecorder recorder;
    std::string expected;
    {
        TStreamLines lines(1, '\n', Never, recorder.Write());
        for (int i = 0; i < 20000; ++i) {
            lines.Add(LineOf(i));
            expected += LineOf(i) + "\n";
        }
        lines.Flush();
        EXPECT_EQ(lines.Count(), 20000);
    }
    EXPECT_EQ(recorder.All(), expected) << "every line, once, in the order added";
    ASSERT_GT(recorder.Batches.size(), 2u);
    EXPECT_EQ(recorder.Batches.front(), LineOf(0) + "\n") << "the first line goes out at once";
    for (size_t i = 1; i < recorder.Batches.size(); ++i) {
        const std::string& batch = recorder.Batches[i];
        EXPECT_LE(batch.size(), TStreamLines::BatchBytes) << "batch " << i;
        EXPECT_EQ(batch.back(), '\n') << "batch " << i << " ends inside a line";
        if (i + 1 == recorder.Batches.size()) continue;
        const std::string& next = recorder.Batches[i + 1];
        EXPECT_GT(batch.size() + next.find('\n') + 1, TStreamLines::BatchBytes)
            << "batch " << i << " was written before it was full";
    }
}

TEST(StreamLines, ALineLongerThanABatchGoesOutAloneAndShortWritesLoseNothing) {
    TRecorder recorder;
    recorder.Limit = 1000;
    const std::string longLine(TStreamLines::BatchBytes + 10, 'y');
    {
        TStreamLines lines(1, '\0', Never, recorder.Write());
        lines.Add("a");
        lines.Add(longLine);
        lines.Add("b");
        lines.Flush();
    }
    EXPECT_EQ(recorder.All(), std::string("a") + '\0' + longLine + '\0' + "b" + '\0');
}

TEST(StreamLines, ABatchIsWrittenByItsAgeWhileNothingMoreIsAdded) {
    TRecorder recorder;
    TStreamLines lines(1, '\n', std::chrono::milliseconds(1), recorder.Write());
    lines.Add("/srv/tmp/a.tmp");
    std::unique_lock<std::mutex> lock(recorder.Lock);
    // The bound only keeps a broken writer from hanging the test.
    EXPECT_TRUE(recorder.Written.wait_for(lock, std::chrono::seconds(30), [&] { return !recorder.Batches.empty(); }))
        << "a line added while the run waits must reach the output without a Flush";
    if (!recorder.Batches.empty()) EXPECT_EQ(recorder.Batches.front(), "/srv/tmp/a.tmp\n");
}

TEST(StreamLines, AFailedWriteIsReportedWithItsErrnoAfterTheLineIsCounted) {
    TRecorder recorder;
    recorder.Error = EPIPE;
    TStreamLines lines(1, '\n', Never, recorder.Write());
    EXPECT_THROW(lines.Add("NOT DELETED: /srv/tmp/a.tmp"), EInOutError) << "the first line is written at once";
    EXPECT_EQ(lines.WriteError(), EPIPE);
    EXPECT_THROW(lines.Add("/srv/tmp/b.tmp"), EInOutError);
    EXPECT_THROW(lines.Flush(), EInOutError);
    EXPECT_EQ(lines.Count(), 2) << "a line is counted before its write is tried: its file was handled";
    EXPECT_EQ(lines.RefusedCount(), 1);
}

// The lines a failed output never got are counted: those of the batch it failed on (a line cut
// short among them) and each added after.
TEST(StreamLines, TheLinesAFailedOutputNeverGotAreCounted) {
    size_t room = 0;
    bool first = true;
    TStreamLines lines(1, '\n', Never, [&](int, const void*, size_t Size) -> ssize_t {
        if (first) {
            first = false;
            return static_cast<ssize_t>(Size);
        }
        if (room == 0) {
            errno = EFBIG;
            return -1;
        }
        const size_t n = std::min(room, Size);
        room -= n;
        return static_cast<ssize_t>(n);
    });
    lines.Add("/srv/a");  // written at once
    EXPECT_EQ(lines.LostCount(), 0);
    for (const char* line : {"/srv/b", "/srv/c", "/srv/d"}) lines.Add(line);
    room = 10;  // "/srv/b\n" and "/sr" of the next
    EXPECT_THROW(lines.Flush(), EInOutError);
    EXPECT_EQ(lines.LostCount(), 2) << "/srv/c was cut short, /srv/d never went";
    EXPECT_THROW(lines.Add("/srv/e"), EInOutError);
    EXPECT_EQ(lines.LostCount(), 3);
}

// While a batch is being written no other is gathered, so that a write that fails loses at most
// that one batch: the line added meanwhile waits, and then meets the failure.
TEST(StreamLines, NoBatchIsGatheredWhileOneIsBeingWritten) {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    bool writing = false, release = false;
    TStreamLines lines(1, '\n', std::chrono::milliseconds(1), [&](int, const void*, size_t Size) -> ssize_t {
        std::unique_lock<std::mutex> held(lock);
        if (++calls == 1) return static_cast<ssize_t>(Size);
        writing = true;
        changed.notify_all();
        changed.wait(held, [&] { return release; });
        errno = EFBIG;
        return -1;
    });
    lines.Add("/srv/a");  // written at once
    lines.Add("/srv/b");  // written by its age, on the writer's thread, which then waits
    {
        std::unique_lock<std::mutex> held(lock);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(30), [&] { return writing; }));
    }
    std::atomic<bool> returned{false};
    bool refused = false;
    std::thread adder([&] {
        try {
            lines.Add("/srv/c");
        } catch (const EInOutError&) {
            refused = true;
        }
        returned = true;
    });
    // Time enough for an Add that does not wait to return; one that waits never fails this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool gotPast = returned;
    {
        const std::lock_guard<std::mutex> held(lock);
        release = true;
    }
    changed.notify_all();
    adder.join();
    EXPECT_FALSE(gotPast) << "a line was gathered into a second batch while the first was being written";
    EXPECT_TRUE(refused) << "the line added after the failed batch must meet its failure";
    EXPECT_EQ(lines.LostCount(), 2);
}
