#include "TrashUndo.h"

#include "PathChase.h"
#include "Sys.h"
#include "Trash.h"
#include "TrashRecord.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>

namespace {

// The trash folders a record names, each opened once.
class TOpenTrashes {
public:
    // The trash at Location, or nullptr with Error saying why it cannot be used.
    const TTrashCan* At(const std::string& Location, std::string& Error) {
        auto found = FCans.find(Location);
        if (found == FCans.end()) {
            TOpened opened;
            opened.Can = TTrash::OpenExisting(Location, opened.Error);
            found = FCans.emplace(Location, std::move(opened)).first;
        }
        Error = found->second.Error;
        return found->second.Can.get();
    }

private:
    struct TOpened {
        std::unique_ptr<TTrashCan> Can;
        std::string Error;
    };
    std::map<std::string, TOpened> FCans;
};

enum class TEntryCheck {
    Ours,       // the entry is the recorded file, with its info file
    NeverMade,  // the run was stopped between its record's line and the move: the file is in place
    Gone,       // no longer in the trash
    Replaced,   // the name now holds another file, or its info file says something else
    Unknown,    // the trash's files/ cannot be examined now
};

bool IsInPlace(const TTrashRecordEntry& Entry) {
    struct stat st;
    return Sys().FStatAt(AT_FDCWD, Entry.OriginalPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == Entry.Device && st.st_ino == Entry.Inode;
}

// State, when given, receives what the trash holds as the entry.
TEntryCheck Check(const TTrashCan& Can, const TTrashRecordEntry& Entry, TTrashEntryState* State = nullptr) {
    TTrashEntryState own;
    TTrashEntryState& state = State ? *State : own;
    if (!Can.Examine(Entry.Entry, state)) return TEntryCheck::Unknown;
    if (!state.Exists) return IsInPlace(Entry) ? TEntryCheck::NeverMade : TEntryCheck::Gone;
    if (state.Device != Entry.Device || state.Inode != Entry.Inode || !state.HasInfo ||
        state.InfoPath != Entry.InfoPath || state.DeletionDate != Entry.DeletionDate)
        return TEntryCheck::Replaced;
    return TEntryCheck::Ours;
}

// Puts one entry back; an empty reason when it was (or, in a preview, would be) restored.
std::string RestoreOne(const TTrashCan& Can, const TTrashRecordEntry& Entry, bool Preview) {
    const size_t slash = Entry.OriginalPath.rfind('/');
    const std::string folder = slash == 0 ? "/" : Entry.OriginalPath.substr(0, slash);
    const std::string name = Entry.OriginalPath.substr(slash + 1);
    std::string refusal;
    const TFileHandle dir = OpenDirectoryChased(folder, refusal);
    if (!dir) return "its folder " + folder + " cannot be used: " + (refusal.empty() ? std::strerror(errno) : refusal);
    struct stat st;
    if (Sys().FStatAt(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return "its original path is taken";
    if (Preview) return std::string();
    const int error = Can.Restore(Entry.Entry, dir, name.c_str());
    if (error == 0) return std::string();
    if (error == EEXIST) return "its original path is taken";
    return std::string("it cannot be moved back: ") + std::strerror(error);
}

// Why the entry cannot be restored as it stands, or nothing when it is the record's own.
std::optional<std::string> EntryRefusal(const TTrashCan* Can, const std::string& CanError, TEntryCheck Check,
                                        const TTrashRecordEntry& Entry) {
    if (!Can) return "its trash cannot be used: " + CanError;
    if (Check == TEntryCheck::Unknown) return "its entry in the trash " + Entry.Location + " cannot be examined";
    if (Check == TEntryCheck::Gone) return "its entry is no longer in the trash " + Entry.Location;
    if (Check == TEntryCheck::Replaced)
        return "its entry " + Entry.Entry + " in the trash " + Entry.Location + " holds another file now";
    return std::nullopt;
}

}  // namespace

TUndoOutcome UndoTrashRun(const std::string& Folder, const std::string& JobFile, bool Preview, TStrings& Output,
                          const TNotRestoredHandler& OnNotRestored) {
    TUndoOutcome outcome;
    TTrashRecordFolder folder;
    if (!folder.Open(Folder, false, outcome.Refusal)) return outcome;
    // Never beside a trash run, which may still be adding to the record an undo would take, or
    // trash again a file put back.
    const TFileHandle lock = folder.Dir() ? folder.Lock(true, false) : TFileHandle();
    if (folder.Dir() && !lock) {
        outcome.Refusal = errno == EWOULDBLOCK ? "a trash run is in progress; undo once it has ended"
                                               : "cannot lock " + folder.Path() + ": " + std::strerror(errno);
        return outcome;
    }
    std::vector<TTrashRecord> records = ReadTrashRecords(folder, &outcome.Ignored);
    TTrashRecord* record = nullptr;
    for (auto it = records.rbegin(); it != records.rend() && !record; ++it)
        if (it->AnyLeft() && (JobFile.empty() || it->JobFile == JobFile)) record = &*it;
    if (!record) return outcome;
    std::optional<TTrashRecordNotes> notes;
    if (!Preview) {
        // Read again under its own lock, which a purge may hold for a moment.
        std::string error;
        const std::string path = record->File;  // not a reference into the record it reads into
        TFileHandle file = folder.LockRecord(record->Name, true, error);
        if (!file || !ReadTrashRecord(file, path, *record, error)) {
            outcome.Ignored.push_back({path, error});
            return outcome;
        }
        notes.emplace(*record, folder, std::move(file));
    }
    outcome.Started = record->Started;
    outcome.JobFile = record->JobFile;
    outcome.Found = true;
    TOpenTrashes trashes;
    for (TTrashRecordEntry& entry : record->Entries) {
        if (!entry.Left) continue;
        std::string canError;
        const TTrashCan* can = trashes.At(entry.Location, canError);
        const TEntryCheck check = can ? Check(*can, entry) : TEntryCheck::Unknown;
        if (check == TEntryCheck::NeverMade) {
            if (notes) notes->Gone(entry);
            continue;
        }
        const std::optional<std::string> refusal = EntryRefusal(can, canError, check, entry);
        const std::string reason = refusal ? *refusal : RestoreOne(*can, entry, Preview);
        if (reason.empty()) {
            Output.Add(entry.OriginalPath);
            ++outcome.Restored;
            if (notes) notes->Gone(entry);
            continue;
        }
        Output.Add("NOT RESTORED: " + entry.OriginalPath);
        ++outcome.NotRestored;
        if (OnNotRestored) OnNotRestored(entry.OriginalPath, reason);
        // What is no longer the run's entry is forgotten; one that stays for want of its path, or
        // whose trash cannot be opened or examined now, stays in the record.
        if (notes && (check == TEntryCheck::Gone || check == TEntryCheck::Replaced)) notes->Gone(entry);
    }
    return outcome;
}

TPurgeOutcome PurgeTrashEntries(const std::string& Folder, int64_t OlderThan, int64_t Now,
                                const TNotRestoredHandler& OnNotPurged, const TTrashJob* Of) {
    TPurgeOutcome outcome;
    TTrashRecordFolder folder;
    if (!folder.Open(Folder, false, outcome.Refusal)) return outcome;
    TOpenTrashes trashes;
    for (const std::string& name : folder.RecordNames()) {
        TTrashRecord record;
        std::string error;
        TFileHandle file = folder.LockRecord(name, false, error);
        // A record in use (a run still writing it, an undo) is purged next time; one removed since
        // it was listed has nothing left.
        if (!file && (errno == EWOULDBLOCK || errno == ENOENT)) continue;
        if (!file || !ReadTrashRecord(file, folder.Path() + "/" + name, record, error)) {
            outcome.Ignored.push_back({folder.Path() + "/" + name, error});
            continue;
        }
        if (Of && !record.Of(*Of)) continue;
        std::optional<TTrashRecordNotes> notes;
        for (TTrashRecordEntry& entry : record.Entries) {
            if (!entry.Left || Now - entry.Trashed < OlderThan) continue;
            std::string canError;
            const TTrashCan* can = trashes.At(entry.Location, canError);
            if (!can) continue;  // a trash that cannot be opened now: tried again next time
            if (!notes) notes.emplace(record, folder, std::move(file));
            TTrashEntryState state;
            const TEntryCheck check = Check(*can, entry, &state);
            if (check == TEntryCheck::Unknown) continue;
            if (check == TEntryCheck::Ours) {
                if (const int error = can->Erase(entry.Entry, entry.Device, entry.Inode); error != 0) {
                    ++outcome.NotPurged;
                    if (OnNotPurged)
                        OnNotPurged(entry.OriginalPath, error == ESTALE ? "another file took its entry's name"
                                                                        : std::strerror(error));
                    continue;
                }
                ++outcome.Purged;
                outcome.Bytes += state.Size;
            }
            notes->Gone(entry);
        }
    }
    return outcome;
}

bool HasUndoableTrashRun(const std::string& Folder) {
    TTrashRecordFolder folder;
    std::string refusal;
    if (!folder.Open(Folder, false, refusal)) return false;
    for (const TTrashRecord& record : ReadTrashRecords(folder))
        if (record.AnyLeft()) return true;
    return false;
}
