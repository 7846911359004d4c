/*
 * Implements TPurgell's setters and getters over its job value, and its run. Setters clamp or gate
 * what they store: a bound below 0 becomes -1, the date bounds change only while the advanced
 * switch and their use flag are on, and the two free-space rules clear each other. A run rebuilds
 * its result, builds a plan and one selection per mask from the job, and stacks the action: the
 * preview's kept list, then the limits, then the retention rules outermost. It then walks each
 * listed directory with all masks, and the trash purge follows. The stop flag is cleared whenever
 * the walks end, even by an exception.
 */
#include "Purgell.h"

#include "Action.h"
#include "DirSearch.h"
#include "EntryText.h"
#include "Exceptions.h"
#include "HandleBudget.h"
#include "ListedFiles.h"
#include "RunLimits.h"
#include "RunPlan.h"
#include "RetentionRun.h"
#include "RunReport.h"
#include "Selection.h"
#include "Sys.h"
#include "TrashRecord.h"
#include "Walk.h"
#include "WalkCore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <vector>

// FJob is default-constructed before the body, so the fields Reset carries over start at TJob's
// own defaults.
TPurgell::TPurgell() { Reset(); }

// Back to a new job's defaults, but the use flags, the bounds and the line form stay: the bounds
// are hidden while the advanced switch is off, and the line form is the caller's, not the job's.
void TPurgell::Reset() {
    // fresh holds TJob's defaults; only the fields copied below survive the reset, and everything
    // else, directories and masks included, goes back to its default.
    TJob fresh;
    fresh.UseFromDate = FJob.UseFromDate;
    fresh.UseToDate = FJob.UseToDate;
    fresh.FromDate = FJob.FromDate;
    fresh.FromTime = FJob.FromTime;
    fresh.ToDate = FJob.ToDate;
    fresh.ToTime = FJob.ToTime;
    fresh.LineForm = FJob.LineForm;
    fresh.CountSpace = FJob.CountSpace;
    fresh.FullDetails = FJob.FullDetails;
    FJob = std::move(fresh);
    FFileName.clear();
    ForgetListed();
}

// 1 when Dir is not an existing directory, 2 when the same string is already listed, else 0 after
// adding it.
int TPurgell::AddDirectory(const std::string& Dir) {
    if (!DirectoryExists(Dir)) return 1;
    if (FJob.Directories.IndexOf(Dir) >= 0) return 2;
    FJob.Directories.Add(Dir);
    return 0;
}

// No check is made: a mask already present is added again.
int TPurgell::AddMask(const std::string& Mask) {
    FJob.Masks.Add(Mask);
    return 0;
}

// 1 when there was nothing to clear, so the caller can tell a no-op apart.
int TPurgell::ClearDirectories() {
    if (FJob.Directories.Count() == 0) return 1;
    FJob.Directories.Clear();
    return 0;
}

int TPurgell::ClearMasks() {
    if (FJob.Masks.Count() == 0) return 1;
    FJob.Masks.Clear();
    return 0;
}

void TPurgell::GetDirectories(TStrings& Target) const { Target.Assign(FJob.Directories); }
void TPurgell::GetMasks(TStrings& Target) const { Target.Assign(FJob.Masks); }

void TPurgell::SetRecursive(bool Value) { FJob.Recursive = Value; }
bool TPurgell::GetRecursive() const { return FJob.Recursive; }
void TPurgell::SetPreview(bool Value) { FJob.Preview = Value; }
bool TPurgell::GetPreview() const { return FJob.Preview; }

int TPurgell::SetFileName(const std::string& Name) {
    FFileName = Name;
    return 0;
}

void TPurgell::SetAdvanced(bool Value) { FJob.Advanced = Value; }
bool TPurgell::GetAdvanced() const { return FJob.Advanced; }

// Without the advanced switch the call is ignored, and the flag keeps its value.
void TPurgell::SetUseFromDate(bool Value) {
    if (GetAdvanced()) FJob.UseFromDate = Value;
}

void TPurgell::SetUseToDate(bool Value) {
    if (GetAdvanced()) FJob.UseToDate = Value;
}

bool TPurgell::GetUseFromDate() const { return FJob.FromDateInUse(); }
bool TPurgell::GetUseToDate() const { return FJob.ToDateInUse(); }

// Only the day part is stored, and only while the bound is in use: a Value of 45000.75 stores
// 45000, and SetFromTime with the same Value stores 0.75.
void TPurgell::SetFromDate(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FJob.FromDate = DatePart(Value);
}

void TPurgell::SetFromTime(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FJob.FromTime = TimePart(Value);
}

void TPurgell::SetToDate(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FJob.ToDate = DatePart(Value);
}

void TPurgell::SetToTime(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FJob.ToTime = TimePart(Value);
}

// -1.0 marks a bound not in use. DatePart and TimePart are applied again, so a stored value always
// reads back as a day or a fraction.
TDateTime TPurgell::GetFromDate() const { return GetUseFromDate() ? DatePart(FJob.FromDate) : -1.0; }
TDateTime TPurgell::GetFromTime() const { return GetUseFromDate() ? TimePart(FJob.FromTime) : -1.0; }
TDateTime TPurgell::GetToDate() const { return GetUseToDate() ? DatePart(FJob.ToDate) : -1.0; }
TDateTime TPurgell::GetToTime() const { return GetUseToDate() ? TimePart(FJob.ToTime) : -1.0; }

// std::trunc rounds toward zero, so a negative value such as -1.25 gives a date of -1 and a time
// of -0.25: a negative fraction.
TDateTime TPurgell::DatePart(TDateTime X) { return std::trunc(X); }
TDateTime TPurgell::TimePart(TDateTime X) { return X - DatePart(X); }

namespace {

// Every negative value collapses to -1, the switched-off mark: -5 becomes -1, while 0 and above
// are kept as they are.
int64_t Bound(int64_t Value) { return Value < 0 ? -1 : Value; }

// Target is cleared first, so it ends up holding exactly Lines, in order.
void AssignLines(TStrings& Target, const std::vector<std::string>& Lines) {
    Target.Clear();
    for (const std::string& line : Lines) Target.Add(line);
}

// The listed folders by identity (links followed), so that none is removed as another's emptied
// subfolder.
std::set<std::pair<dev_t, ino_t>> ListedFolderIdentities(const TStringList& Directories) {
    // A path holding a NUL, or one stat cannot reach, is left out. stat follows links, so a listed
    // link adds its target's identity.
    std::set<std::pair<dev_t, ino_t>> identities;
    for (const std::string& dir : Directories.Lines()) {
        struct stat st;
        if (dir.find('\0') == std::string::npos && stat(dir.c_str(), &st) == 0) identities.emplace(st.st_dev, st.st_ino);
    }
    return identities;
}

}  // namespace

void TPurgell::SetOlderThan(int64_t Seconds) { FJob.Filters.OlderThan = Bound(Seconds); }
int64_t TPurgell::GetOlderThan() const noexcept { return FJob.Filters.OlderThan; }
void TPurgell::SetNewerThan(int64_t Seconds) { FJob.Filters.NewerThan = Bound(Seconds); }
int64_t TPurgell::GetNewerThan() const noexcept { return FJob.Filters.NewerThan; }
void TPurgell::SetLargerThan(int64_t Bytes) { FJob.Filters.LargerThan = Bound(Bytes); }
int64_t TPurgell::GetLargerThan() const noexcept { return FJob.Filters.LargerThan; }
void TPurgell::SetSmallerThan(int64_t Bytes) { FJob.Filters.SmallerThan = Bound(Bytes); }
int64_t TPurgell::GetSmallerThan() const noexcept { return FJob.Filters.SmallerThan; }

int TPurgell::AddExcludeMask(const std::string& Mask) {
    FJob.Filters.ExcludeMasks.push_back(Mask);
    return 0;
}

int TPurgell::ClearExcludeMasks() {
    if (FJob.Filters.ExcludeMasks.empty()) return 1;
    FJob.Filters.ExcludeMasks.clear();
    return 0;
}

void TPurgell::GetExcludeMasks(TStrings& Target) const { AssignLines(Target, FJob.Filters.ExcludeMasks); }

int TPurgell::AddSkipFolderMask(const std::string& Mask) {
    FJob.Filters.SkipFolderMasks.push_back(Mask);
    return 0;
}

int TPurgell::ClearSkipFolderMasks() {
    if (FJob.Filters.SkipFolderMasks.empty()) return 1;
    FJob.Filters.SkipFolderMasks.clear();
    return 0;
}

void TPurgell::GetSkipFolderMasks(TStrings& Target) const { AssignLines(Target, FJob.Filters.SkipFolderMasks); }

void TPurgell::SetShowHidden(bool Value) { FJob.Filters.ShowHidden = Value; }
bool TPurgell::GetShowHidden() const noexcept { return FJob.Filters.ShowHidden; }
void TPurgell::SetTrash(bool Value) { FJob.Trash = Value; }
bool TPurgell::GetTrash() const noexcept { return FJob.Trash; }
void TPurgell::GetTrashLocations(TStrings& Target) const { AssignLines(Target, FRunResult.TrashLocations); }

void TPurgell::SetRemoveEmptiedFolders(bool Value) { FJob.Filters.RemoveEmptiedFolders = Value; }
bool TPurgell::GetRemoveEmptiedFolders() const noexcept { return FJob.Filters.RemoveEmptiedFolders; }
void TPurgell::SetDeleteReadOnly(bool Value) { FJob.Filters.DeleteReadOnly = Value; }
bool TPurgell::GetDeleteReadOnly() const noexcept { return FJob.Filters.DeleteReadOnly; }

// A count of 0 or less stores 0, which switches the rule off.
void TPurgell::SetKeepNewest(int64_t Count) { FJob.Filters.KeepNewest = Count > 0 ? Count : 0; }
int64_t TPurgell::GetKeepNewest() const noexcept { return FJob.Filters.KeepNewest; }
void TPurgell::SetMaxTotal(int64_t Bytes) { FJob.Filters.MaxTotal = Bound(Bytes); }
int64_t TPurgell::GetMaxTotal() const noexcept { return FJob.Filters.MaxTotal; }

// Only a value of 0 or more switches the percentage off. A negative value switches off MinFree
// alone and leaves the percentage as it was.
void TPurgell::SetMinFree(int64_t Bytes) {
    FJob.Filters.MinFree = Bound(Bytes);
    if (Bytes >= 0) FJob.Filters.MinFreePercent = -1;
}

int64_t TPurgell::GetMinFree() const noexcept { return FJob.Filters.MinFree; }

// A percentage is capped at 100: 150 stores 100. A negative one stores -1 and leaves MinFree
// untouched.
void TPurgell::SetMinFreePercent(int64_t Percent) {
    FJob.Filters.MinFreePercent = Percent < 0 ? -1 : std::min<int64_t>(Percent, 100);
    if (Percent >= 0) FJob.Filters.MinFree = -1;
}

int64_t TPurgell::GetMinFreePercent() const noexcept { return FJob.Filters.MinFreePercent; }
void TPurgell::SetAgeBy(TAgeBasis Basis) { FJob.Filters.AgeBy = Basis; }
TAgeBasis TPurgell::GetAgeBy() const noexcept { return FJob.Filters.AgeBy; }

// The whole struct is copied first, then each field is clamped again through the same rules as its
// setter. Both free-space rules are cleared so that at most one survives: the percentage wins when
// both are 0 or more, and with both negative both stay -1.
void TPurgell::SetFilters(const TJobFilters& Value) {
    FJob.Filters = Value;
    FJob.Filters.OlderThan = Bound(Value.OlderThan);
    FJob.Filters.NewerThan = Bound(Value.NewerThan);
    FJob.Filters.LargerThan = Bound(Value.LargerThan);
    FJob.Filters.SmallerThan = Bound(Value.SmallerThan);
    SetKeepNewest(Value.KeepNewest);
    SetMaxTotal(Value.MaxTotal);
    FJob.Filters.MinFree = FJob.Filters.MinFreePercent = -1;
    if (Value.MinFreePercent >= 0) SetMinFreePercent(Value.MinFreePercent);
    else SetMinFree(Value.MinFree);
    SetPurgeTrashAfter(Value.PurgeTrashAfter);
}

// The run: the plan (RunPlan.h) reads the job once; each listed directory is walked once per mask
// (Walk.cpp); each mask's selection (Selection.cpp) says which entries are wanted; the action
// (Action.cpp) lists, deletes or trashes them; the job's purge of the trash follows.
void TPurgell::Run(TStrings& Output) {
    // Cleared before the walks, so GetTrashPurge shows only what this run's purge did.
    FTrashPurge.reset();
    RunWalks(Output);
    PurgeTrashAfterRun(FJob.Preview);
}

void TPurgell::RunWalks(TStrings& Output) {
    // The result is reset first, so a run that returns early below still leaves a fresh result,
    // not the last run's.
    FRunResult = TRunResult();
    // However the run ends, a request that came too late to end it must not end the next one.
    struct TForgetStopRequest {
        std::atomic<bool>& Flag;
        ~TForgetStopRequest() { Flag.store(false, std::memory_order_relaxed); }
    } forget{FStopRequested};
    // The last preview's list is dropped before anything else, so a failed or empty run never
    // leaves an old list to act on.
    ForgetListed();
    Output.Clear();
    // A job with no directory or no mask yields an empty Output and an empty result.
    if (FJob.Directories.Count() == 0 || FJob.Masks.Count() == 0) return;
    const THandleBudget budget = RunHandleBudget(FJob);
    // A shortage of open files raises before any line is written or any entry touched.
    if (const std::string shortage = OpenFileShortage(budget); !shortage.empty()) throw EInOutError(shortage);
    // One clock reading per run, so that a long run does not drift; none when no age is in use.
    const int64_t start = FJob.Filters.AgesInUse() ? static_cast<int64_t>(Sys().Time()) : 0;
    const TRunPlan plan(FJob, start);
    std::vector<TSelection> selections;
    // One selection for each mask, in the plan's order; selections.front() is the first mask's,
    // which is the one the retention action receives.
    for (const std::string& mask : plan.Masks) selections.emplace_back(plan, mask);
    TRunReport report(Output, plan.LongLines, FRunResult, FOnOutcome);
    report.SetReportKept(FReportKept);
    // An entry can be met twice only when the run has more than one mask or more than one
    // directory.
    report.SetMayMeetTwice(plan.Masks.size() > 1 || plan.Directories.size() > 1);
    // Each hook counts its event in the report before calling the caller's handler, and the
    // handler is called only when one is set.
    const TWalkHooks hooks{FOnProgress,
                           [this, &report](const std::string& Path, int Error) {
                               report.UnreadableFolder();
                               if (FOnUnreadableDirectory) FOnUnreadableDirectory(Path, Error);
                           },
                           [this, &report](const std::string& Path) {
                               report.MovedFolder();
                               if (FOnMovedDirectory) FOnMovedDirectory(Path);
                           },
                           &FStopRequested,
                           [this, &report](const std::string& Path, const std::string& Reason) {
                               report.UnsafeFolder();
                               if (FOnUnsafeDirectory) FOnUnsafeDirectory(Path, Reason);
                           },
                           ListedFolderIdentities(FJob.Directories),
                           budget.Window(),
                           budget.ReadersFit()};
    const std::unique_ptr<TTrashRecordWriter> record = NewTrashRecord(plan);
    std::unique_ptr<TAction> action = MakeAction(plan, report, {FOnTrashUnusable, FOnTrashRefused, record.get()});
    TListedFiles* keep = KeepListed();
    // The recorder wraps the plain action, and WithLimits then wraps the recorder, so the limits
    // see every entry before it is recorded or acted on.
    if (keep) action = RecordListed(std::move(action), *keep, report, plan.LongLines);
    const TLimitedAction* limits = nullptr;
    // limits is filled through the out parameter and read after each directory; while it stays
    // null, no limit is reported.
    action = WithLimits(std::move(action), plan, report, FStopRequested, limits);
    // The retention rules decide over each listed directory's set before its walk acts; what they
    // keep never reaches the action (nor the preview's list).
    const TSelection set = TSelection::SetOf(plan);
    std::unique_ptr<TRetentionAction> retention;
    if (plan.RetentionInUse())
        retention = std::make_unique<TRetentionAction>(*action, report, plan, set, selections.front(),
                                                       FOnChangedSinceDecision);
    TAction& acting = retention ? *retention : *action;
    for (const std::string& dir : plan.Directories) {
        // Retention decides over the whole directory before its walk, so the walk's acting goes
        // through decisions already made.
        if (retention) retention->Decide(dir, hooks);
        WalkListedDirectory(dir, selections, plan, hooks, acting);
        // Stopped and Limit are refreshed after each directory's walk. A stop request ends the
        // loop there, and the directories left are not walked.
        FRunResult.Stopped = FStopRequested.load(std::memory_order_relaxed);
        if (limits) FRunResult.Limit = limits->Reached();
        if (FRunResult.Stopped) break;
    }
    // A preview that ended at a limit listed all that its run would act on.
    if (FRunResult.Stopped && FRunResult.Limit == TRunLimit::None) return;
    if (keep) keep->MarkComplete();
}

// Builds one line in the run's entry form by appending to an empty string through a temporary
// TEntryText.
std::string TPurgell::FormatEntry(const TSearchRec& SR, bool ShowDate, bool ShowSize) {
    std::string entry;
    TEntryText().Append(entry, SR, ShowDate, ShowSize);
    return entry;
}
