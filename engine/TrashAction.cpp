#include "Action.h"

TTrashAction::TTrashAction(TStrings& Output, bool LongLines, TTrashReport Report, bool TrashReadOnly)
    : TAction(Output, LongLines), FTrash(std::make_unique<TTrash>()), FReport(std::move(Report)),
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
        ReportUnusable(Path, "it lies in a trash folder, which is not walked");
        return false;
    }
    if (!FCan) ReportUnusable(Path, reason);
    return true;
}

bool TTrashAction::MayEnter(dev_t Device, ino_t Inode) const noexcept { return !FTrash->IsTrashFolder(Device, Inode); }

bool TTrashAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                         const TSearchRec& Rec) {
    const std::string& line = Line(DirPath, Rec);
    // As a delete: a read-only file is refused without trying (unless asked), one that vanished
    // gives no line.
    TTrashMoved moved;
    if (FCan && (FTrashReadOnly || !Rec.ReadOnly)) {
        // Below the listed directory the walk follows no link, so its real path and the rest of
        // the line's path make the file's real path.
        FRealPath.assign(FRealListed == "/" ? "" : FRealListed);
        FRealPath.append(DirPath, FListedPath.size(), std::string::npos);
        FRealPath += '/';
        FRealPath += Name;
        moved = FCan->Move(Dir, Name, FRealPath, Rec.Device, Rec.Inode);
    }
    const TTrashResult result = moved.Result;
    if (result == TTrashResult::Trashed) {
        FOutput.Add(line);
        NoteUsed(*FCan);
    }
    if (result == TTrashResult::Refused) {
        FOutput.Add("NOT DELETED: " + line);
        if (!moved.Reason.empty() && FReport.OnRefused) FReport.OnRefused(DirPath + "/" + Name, moved.Reason);
    }
    return result == TTrashResult::Trashed;
}

// Once per listed directory, though each mask walks it again.
void TTrashAction::ReportUnusable(const std::string& Path, const std::string& Reason) {
    if (Path == FReported) return;
    FReported = Path;
    if (FReport.OnUnusable) FReport.OnUnusable(Path, Reason);
}

void TTrashAction::NoteUsed(const TTrashCan& Can) {
    for (const TTrashCan* used : FUsed)
        if (used == &Can) return;
    FUsed.push_back(&Can);
    if (FReport.Locations) FReport.Locations->Add(Can.Location());
}
