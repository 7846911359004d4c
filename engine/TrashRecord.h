// The record of a run that moved files to the trash: which entries it made, so that the run can be
// undone later, and only its own entries touched.
//
// Policies:
// - One record file per run, in the user's state folder ($XDG_STATE_HOME/purgell, by default
//   ~/.local/state/purgell, mode 0700), made at the run's first entry: a run that trashes nothing
//   leaves no record.
// - Written as the run goes, one write per line, each entry's line after its info file is in place
//   and before its file moves, so that a run stopped or killed at any moment leaves a record that
//   names every entry it made. A line whose move did not happen is withdrawn by a later line; an
//   entry named but never made (a kill between its line and its move) is told apart later: its
//   file is still at its path, and it has no entry in the trash.
// - A last line cut short (a kill during a write) is ignored when the record is read.
// - Nothing another user may write steers an undo or a purge: the folder is opened through handles
//   and used only while it and every folder above it are the caller's own (above it, root's too)
//   and not writable by others (PathChase.h's WhyUserMayNotTrust); a record is read only when it
//   is a file of the caller's own that no one else may write, and only when each entry it names
//   is one plain name in its trash (TTrash::IsEntryName) and each path is absolute.
// - Later lines say what became of an entry (restored, gone); a record of which nothing is left in
//   the trash is removed. A run undone in part (a file whose path was taken) stays undoable.
// - Locks, in the folder (flock): a trash run holds the folder's lock file shared from its start
//   to its end, and an undo holds it alone, so that an undo never runs beside a trash run of this
//   user; the one that changes a record (the run writing it, an undo, a purge) holds the record's
//   own lock, and a purge leaves a record whose lock is held for its next time.
#pragma once

#include "FileHandle.h"
#include "Trash.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// One entry a run made in a trash.
struct TTrashRecordEntry {
    std::string Location;      // the trash folder ("/home/me/.local/share/Trash")
    std::string Entry;         // its name in files/
    std::string OriginalPath;  // where the file was, absolute
    std::string InfoPath;      // the info file's Path= and DeletionDate= values as written
    std::string DeletionDate;
    dev_t Device = 0;          // the file's identity
    ino_t Inode = 0;
    int64_t Trashed = 0;       // when it went, seconds since 1970
    bool Left = true;          // still in the trash as far as the record knows
};

// The job a run came from, as its record names it: the real path of its job file or, for a job of
// options, its listed folders (real paths) and masks, each sorted. A job's purge takes only the
// entries of its own runs by it.
struct TTrashJob {
    std::string JobFile;
    std::vector<std::string> Folders;  // a job of options only
    std::vector<std::string> Masks;
};

// One record, read whole.
struct TTrashRecord {
    std::string File;     // the record's own path
    std::string Name;     // its name in its folder
    std::string JobFile;  // the job file the run came from, absolute; empty for a job of options
    std::vector<std::string> Folders;  // for a job of options (records before them name none)
    std::vector<std::string> Masks;
    int64_t Started = 0;
    std::vector<TTrashRecordEntry> Entries;

    bool AnyLeft() const noexcept;
    // Whether a run of Job made it. A record that names no job (a job of options, written before
    // records named its folders and masks) is no job's.
    bool Of(const TTrashJob& Job) const;
};

// The folder that holds this user's records: $XDG_STATE_HOME/purgell when XDG_STATE_HOME is an
// absolute path, else ~/.local/state/purgell; empty when there is no home.
std::string TrashRecordFolder();

// This user's folder of records, open through a handle that passed the checks above.
class TTrashRecordFolder {
public:
    // Opens the folder Path (TrashRecordFolder()) and checks it; with Make, makes it and its
    // missing parents (mode 0700) first. False, Error saying why, when it cannot be opened or made,
    // or may not be trusted. Without Make, a folder that does not exist opens as one with no record.
    bool Open(const std::string& Path, bool Make, std::string& Error);
    const std::string& Path() const noexcept { return FPath; }
    const TFileHandle& Dir() const noexcept { return FDir; }

    // The names of the record files it holds, oldest first.
    std::vector<std::string> RecordNames() const;
    // Opens its record Name, for reading and, with ForNotes, appending; a link is not followed.
    // Not open, Error saying why, when it cannot be opened or is not a regular file of the caller's
    // own that no one else may write.
    TFileHandle OpenRecord(const std::string& Name, bool ForNotes, std::string& Error) const;
    // Opens its record Name for notes and takes the record's lock, waiting for it with Wait. Not
    // open, Error saying why, when it cannot be; errno is then EWOULDBLOCK when the lock is held.
    TFileHandle LockRecord(const std::string& Name, bool Wait, std::string& Error) const;
    // Makes a new, empty record file (mode 0600) named by the moment it was made, its lock held;
    // Name receives its name. Not open, with errno, when it cannot be made.
    TFileHandle MakeRecord(std::string& Name) const;
    // Takes the folder's lock (above): shared for a trash run, Exclusive for an undo, waiting for
    // it with Wait. Not open, with errno (EWOULDBLOCK: held the other way), when it is not taken.
    TFileHandle Lock(bool Exclusive, bool Wait) const;

private:
    std::string FPath;
    TFileHandle FDir;
};

// Writes the record of one run, line by line, as the trash tells it of each entry. Copying is
// deleted: one writer owns its file.
class TTrashRecordWriter final : public TTrashWitness {
public:
    // Job: the job the run came from. Makes the folder and takes its lock for the run (waiting for
    // an undo in progress to end).
    TTrashRecordWriter(std::string Folder, TTrashJob Job);
    TTrashRecordWriter(const TTrashRecordWriter&) = delete;
    TTrashRecordWriter& operator=(const TTrashRecordWriter&) = delete;
    ~TTrashRecordWriter() override;

    // Before a file moves into the trash. False when the record cannot be written (Reason says
    // why): the file then does not move, so that every file a run trashed can be undone.
    bool Entering(const TTrashCan& Can, const TTrashMoved& Entry, const std::string& RealPath, dev_t Device,
                  ino_t Inode, std::string& Reason) override;
    void Withdrawn(const TTrashCan& Can, const TTrashMoved& Entry) override;

    // The record's path, once made; empty before the first entry.
    const std::string& File() const noexcept { return FFile; }

private:
    bool Open(std::string& Error);
    bool WriteLine(const std::string& Line);

    std::string FFolderPath;
    TTrashRecordFolder FFolder;
    std::string FFolderError;  // why the folder cannot be used; empty when it can
    TFileHandle FRunLock;
    TTrashJob FJob;
    std::string FFile;
    TFileHandle FRecord;
};

// A record file that was not read, and why (it may not be trusted, or is not a record).
struct TIgnoredRecord {
    std::string File;
    std::string Reason;
};

// The records in Folder, oldest first (by the moment their runs started); each file that cannot be
// read as a record of the caller's own goes to Ignored, when given.
std::vector<TTrashRecord> ReadTrashRecords(const TTrashRecordFolder& Folder,
                                           std::vector<TIgnoredRecord>* Ignored = nullptr);
// Reads the record open as Record (File names it); false, Error saying why, when it cannot be
// read or is not a record.
bool ReadTrashRecord(const TFileHandle& Record, const std::string& File, TTrashRecord& Read, std::string& Error);

// Adds to a record's file what became of its entries, through its handle File (from LockRecord);
// when it ends, removes the file if nothing of the record is left in the trash.
class TTrashRecordNotes {
public:
    TTrashRecordNotes(TTrashRecord& Record, const TTrashRecordFolder& Folder, TFileHandle File);
    TTrashRecordNotes(const TTrashRecordNotes&) = delete;
    TTrashRecordNotes& operator=(const TTrashRecordNotes&) = delete;
    ~TTrashRecordNotes();

    // Entry is no longer in the trash (restored, or gone).
    void Gone(TTrashRecordEntry& Entry);

private:
    void Append(const std::string& Line);

    TTrashRecord& FRecord;
    const TTrashRecordFolder& FFolder;
    TFileHandle FFile;
};
