// The limits of one run (JobFilters.h): at most MaxCount files, at most MaxBytes of their sizes,
// at most MaxRate files a second. An action wraps the run's own one and holds each file back once
// a limit is reached, so that the run stops there as a stop request stops it.
#pragma once

#include "Action.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

struct TRunPlan;

// Wraps Inner (the whole action chain below it; Report is its report). Each file the walk hands
// over takes its share of the limits before Inner acts on it, on whatever thread acts: the count
// and the bytes exactly, whatever the workers' order. The first file a limit holds back gets no
// line, sets Stop and ends the run after the files in hand; Reached says which limit that was.
// A file counts once it is handed to Inner, whether it then goes, is refused or has vanished.
class TLimitedAction final : public TAction {
public:
    TLimitedAction(std::unique_ptr<TAction> Inner, const TRunPlan& Plan, TRunReport& Report,
                   std::atomic<bool>& Stop);

    TRunLimit Reached() const noexcept { return FReached.load(std::memory_order_relaxed); }

    bool NeedsDetails() const noexcept override { return FMaxBytes >= 0 || FInner->NeedsDetails(); }
    bool NeedsDirectory() const noexcept override { return FInner->NeedsDirectory(); }
    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override { return FInner->BeginListed(Dir, Path); }
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override { return FInner->MayEnter(Device, Inode); }
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override;
    bool ActsAway() const noexcept override { return FInner->ActsAway(); }
    TActOutcome ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const override;
    bool ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                     const TActOutcome& Outcome) override;
    bool ListsFromDetails() const noexcept override { return FInner->ListsFromDetails(); }

private:
    // Takes Rec's share of the limits; false, with the run stopped, when a limit holds it back.
    bool Take(const TSearchRec& Rec) const;
    void HoldBack(TRunLimit Limit) const;
    // Waits until the rate lets the next file go (a stop request ends the wait).
    void Pace() const;

    std::unique_ptr<TAction> FInner;
    const int64_t FMaxCount;
    const int64_t FMaxBytes;
    const int64_t FMaxRate;
    std::atomic<bool>& FStop;
    mutable std::atomic<int64_t> FCount{0};
    mutable std::atomic<int64_t> FBytes{0};
    mutable std::atomic<TRunLimit> FReached{TRunLimit::None};
    mutable std::mutex FPaceLock;
    mutable std::chrono::steady_clock::time_point FNextSlot{};  // when the next file may go
};

// Action within the plan's limits: wrapped when one is in use (Limits then points at the wrapper,
// else it is null).
std::unique_ptr<TAction> WithLimits(std::unique_ptr<TAction> Action, const TRunPlan& Plan, TRunReport& Report,
                                    std::atomic<bool>& Stop, const TLimitedAction*& Limits);
