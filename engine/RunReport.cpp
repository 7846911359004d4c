#include "RunReport.h"

#include "DirSearch.h"

#include <utility>

TRunReport::TRunReport(TStrings& Output, bool LongLines, TRunResult& Result,
                       std::function<void(const TEntryOutcome&)> OnOutcome)
    : FOutput(Output), FLongLines(LongLines), FResult(Result), FOnOutcome(std::move(OnOutcome)) {}

// Counted before the line is added: if the output fails, the entry has been handled all the same.
void TRunReport::Count(const TEntryOutcome& Outcome) {
    switch (Outcome.Kind) {
        case TOutcome::Listed: ++FResult.Listed; break;
        case TOutcome::Deleted: ++FResult.Deleted; break;
        case TOutcome::Trashed: ++FResult.Trashed; break;
        case TOutcome::Refused: ++FResult.Refused; break;
        case TOutcome::FolderRemoved: ++FResult.FoldersRemoved; break;
        case TOutcome::FolderRefused: ++FResult.FoldersRefused; break;
    }
    // A file with other hard links frees nothing: its data stays theirs.
    const bool frees = Outcome.Kind == TOutcome::Listed || Outcome.Kind == TOutcome::Deleted;
    if (frees && Outcome.Examined && Outcome.Rec->Links <= 1) FResult.Freed += Outcome.Rec->Blocks * 512;
    if (FOnOutcome) FOnOutcome(Outcome);
}

// The line: "NOT DELETED: " for a refusal, the folder's path, "/", and the entry's text, which for
// an examined entry in long lines carries its date, time and size.
void TRunReport::Entry(TOutcome Kind, const std::string& Folder, const TSearchRec& Rec, bool Examined, int Error,
                       std::string_view Note) {
    Count({Kind, Error, Folder, &Rec, Examined});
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

void TRunReport::TrashUsed(const std::string& Location) { FResult.TrashLocations.push_back(Location); }
