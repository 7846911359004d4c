#include "Purgell.h"

#include "Action.h"
#include "DirSearch.h"
#include "EntryText.h"
#include "Selection.h"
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

// The run: each listed directory is walked once per mask (Walk.cpp); each mask's selection
// (Selection.cpp) says which entries are wanted; the action (Action.cpp) lists or deletes them.
void TPurgell::Run(TStrings& Output) {
    Output.Clear();
    if (FDirectories.Count() == 0 || FMasks.Count() == 0) return;
    std::vector<TSelection> selections;
    for (const std::string& mask : FMasks.Lines()) selections.emplace_back(*this, mask);
    const TWalkOptions options{GetRecursive(), FOnProgress, FOnUnreadableDirectory};
    const std::unique_ptr<TAction> action = MakeAction(*this, Output);
    for (const std::string& dir : FDirectories.Lines()) WalkListedDirectory(dir, selections, options, *action);
}

std::string TPurgell::FormatEntry(const TSearchRec& SR, bool ShowDate, bool ShowSize) {
    std::string entry;
    TEntryText().Append(entry, SR, ShowDate, ShowSize);
    return entry;
}
