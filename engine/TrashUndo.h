// Undoing a run that moved files to the trash, and purging the entries Purgell's runs made, by
// their records (TrashRecord.h).
//
// Policies:
// - An entry is touched only while it is still the one the record names: the same file (device
//   and inode) under the same name in files/, and an info file that still names the path and date
//   the record holds. An entry restored or emptied by another program, or whose name was reused
//   since, is left alone; an entry another program made is never touched.
// - A restore moves the entry back to its original path through the handle of the original folder
//   (opened as a listed folder is, refusing a path another user could redirect) with
//   RENAME_NOREPLACE: it never replaces a file. Its info file goes after it.
// - A purge removes an entry's info file first, then the entry (a file or a link; never a folder).
// - Only records this user may trust are used (TrashRecord.h): a folder that is not is refused
//   whole (the outcome's Refusal), a record that is not is left alone (its Ignored).
#pragma once

#include "Strings.h"
#include "TrashRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What an undo did.
struct TUndoOutcome {
    bool Found = false;    // there was a run to undo
    int Restored = 0;      // files put back (or, in a preview, that would be)
    int NotRestored = 0;   // files named by the record that were not put back
    std::string Refusal;   // why nothing was done (the records' folder may not be trusted); else empty
    std::vector<TIgnoredRecord> Ignored;  // record files not read (TrashRecord.h)
    // Which run it was: when it started (seconds since 1970) and its job file (empty for a job of
    // options), as its record says.
    int64_t Started = 0;
    std::string JobFile;
};

// What a purge did.
struct TPurgeOutcome {
    int Purged = 0;      // entries removed from the trash
    int64_t Bytes = 0;   // their sizes
    int NotPurged = 0;   // entries due that could not be removed (they stay in their records)
    std::string Refusal;  // as for an undo
    std::vector<TIgnoredRecord> Ignored;
};

// Why a file was not restored, with its original path.
using TNotRestoredHandler = std::function<void(const std::string& Path, const std::string& Reason)>;

// Puts back the files of the most recent run recorded in Folder that was not undone yet; with
// JobFile (absolute) not empty, the most recent run of that job. Each file restored gives its
// original path as a line, each one not restored "NOT RESTORED: " and the path, and its reason to
// OnNotRestored. A preview changes nothing and gives the same lines.
TUndoOutcome UndoTrashRun(const std::string& Folder, const std::string& JobFile, bool Preview, TStrings& Output,
                          const TNotRestoredHandler& OnNotRestored);

// True when Folder holds the record of a run not yet undone with something of it left in the trash.
bool HasUndoableTrashRun(const std::string& Folder);

// Removes for good every entry recorded in Folder that went to the trash OlderThan seconds or
// longer before Now and is still the recorded one, of the runs of Of only when given (of every
// job's runs when null); each that cannot be removed gives its original path and the reason to
// OnNotPurged.
TPurgeOutcome PurgeTrashEntries(const std::string& Folder, int64_t OlderThan, int64_t Now,
                                const TNotRestoredHandler& OnNotPurged, const TTrashJob* Of = nullptr);
