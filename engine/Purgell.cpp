#include "Purgell.h"

#include "Action.h"
#include "DirSearch.h"
#include "EntryText.h"
#include "Selection.h"
#include "Sys.h"
#include "Walk.h"

#include <cmath>
#include <memory>
#include <vector>

TPurgell::TPurgell() { Reset(); }

void TPurgell::Reset() {
    FMasks.Clear();
    FDirectories.Clear();
    FRecursive = false;
    FPreview = false;
    FFileName.clear();
    FAdvanced = false;
    FFilters = TJobFilters();
    FTrash = false;
    // The use flags and bounds stay: hidden while the advanced switch is off.
}

int TPurgell::AddDirectory(const std::string& Dir) {
    if (!DirectoryExists(Dir)) return 1;
    if (FDirectories.IndexOf(Dir) >= 0) return 2;
    FDirectories.Add(Dir);
    return 0;
}

int TPurgell::AddMask(const std::string& Mask) {
    FMasks.Add(Mask);
    return 0;
}

int TPurgell::ClearDirectories() {
    if (FDirectories.Count() == 0) return 1;
    FDirectories.Clear();
    return 0;
}

int TPurgell::ClearMasks() {
    if (FMasks.Count() == 0) return 1;
    FMasks.Clear();
    return 0;
}

void TPurgell::GetDirectories(TStrings& Target) const { Target.Assign(FDirectories); }
void TPurgell::GetMasks(TStrings& Target) const { Target.Assign(FMasks); }

void TPurgell::SetRecursive(bool Value) { FRecursive = Value; }
bool TPurgell::GetRecursive() const { return FRecursive; }
void TPurgell::SetPreview(bool Value) { FPreview = Value; }
bool TPurgell::GetPreview() const { return FPreview; }

int TPurgell::SetFileName(const std::string& Name) {
    FFileName = Name;
    return 0;
}

void TPurgell::SetAdvanced(bool Value) { FAdvanced = Value; }
bool TPurgell::GetAdvanced() const { return FAdvanced; }

void TPurgell::SetUseFromDate(bool Value) {
    if (GetAdvanced()) FUseFromDate = Value;
}

void TPurgell::SetUseToDate(bool Value) {
    if (GetAdvanced()) FUseToDate = Value;
}

bool TPurgell::GetUseFromDate() const { return GetAdvanced() && FUseFromDate; }
bool TPurgell::GetUseToDate() const { return GetAdvanced() && FUseToDate; }

void TPurgell::SetFromDate(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FFromDate = DatePart(Value);
}

void TPurgell::SetFromTime(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FFromTime = TimePart(Value);
}

void TPurgell::SetToDate(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FToDate = DatePart(Value);
}

void TPurgell::SetToTime(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FToTime = TimePart(Value);
}

TDateTime TPurgell::GetFromDate() const { return GetUseFromDate() ? DatePart(FFromDate) : -1.0; }
TDateTime TPurgell::GetFromTime() const { return GetUseFromDate() ? TimePart(FFromTime) : -1.0; }
TDateTime TPurgell::GetToDate() const { return GetUseToDate() ? DatePart(FToDate) : -1.0; }
TDateTime TPurgell::GetToTime() const { return GetUseToDate() ? TimePart(FToTime) : -1.0; }

TDateTime TPurgell::DatePart(TDateTime X) { return std::trunc(X); }
TDateTime TPurgell::TimePart(TDateTime X) { return X - DatePart(X); }

namespace {

int64_t Bound(int64_t Value) { return Value < 0 ? -1 : Value; }

void AssignLines(TStrings& Target, const std::vector<std::string>& Lines) {
    Target.Clear();
    for (const std::string& line : Lines) Target.Add(line);
}

}  // namespace

void TPurgell::SetOlderThan(int64_t Seconds) { FFilters.OlderThan = Bound(Seconds); }
int64_t TPurgell::GetOlderThan() const noexcept { return FFilters.OlderThan; }
void TPurgell::SetNewerThan(int64_t Seconds) { FFilters.NewerThan = Bound(Seconds); }
int64_t TPurgell::GetNewerThan() const noexcept { return FFilters.NewerThan; }
void TPurgell::SetLargerThan(int64_t Bytes) { FFilters.LargerThan = Bound(Bytes); }
int64_t TPurgell::GetLargerThan() const noexcept { return FFilters.LargerThan; }
void TPurgell::SetSmallerThan(int64_t Bytes) { FFilters.SmallerThan = Bound(Bytes); }
int64_t TPurgell::GetSmallerThan() const noexcept { return FFilters.SmallerThan; }

int TPurgell::AddExcludeMask(const std::string& Mask) {
    FFilters.ExcludeMasks.push_back(Mask);
    return 0;
}

int TPurgell::ClearExcludeMasks() {
    if (FFilters.ExcludeMasks.empty()) return 1;
    FFilters.ExcludeMasks.clear();
    return 0;
}

void TPurgell::GetExcludeMasks(TStrings& Target) const { AssignLines(Target, FFilters.ExcludeMasks); }

int TPurgell::AddSkipFolderMask(const std::string& Mask) {
    FFilters.SkipFolderMasks.push_back(Mask);
    return 0;
}

int TPurgell::ClearSkipFolderMasks() {
    if (FFilters.SkipFolderMasks.empty()) return 1;
    FFilters.SkipFolderMasks.clear();
    return 0;
}

void TPurgell::GetSkipFolderMasks(TStrings& Target) const { AssignLines(Target, FFilters.SkipFolderMasks); }

void TPurgell::SetShowHidden(bool Value) { FFilters.ShowHidden = Value; }
bool TPurgell::GetShowHidden() const noexcept { return FFilters.ShowHidden; }
void TPurgell::SetTrash(bool Value) { FTrash = Value; }
bool TPurgell::GetTrash() const noexcept { return FTrash; }
void TPurgell::GetTrashLocations(TStrings& Target) const { Target.Assign(FTrashLocations); }

void TPurgell::SetRemoveEmptiedFolders(bool Value) { FFilters.RemoveEmptiedFolders = Value; }
bool TPurgell::GetRemoveEmptiedFolders() const noexcept { return FFilters.RemoveEmptiedFolders; }

void TPurgell::SetFilters(const TJobFilters& Value) {
    FFilters = Value;
    FFilters.OlderThan = Bound(Value.OlderThan);
    FFilters.NewerThan = Bound(Value.NewerThan);
    FFilters.LargerThan = Bound(Value.LargerThan);
    FFilters.SmallerThan = Bound(Value.SmallerThan);
}

// The run: each listed directory is walked once per mask (Walk.cpp); each mask's selection
// (Selection.cpp) says which entries are wanted; the action (Action.cpp) lists or deletes them.
void TPurgell::Run(TStrings& Output) {
    FStopped = false;
    // However the run ends, a request that came too late to end it must not end the next one.
    struct TForgetStopRequest {
        std::atomic<bool>& Flag;
        ~TForgetStopRequest() { Flag.store(false, std::memory_order_relaxed); }
    } forget{FStopRequested};
    Output.Clear();
    if (FDirectories.Count() == 0 || FMasks.Count() == 0) return;
    // One clock reading per run, so that a long run does not drift; none when no age is in use.
    const int64_t start = FFilters.AgesInUse() ? static_cast<int64_t>(Sys().Time()) : 0;
    std::vector<TSelection> selections;
    for (const std::string& mask : FMasks.Lines()) selections.emplace_back(*this, mask, start);
    const TWalkOptions options{GetRecursive(), FOnProgress, FOnUnreadableDirectory,
                               FFilters.RemoveEmptiedFolders && !GetPreview(), &FStopRequested,
                               FOnMovedDirectory};
    FTrashLocations.Clear();
    const std::unique_ptr<TAction> action = MakeAction(*this, Output, {FOnTrashUnusable, &FTrashLocations});
    for (const std::string& dir : FDirectories.Lines()) {
        WalkListedDirectory(dir, selections, options, *action);
        FStopped = FStopRequested.load(std::memory_order_relaxed);
        if (FStopped) return;
    }
}

std::string TPurgell::FormatEntry(const TSearchRec& SR, bool ShowDate, bool ShowSize) {
    std::string entry;
    TEntryText().Append(entry, SR, ShowDate, ShowSize);
    return entry;
}
