// TPurgell's act on what a preview listed (ListedFiles.h).
#include "Purgell.h"

#include "ListedFiles.h"
#include "RunLimits.h"
#include "RunPlan.h"
#include "TrashRecord.h"
#include "RunReport.h"

void TPurgell::SetKeepListed(bool Value) {
    FKeepListed = Value;
    if (!Value) ForgetListed();
}

bool TPurgell::HasListed() const noexcept { return FListed && FListed->Complete(); }

void TPurgell::ForgetListed() {
    if (FListed) FListed->Clear();
}

TListedFiles* TPurgell::KeepListed() {
    if (!FKeepListed || !GetPreview()) return nullptr;
    if (!FListed) FListed = std::make_shared<TListedFiles>();
    return FListed.get();
}

void TPurgell::RunListed(TStrings& Output) {
    FTrashPurge.reset();
    RunListedFiles(Output);
    // What a preview listed is acted on for real.
    PurgeTrashAfterRun(false);
}

void TPurgell::RunListedFiles(TStrings& Output) {
    FRunResult = TRunResult();
    // However the act ends, the list is spent, and a stop request that came too late to end it
    // must not end the next run.
    struct TEnd {
        TPurgell& Job;
        ~TEnd() {
            Job.ForgetListed();
            Job.FStopRequested.store(false, std::memory_order_relaxed);
        }
    } end{*this};
    if (!HasListed()) {
        Output.Clear();
        return;
    }
    bool given = false;
    ActOnLists([&](TListedFiles& Into) {
        if (given) return false;
        given = true;
        std::swap(Into, *FListed);
        return true;
    }, Output, "listed", nullptr);
}

void TPurgell::RunPlanned(const std::function<bool(TListedFiles&)>& NextGroup, TStrings& Output, TListedCounts& Left) {
    FTrashPurge.reset();
    FRunResult = TRunResult();
    struct TForgetStopRequest {
        std::atomic<bool>& Flag;
        ~TForgetStopRequest() { Flag.store(false, std::memory_order_relaxed); }
    } forget{FStopRequested};
    ForgetListed();
    ActOnLists(NextGroup, Output, "planned", &Left);
    PurgeTrashAfterRun(false);
}

void TPurgell::ActOnLists(const std::function<bool(TListedFiles&)>& Next, TStrings& Output, const char* Since,
                          TListedCounts* Left) {
    Output.Clear();
    // The plan of the same job run for real: a delete, or the move to the trash.
    TJob job = FJob;
    job.Preview = false;
    const TRunPlan plan(job, 0);
    TRunReport report(Output, plan.LongLines, FRunResult, FOnOutcome);
    const std::unique_ptr<TTrashRecordWriter> record = NewTrashRecord(plan);
    std::unique_ptr<TAction> action = MakeAction(plan, report, {FOnTrashUnusable, FOnTrashRefused, record.get()});
    const TLimitedAction* limits = nullptr;
    action = WithLimits(std::move(action), plan, report, FStopRequested, limits);
    TListedFiles group;
    while (!FStopRequested.load(std::memory_order_relaxed) && Next(group)) {
        ActOnListed(group, *action, report, {FOnProgress, &FStopRequested, Since, Left});
        group.Clear();
    }
    FRunResult.Stopped = FStopRequested.load(std::memory_order_relaxed);
    if (limits) FRunResult.Limit = limits->Reached();
}
