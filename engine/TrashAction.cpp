#include "Action.h"

#include "RunReport.h"

#include <cerrno>

TTrashAction::TTrashAction(TRunReport& Report, bool LongLines, TTrashReport TrashReport, bool TrashReadOnly)
    : TAction(Report, LongLines), FTrash(std::make_unique<TTrash>()), FTrashReport(std::move(TrashReport)),
      FTrashReadOnly(TrashReadOnly) {}

TTrashAction::~TTrashAction() = default;

// Finds the listed directory's trash once per walk (the trash keeps what it found for each file
// system). Without a usable trash the walk still runs, and each of its files is refused.
bool TTrashAction::BeginListed(const TFileHandle& Dir, const std::string& Path) {
    FListedPath = Path;
    FRealListed = TTrash::RealPath(Dir);
    std::string reason;
    FCan = FRealListed.empty() ? nullptr : FTrash->For(Dir, reason);
    if (FRealListed.empty()) reason = "cannot tell where it lies";
    if (FTrash->Holds(Dir)) {
        ReportUnusable(Path, InTrashReason);
        return false;
    }
    if (!FCan) ReportUnusable(Path, reason);
    return true;
}

bool TTrashAction::MayEnter(dev_t Device, ino_t Inode) const noexcept { return !FTrash->IsTrashFolder(Device, Inode); }

bool TTrashAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
                         bool Examined) {
    // As a delete: a read-only file is refused without trying (unless asked, as the system refuses
    // a file it may not write: EACCES), one that vanished is not reported. Without a usable trash
    // the refusal has no system error (the reason went to OnUnusable).
    TTrashMoved moved;
    const bool refuseReadOnly = Rec.ReadOnly && !FTrashReadOnly;
    int error = refuseReadOnly ? EACCES : 0;
    if (FCan && !refuseReadOnly) {
        // Below the listed directory the walk follows no link, so its real path and the rest of
        // the line's path make the file's real path.
        FRealPath.assign(FRealListed == "/" ? "" : FRealListed);
        FRealPath.append(DirPath, FListedPath.size(), std::string::npos);
        FRealPath += '/';
        FRealPath += Name;
        errno = 0;
        moved = FCan->Move(Dir, Name, FRealPath, Rec.Device, Rec.Inode, FTrashReport.Record);
        error = errno;
    }
    const TTrashResult result = moved.Result;
    if (result == TTrashResult::Trashed) {
        NoteUsed(*FCan);
        FReport.Entry(TOutcome::Trashed, DirPath, Rec, Examined);
    }
    if (result == TTrashResult::Refused) {
        FReport.Entry(TOutcome::Refused, DirPath, Rec, Examined, error);
        if (!moved.Reason.empty() && FTrashReport.OnRefused)
            FTrashReport.OnRefused(DirPath + "/" + Name, moved.Reason);
    }
    return result == TTrashResult::Trashed;
}

// Once per listed directory, though each mask walks it again.
void TTrashAction::ReportUnusable(const std::string& Path, const std::string& Reason) {
    if (Path == FReported) return;
    FReported = Path;
    if (FTrashReport.OnUnusable) FTrashReport.OnUnusable(Path, Reason);
}

void TTrashAction::NoteUsed(const TTrashCan& Can) {
    for (const TTrashCan* used : FUsed)
        if (used == &Can) return;
    FUsed.push_back(&Can);
    FReport.TrashUsed(Can.Location());
}
