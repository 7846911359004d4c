#include "RunReport.h"

#include "DirSearch.h"

#include <utility>

TRunReport::TRunReport(TStrings& Output, bool LongLines, TRunResult& Result,
                       std::function<void(const TEntryOutcome&)> OnOutcome)
    : FOutput(Output), FLongLines(LongLines), FResult(Result), FOnOutcome(std::move(OnOutcome)) {}

// Counted before the line is added: if the output fails, the entry has been handled all the same.
void TRunReport::Count(TEntryOutcome Outcome) {
    if (FMayMeetTwice && MetBefore(Outcome)) {
        Outcome.Again = true;
        if (FOnOutcome) FOnOutcome(Outcome);
        return;
    }
    switch (Outcome.Kind) {
        case TOutcome::Listed: ++FResult.Listed; break;
        case TOutcome::Deleted: ++FResult.Deleted; break;
        case TOutcome::Trashed: ++FResult.Trashed; break;
        case TOutcome::Refused: ++FResult.Refused; break;
        case TOutcome::FolderRemoved: ++FResult.FoldersRemoved; break;
        case TOutcome::FolderRefused: ++FResult.FoldersRefused; break;
        case TOutcome::Kept: break;  // reported only when asked, so never counted
    }
    const bool frees = Outcome.Kind == TOutcome::Listed || Outcome.Kind == TOutcome::Deleted;
    if (frees && Outcome.Examined && FreesItsSpace(*Outcome.Rec)) Outcome.Frees = Outcome.Rec->Blocks * 512;
    FResult.Freed += Outcome.Frees;
    if (FOnOutcome) FOnOutcome(Outcome);
}

// Whether the entry of a listing or a refusal was counted before. A delete or a trash is never
// met twice: the entry is gone.
bool TRunReport::MetBefore(const TEntryOutcome& Outcome) {
    if (Outcome.Kind != TOutcome::Listed && Outcome.Kind != TOutcome::Refused) return false;
    const TSearchRec& rec = *Outcome.Rec;
    if (Outcome.Examined && rec.Links <= 1) return !FMetFiles.emplace(rec.Device, rec.Inode).second;
    std::string path(Outcome.Folder);
    path += '/';
    path += rec.Name;
    return !FMetPaths.insert(std::move(path)).second;
}

// A file with other hard links frees nothing while one of them stays: its space goes with the
// last of its links. That is the one met with a link count of 1 (the others went before it was
// examined), or, where the run met them all with the count unchanged (a preview lists them and
// removes none), the last one met of as many as the count.
bool TRunReport::FreesItsSpace(const TSearchRec& Rec) {
    if (Rec.Links <= 1 && FLinkedFiles.empty()) return true;
    const std::pair<dev_t, ino_t> identity(Rec.Device, Rec.Inode);
    const auto met = FLinkedFiles.find(identity);
    if (met == FLinkedFiles.end()) {
        if (Rec.Links <= 1) return true;
        FLinkedFiles.emplace(identity, TLinkedFile{Rec.Links, 1});
        return false;
    }
    if (Rec.Links > 1 && ++met->second.Met < met->second.Links) return false;
    FLinkedFiles.erase(met);
    return true;
}

// The line: "NOT DELETED: " for a refusal, the folder's path, "/", and the entry's text, which for
// an examined entry in long lines carries its date, time and size.
void TRunReport::Entry(TOutcome Kind, const std::string& Folder, const TSearchRec& Rec, bool Examined, int Error,
                       std::string_view Note) {
    TEntryOutcome outcome{Kind, Error, Folder, &Rec, Examined};
    outcome.Note = Note;
    Count(outcome);
    FLine.assign(Kind == TOutcome::Refused ? RefusedLinePrefix : std::string_view());
    FLine += Folder;
    FLine += '/';
    const bool longLine = FLongLines && Examined;
    FEntryText.Append(FLine, Rec, longLine, longLine);
    FLine += Note;
    FOutput.Add(FLine);
}

// The line of an emptied folder: its path and "/", after "NOT DELETED: " when it was refused.
void TRunReport::Folder(TOutcome Kind, const std::string& Path, int Error) {
    Count({Kind, Error, Path, nullptr, false});
    FLine.assign(Kind == TOutcome::FolderRefused ? RefusedLinePrefix : std::string_view());
    FLine += Path;
    FLine += '/';
    FOutput.Add(FLine);
}

void TRunReport::Kept(const std::string& Folder, const TSearchRec& Rec, bool Examined, TKeptBy By) {
    if (!ReportsKept()) return;
    TEntryOutcome outcome{TOutcome::Kept, 0, Folder, &Rec, Examined};
    outcome.KeptBy = By;
    FOnOutcome(outcome);
}

void TRunReport::TrashUsed(const std::string& Location) { FResult.TrashLocations.push_back(Location); }
