// What a run did, as values: the outcome of each entry, and the counts of the whole run that the
// front ends read (they count nothing from the result lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSearchRec;

// The start of every result line for an entry or a folder that was refused.
inline constexpr std::string_view RefusedLinePrefix = "NOT DELETED: ";

// What happened to one entry the run selected, or to one emptied folder.
enum class TOutcome {
    Listed,         // a preview's entry: nothing changed
    Deleted,        // the entry is gone
    Trashed,        // the entry moved to a trash
    Refused,        // nothing changed; the system's reason is the outcome's Error
    FolderRemoved,  // a folder this run emptied is gone
    FolderRefused,  // a folder this run emptied could not be removed (Error)
    Kept,           // a file a retention rule kept (KeptBy says why); reported only when asked
};

// Why a retention rule kept a file the filters would have let go.
enum class TKeptBy : uint8_t {
    None,
    KeepNewest,  // one of the newest N of its folder's set
    Unranked,    // its folder's set could not be read whole, so the newest-N rule keeps all of it
    MaxTotal,    // the files of the set at least as new add up to no more than the total
    MinFree,     // the free space is covered without it
    Totals,      // with both totals rules: neither sends it
    Changed,     // it changed after the run decided on it
    Link,        // a symbolic link: the rules rank, count and send only regular files
    FreesNothing,  // the free space is short, but deleting it frees none (read-only, or other links)
    Limit,       // the run reached one of its limits before it (no line; the run stops)
};

// The limit of a run (JobFilters.h) that ended it.
enum class TRunLimit : uint8_t {
    None,
    Count,  // MaxCount files acted on
    Bytes,  // the next file would have taken the sizes acted on over MaxBytes
};

// One outcome as the run reports it, valid for the call it is given to. For an entry, Rec holds its details when Examined (the run
// took a stat: size, times, Blocks, Links), else only its name; a folder has no Rec.
struct TEntryOutcome {
    TOutcome Kind = TOutcome::Listed;
    int Error = 0;                       // errno of a refusal; 0 otherwise
    std::string_view Folder;             // the path of the entry's folder, or the emptied folder's
    const TSearchRec* Rec = nullptr;     // the entry (none for an emptied folder)
    bool Examined = false;
    TKeptBy KeptBy = TKeptBy::None;      // for Kept
    // The disk space this outcome adds to TRunResult::Freed: an examined file's, listed or deleted,
    // when it is the last of its hard links to go; 0 otherwise. A front end sums it by folder.
    int64_t Frees = 0;
    // The entry was reported before in this run (under another mask or listed folder): it has its
    // line again but counts nothing.
    bool Again = false;
    // What a refused entry's line says after its path, as why Delete Listed left it; empty otherwise.
    std::string_view Note = {};
};

// The counts of one run; the front ends show them.
struct TRunResult {
    long Listed = 0;          // entries a preview listed
    long Deleted = 0;         // entries deleted
    long Trashed = 0;         // entries moved to a trash
    long Refused = 0;         // entries refused, each with its "NOT DELETED: " line
    long FoldersRemoved = 0;  // emptied folders removed
    long FoldersRefused = 0;  // emptied folders that could not be removed
    // The disk space (as du counts it) a delete freed, or a preview's would free: that of each
    // examined file deleted or listed, counted with the last of its hard links to go (a file with
    // a link the run leaves frees nothing). A trash run frees none.
    int64_t Freed = 0;
    long UnreadableFolders = 0;  // folders that could not be opened or read, or had an entry out of reach
    long MovedFolders = 0;       // folders moved away while the run was below them
    long UnsafeFolders = 0;      // listed folders not walked: another user could redirect a step of their path
    std::vector<std::string> TrashLocations;  // each trash folder used, once, in the order first used
    bool Stopped = false;     // the run ended on a stop request, or at a limit
    TRunLimit Limit = TRunLimit::None;  // the limit it stopped at

    // Entries listed, deleted or trashed: what the run was asked to do and did.
    long Done() const noexcept { return Listed + Deleted + Trashed; }
    // Every "NOT DELETED: " line: refused entries and emptied folders.
    long NotDone() const noexcept { return Refused + FoldersRefused; }
};
