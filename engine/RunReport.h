// Reports each outcome of a run: counts it in the run result, then adds its result line to the
// output. The only place where a result line's text is made.
#pragma once

#include "EntryText.h"
#include "RunResult.h"
#include "Strings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

class TRunReport {
public:
    // LongLines: an examined entry's line carries its date, time and size. OnOutcome, when set,
    // sees each outcome as it is counted, before its line.
    TRunReport(TStrings& Output, bool LongLines, TRunResult& Result,
               std::function<void(const TEntryOutcome&)> OnOutcome = {});
    TRunReport(const TRunReport&) = delete;
    TRunReport& operator=(const TRunReport&) = delete;

    // An entry of the folder whose path is Folder; Rec holds its details when Examined, else its
    // name only. Error: the system's reason for a refusal; Note, when given, ends the line (such as
    // " (changed since it was listed)").
    void Entry(TOutcome Kind, const std::string& Folder, const TSearchRec& Rec, bool Examined, int Error = 0,
               std::string_view Note = {});
    // A file a retention rule kept (By), when kept files are reported: it has no line and counts
    // nothing, only OnOutcome sees it.
    void Kept(const std::string& Folder, const TSearchRec& Rec, bool Examined, TKeptBy By);
    bool ReportsKept() const noexcept { return FReportKept && FOnOutcome; }
    void SetReportKept(bool Value) noexcept { FReportKept = Value; }
    // Whether the run may meet one file twice (several masks that it matches, a listed folder
    // below another): a preview lists it, and a run refuses it, each time, but the result counts
    // it once.
    void SetMayMeetTwice(bool Value) noexcept { FMayMeetTwice = Value; }
    // An emptied folder whose path is Path: FolderRemoved or FolderRefused.
    void Folder(TOutcome Kind, const std::string& Path, int Error = 0);
    // A trash folder the run moved its first file to (the action tells each once).
    void TrashUsed(const std::string& Location);
    void UnreadableFolder() noexcept { ++FResult.UnreadableFolders; }
    void MovedFolder() noexcept { ++FResult.MovedFolders; }
    void UnsafeFolder() noexcept { ++FResult.UnsafeFolders; }

private:
    void Count(TEntryOutcome Outcome);
    bool MetBefore(const TEntryOutcome& Outcome);
    bool FreesItsSpace(const TSearchRec& Rec);

    TStrings& FOutput;
    const bool FLongLines;
    TRunResult& FResult;
    const std::function<void(const TEntryOutcome&)> FOnOutcome;
    bool FReportKept = false;
    bool FMayMeetTwice = false;
    // The files counted as listed or refused, where the run may meet one twice: by identity, or
    // by path for one not examined or with several hard links (each of its names is an entry).
    std::set<std::pair<dev_t, ino_t>> FMetFiles;
    std::set<std::string, std::less<>> FMetPaths;
    std::string FLine;  // reused for every line, so that a line costs no allocation of its own
    TEntryText FEntryText;
    // Each file with several hard links that the run met some but not yet all of: its link count
    // when first met, and how many of its links the run has met since.
    struct TLinkedFile {
        uint32_t Links;
        uint32_t Met;
    };
    std::map<std::pair<dev_t, ino_t>, TLinkedFile> FLinkedFiles;
};
