#include "WalkCore.h"

#include "Action.h"
#include "Selection.h"

#include <cerrno>

void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal) {
    if (Error == ENOLINK && !Refusal.empty()) {
        if (Hooks.OnUnsafeDirectory) Hooks.OnUnsafeDirectory(Path, Refusal);
    } else if (Hooks.OnUnreadableDirectory) {
        Hooks.OnUnreadableDirectory(Path, Error);
    }
}

TEntrySequence::TEntrySequence(const TSelection& Selection, TAction& Action, const TWalkHooks& Hooks)
    : FSelection(Selection), FAction(Action), FHooks(Hooks),
      FNeedDetails(Selection.NeedsDetails() || Action.NeedsDetails()) {}

bool TEntrySequence::Process(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                             bool& FolderReported) {
    if (FNeedDetails) {
        if (!ReadEntryDetails(Dir, Name, FRec)) {
            // Vanished, replaced or deleted by an earlier mask since the listing: no line. Any
            // other failure is a refusal.
            if (errno != 0 && errno != ENOENT) RefuseUnexamined(DirPath, Name, errno, FolderReported);
            return false;
        }
    } else {
        FRec.Name = Name;
    }
    return FSelection.EntryWanted(FRec) && FAction.Apply(Dir, DirPath, Name, FRec, FNeedDetails);
}

void TEntrySequence::RefuseUnexamined(const std::string& DirPath, const char* Name, int Error, bool& FolderReported) {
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
    if (RemovedHere) Touched.insert(identity);
    return Remove && Touched.contains(identity) && !Hooks.ListedFolders.contains(identity);
}
