// Undoing a run that moved files to the trash, by its record (TrashRecord.h).
//
// Policies:
// - An entry is touched only while it is still the one the record names: the same file (device
//   and inode) under the same name in files/, and an info file that still names the path and date
//   the record holds. An entry restored or emptied by another program, or whose name was reused
//   since, is left alone; an entry another program made is never touched.
// - A restore moves the entry back to its original path through the handle of the original folder
//   (opened as a listed folder is, refusing a path another user could redirect) with
//   RENAME_NOREPLACE: it never replaces a file. Its info file goes after it.
#pragma once

#include "Strings.h"

#include <functional>
#include <string>

// What an undo did.
struct TUndoOutcome {
    bool Found = false;    // there was a run to undo
    int Restored = 0;      // files put back (or, in a preview, that would be)
    int NotRestored = 0;   // files named by the record that were not put back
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
