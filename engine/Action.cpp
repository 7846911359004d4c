#include "Action.h"

#include "RunPlan.h"

const std::string& TAction::Line(const std::string& DirPath, const TSearchRec& Rec) {
    FLine.assign(DirPath);
    FLine += '/';
    FEntryText.Append(FLine, Rec, FLongLines, FLongLines);
    return FLine;
}

bool TAction::RemoveEmptiedFolder(const TFileHandle& Parent, const std::string& Path, const char* Name, dev_t Device,
                                  ino_t Inode) {
    const TDeleteResult result = RemoveEmptyDirectory(Parent, Name, Device, Inode);
    if (result == TDeleteResult::Deleted) FOutput.Add(Path + "/");
    if (result == TDeleteResult::Refused) FOutput.Add("NOT DELETED: " + Path + "/");
    return result == TDeleteResult::Deleted;
}

void TAction::RefuseUnexamined(const std::string& DirPath, const char* Name) {
    FOutput.Add("NOT DELETED: " + DirPath + "/" + Name);
}

bool TListAction::Apply(const TFileHandle&, const std::string& DirPath, const char*, const TSearchRec& Rec) {
    FOutput.Add(Line(DirPath, Rec));
    return false;
}

bool TDeleteAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                          const TSearchRec& Rec) {
    const std::string& line = Line(DirPath, Rec);
    // A read-only file is refused without trying (unless asked); one that vanished since the
    // listing gives no line.
    const TDeleteResult result = Rec.ReadOnly && !FDeleteReadOnly ? TDeleteResult::Refused : DeleteEntry(Dir, Name);
    if (result == TDeleteResult::Deleted) FOutput.Add(line);
    if (result == TDeleteResult::Refused) FOutput.Add("NOT DELETED: " + line);
    return result == TDeleteResult::Deleted;
}

std::unique_ptr<TAction> MakeAction(const TRunPlan& Plan, TStrings& Output, const TTrashReport& Report) {
    switch (Plan.Action) {
        case TActionKind::List: return std::make_unique<TListAction>(Output, Plan.LongLines);
        case TActionKind::Trash: return std::make_unique<TTrashAction>(Output, Plan.LongLines, Report, Plan.DeleteReadOnly);
        case TActionKind::Delete: break;
    }
    return std::make_unique<TDeleteAction>(Output, Plan.LongLines, Plan.DeleteReadOnly);
}
