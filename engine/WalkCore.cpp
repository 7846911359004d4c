/*
 * Implements the shared pieces of a directory walk: the report of a listed folder that could not
 * be opened, the sequence that examines, selects and acts on each entry, and the test for removing
 * a folder the run emptied. TEntrySequence reads an entry's details only when the selection or the
 * action needs them, asks the selection, and hands wanted entries to the action. Process does all
 * of this on the run's thread. ProcessAway or ExamineAway do the look (and the act) on any thread,
 * and ReportAway later reports the outcome. An entry that cannot be examined is refused, and its
 * folder reaches OnUnreadableDirectory at most once through the caller's FolderReported flag.
 */
#include "WalkCore.h"

#include "Action.h"
#include "Selection.h"

#include <cerrno>

void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal) {
    // Only an ENOLINK that carries a refusal text counts as unsafe; an ENOLINK with an empty
    // Refusal, like any other error, goes to the unreadable hook, and an unset hook drops the
    // report.
    if (Error == ENOLINK && !Refusal.empty()) {
        if (Hooks.OnUnsafeDirectory) Hooks.OnUnsafeDirectory(Path, Refusal);
    } else if (Hooks.OnUnreadableDirectory) {
        Hooks.OnUnreadableDirectory(Path, Error);
    }
}

TEntrySequence::TEntrySequence(const TSelection& Selection, TAction& Action, const TWalkHooks& Hooks)
    : FSelection(Selection), FAction(Action), FHooks(Hooks),
      FNeedDetails(Selection.NeedsDetails() || Action.NeedsDetails()),
      FPreviewExamines(FNeedDetails && Action.ListsFromDetails()) {}

bool TEntrySequence::Examine(const TFileHandle& Dir, const char* Name, TSearchRec& Rec, int& Error,
                             bool Details) const {
    // Starting at 0 lets callers tell an entry that vanished (0) from one that was refused.
    Error = 0;
    if (!Details) {
        Rec.Name = Name;
        return true;
    }
    if (ReadEntryDetails(Dir, Name, Rec)) return true;
    // Vanished, replaced or deleted by an earlier mask since the listing: no line. Any other
    // failure is a refusal.
    if (errno != 0 && errno != ENOENT) Error = errno;
    return false;
}

bool TEntrySequence::Process(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                             bool& FolderReported, const TSearchRec* Known) {
    int error;
    // Known details replace the stat only when details are needed at all; otherwise Examine copies
    // just the name, so no stat happens either way.
    if (Known && FNeedDetails) {
        FRec = *Known;
    } else if (!Examine(Dir, Name, FRec, error, FNeedDetails)) {
        if (error != 0) RefuseUnexamined(DirPath, Name, error, FolderReported);
        return false;
    }
    // The action runs only for entries the selection wants.
    return FSelection.EntryWanted(FRec) && FAction.Apply(Dir, DirPath, Name, FRec, FNeedDetails);
}

// The look of ProcessAway and ExamineAway: the entry's details when Details, the selection's test.
TEntryResult TEntrySequence::LookAway(const TFileHandle& Dir, const std::string& Name, bool Details) const {
    TEntryResult result;
    if (!Examine(Dir, Name.c_str(), result.Rec, result.Error, Details)) {
        if (result.Error != 0) {
            result.Kind = TEntryResult::TKind::Unexamined;
            // The name is kept so ReportAway can name the refused entry; a vanished entry stays
            // Passed with no name.
            result.Rec.Name = Name;
        }
        return result;
    }
    if (FSelection.EntryWanted(result.Rec)) result.Kind = TEntryResult::TKind::Selected;
    return result;
}

TEntryResult TEntrySequence::ProcessAway(const TFileHandle& Dir, const std::string& Name) const {
    TEntryResult result = LookAway(Dir, Name, FNeedDetails);
    if (result.Kind != TEntryResult::TKind::Selected) return result;
    result.Kind = TEntryResult::TKind::Acted;
    result.Acted = FAction.ActAway(Dir, Name.c_str(), result.Rec);
    return result;
}

TEntryResult TEntrySequence::ExamineAway(const TFileHandle& Dir, const std::string& Name) const {
    return LookAway(Dir, Name, true);
}

bool TEntrySequence::ReportAway(const std::string& DirPath, const TEntryResult& Result, bool& FolderReported) {
    switch (Result.Kind) {
        case TEntryResult::TKind::Passed: return false;
        case TEntryResult::TKind::Selected: return false;  // a ranking's, reported once its folder is ranked
        case TEntryResult::TKind::Unexamined: break;
        case TEntryResult::TKind::Acted: return FAction.ReportActed(DirPath, Result.Rec, FNeedDetails, Result.Acted);
    }
    // Only Unexamined reaches here, since every other kind returns inside the switch.
    RefuseUnexamined(DirPath, Result.Rec.Name.c_str(), Result.Error, FolderReported);
    return false;
}

void TEntrySequence::RefuseUnexamined(const std::string& DirPath, const char* Name, int Error, bool& FolderReported) {
    // A null Name refuses no entry and only reports the folder.
    if (Name) {
        FRec.Name = Name;
        FAction.RefuseUnexamined(DirPath, FRec, Error);
    }
    if (FolderReported) return;
    FolderReported = true;
    if (FHooks.OnUnreadableDirectory) FHooks.OnUnreadableDirectory(DirPath, Error);
}

bool FolderToRemove(TTouchedFolders& Touched, bool Remove, dev_t Device, ino_t Inode, bool RemovedHere,
                    const TWalkHooks& Hooks) {
    const auto identity = std::make_pair(Device, Inode);
    // Recording before the test lets a folder touched in an earlier mask's walk qualify in a later
    // removing walk, even when this walk removed nothing there.
    if (RemovedHere) Touched.insert(identity);
    return Remove && Touched.contains(identity) && !Hooks.ListedFolders.contains(identity);
}
