#include "RunLimits.h"

#include "RunPlan.h"

#include <algorithm>
#include <thread>

TLimitedAction::TLimitedAction(std::unique_ptr<TAction> Inner, const TRunPlan& Plan, TRunReport& Report,
                               std::atomic<bool>& Stop)
    : TAction(Report, false), FInner(std::move(Inner)), FMaxCount(Plan.MaxCount), FMaxBytes(Plan.MaxBytes),
      FMaxRate(Plan.MaxRate), FStop(Stop) {}

bool TLimitedAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
                           bool Examined) {
    return Take(Rec) && FInner->Apply(Dir, DirPath, Name, Rec, Examined);
}

TActOutcome TLimitedAction::ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const {
    if (Take(Rec)) return FInner->ActAway(Dir, Name, Rec);
    TActOutcome held;
    held.Kept = TKeptBy::Limit;
    return held;
}

bool TLimitedAction::ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                                 const TActOutcome& Outcome) {
    if (Outcome.Kept == TKeptBy::Limit) return false;  // held back: no line, nothing counted
    return FInner->ReportActed(DirPath, Rec, Examined, Outcome);
}

// The count and the bytes are taken in one order on every thread, and a share taken is never given
// back, so that no two workers both pass the last place.
bool TLimitedAction::Take(const TSearchRec& Rec) const {
    if (FReached.load(std::memory_order_relaxed) != TRunLimit::None) return false;
    if (FMaxCount >= 0 && FCount.fetch_add(1, std::memory_order_relaxed) >= FMaxCount) {
        HoldBack(TRunLimit::Count);
        return false;
    }
    if (FMaxBytes >= 0) {
        int64_t bytes = FBytes.load(std::memory_order_relaxed);
        do {
            if (Rec.Size > FMaxBytes - bytes) {
                HoldBack(TRunLimit::Bytes);
                return false;
            }
        } while (!FBytes.compare_exchange_weak(bytes, bytes + Rec.Size, std::memory_order_relaxed));
    }
    if (FMaxRate > 0) Pace();
    return true;
}

void TLimitedAction::HoldBack(TRunLimit Limit) const {
    TRunLimit none = TRunLimit::None;
    FReached.compare_exchange_strong(none, Limit, std::memory_order_relaxed);
    FStop.store(true, std::memory_order_relaxed);
}

// Slots one 1/MaxRate of a second apart, the first at once; the wait is cut into short sleeps so
// that a stop request ends it soon.
void TLimitedAction::Pace() const {
    using namespace std::chrono;
    const auto step = duration_cast<steady_clock::duration>(duration<double>(1.0 / static_cast<double>(FMaxRate)));
    steady_clock::time_point slot;
    {
        const std::lock_guard<std::mutex> lock(FPaceLock);
        slot = std::max(FNextSlot, steady_clock::now());
        FNextSlot = slot + step;
    }
    for (auto now = steady_clock::now(); now < slot && !FStop.load(std::memory_order_relaxed); now = steady_clock::now())
        std::this_thread::sleep_for(std::min<steady_clock::duration>(slot - now, milliseconds(50)));
}

std::unique_ptr<TAction> WithLimits(std::unique_ptr<TAction> Action, const TRunPlan& Plan, TRunReport& Report,
                                    std::atomic<bool>& Stop, const TLimitedAction*& Limits) {
    Limits = nullptr;
    if (!Plan.LimitsInUse()) return Action;
    auto limited = std::make_unique<TLimitedAction>(std::move(Action), Plan, Report, Stop);
    Limits = limited.get();
    return limited;
}
