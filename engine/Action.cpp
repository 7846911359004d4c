/*
 * Carries out a run's action on each selected entry and reports the outcome to the run report,
 * which counts it and makes its line. A delete works in two halves: ActAway decides and tries the
 * delete without touching shared state, and ReportActed turns what it came to into a Deleted or
 * Refused entry; Apply simply runs both in turn. A preview lists entries and never removes any.
 * When it previews a trash run, it keeps its own TTrash so it passes over trash folders as that
 * run would. MakeAction chooses the action from the plan's kind.
 */
#include "Action.h"

#include "RunPlan.h"
#include "RunReport.h"

#include <cerrno>

bool TAction::RemoveEmptiedFolder(const TFileHandle& Parent, const std::string& Path, const char* Name, dev_t Device,
                                  ino_t Inode) {
    // Only Deleted and Refused are reported; any other result stays silent and returns false.
    const TDeleteResult result = RemoveEmptyDirectory(Parent, Name, Device, Inode);
    if (result == TDeleteResult::Deleted) FReport.Folder(TOutcome::FolderRemoved, Path);
    if (result == TDeleteResult::Refused) FReport.Folder(TOutcome::FolderRefused, Path, errno);
    return result == TDeleteResult::Deleted;
}

void TAction::RefuseUnexamined(const std::string& DirPath, const TSearchRec& Rec, int Error) {
    FReport.Entry(TOutcome::Refused, DirPath, Rec, false, Error);
}

TListAction::TListAction(TRunReport& Report, bool LongLines, bool CountSpace, bool OfTrash,
                         std::function<void(const std::string& Dir, const std::string& Reason)> OnInTrash)
    : TAction(Report, LongLines), FCountSpace(CountSpace), FOnInTrash(std::move(OnInTrash)) {
    // Without FTrash, BeginListed and MayEnter let every directory through, as a plain preview
    // walks everything.
    if (OfTrash) FTrash = std::make_unique<TTrash>();
}

TListAction::~TListAction() = default;

// The preview of a trash run passes over a listed directory in a trash folder, as the run does.
bool TListAction::BeginListed(const TFileHandle& Dir, const std::string& Path) {
    if (!FTrash) return true;
    FTrash->Notice(Dir);
    if (!FTrash->Holds(Dir)) return true;
    // Returning false keeps the walk out of this listed directory entirely, and OnInTrash hears
    // the same reason a trash run would give.
    if (FOnInTrash) FOnInTrash(Path, TTrashAction::InTrashReason);
    return false;
}

bool TListAction::MayEnter(dev_t Device, ino_t Inode) const noexcept {
    return !FTrash || !FTrash->IsTrashFolder(Device, Inode);
}

bool TListAction::Apply(const TFileHandle&, const std::string& DirPath, const char*, const TSearchRec& Rec,
                        bool Examined) {
    Report(DirPath, Rec, Examined);
    // A preview never removes the entry, so it always answers false.
    return false;
}

bool TListAction::ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined, const TActOutcome&) {
    Report(DirPath, Rec, Examined);
    return false;
}

void TListAction::Report(const std::string& DirPath, const TSearchRec& Rec, bool Examined) {
    FReport.Entry(TOutcome::Listed, DirPath, Rec, Examined);
}

bool TDeleteAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
                          bool Examined) {
    return ReportActed(DirPath, Rec, Examined, ActAway(Dir, Name, Rec));
}

TActOutcome TDeleteAction::ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const {
    // A read-only file is refused without trying, unless asked (as the system refuses a file it
    // may not write: EACCES).
    if (Rec.ReadOnly && !FDeleteReadOnly) return {TDeleteResult::Refused, EACCES};
    const TDeleteResult result = DeleteEntry(Dir, Name);
    // errno is kept only for a refusal, taken straight after DeleteEntry; Deleted and Vanished
    // carry 0.
    return {result, result == TDeleteResult::Refused ? errno : 0};
}

// One that vanished since the listing is not reported.
bool TDeleteAction::ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                                const TActOutcome& Outcome) {
    // A Vanished result reports nothing and returns false, so only a real delete counts as gone.
    if (Outcome.Result == TDeleteResult::Deleted) FReport.Entry(TOutcome::Deleted, DirPath, Rec, Examined);
    if (Outcome.Result == TDeleteResult::Refused)
        FReport.Entry(TOutcome::Refused, DirPath, Rec, Examined, Outcome.Error);
    return Outcome.Result == TDeleteResult::Deleted;
}

std::unique_ptr<TAction> MakeAction(const TRunPlan& Plan, TRunReport& Report, const TTrashReport& TrashReport) {
    switch (Plan.Action) {
        case TActionKind::List:
            return std::make_unique<TListAction>(Report, Plan.LongLines, Plan.CountSpace, Plan.PreviewOfTrash,
                                                 TrashReport.OnUnusable);
        case TActionKind::Trash:
            return std::make_unique<TTrashAction>(Report, Plan.LongLines, TrashReport, Plan.DeleteReadOnly);
        // Delete leaves the switch for the shared return below, which builds the delete action.
        case TActionKind::Delete: break;
    }
    return std::make_unique<TDeleteAction>(Report, Plan.LongLines, Plan.DeleteReadOnly);
}
