// Moving files to the trash by the freedesktop.org Trash specification 1.0, through handles.
//
// Policies:
// - Which trash: a file on the file system (mount) of the home trash ($XDG_DATA_HOME/Trash, by
//   default ~/.local/share/Trash) goes there; a file on any other mount goes to the top directory's
//   trash: $topdir/.Trash/$uid when $topdir/.Trash is a directory, not a link, with the sticky bit,
//   otherwise $topdir/.Trash-$uid (made with mode 0700). A file is never copied to another file
//   system: a mount without a usable trash has none.
// - Checks: every trash folder is opened relative to its parent's handle without following links,
//   and one that is not a directory, is owned by another user or may be written by group or others
//   is not used. A file whose path is longer than PATH_MAX is refused: no trash tool restores it.
// - Each move: the info file is written whole first, under no name (O_TMPFILE, or a temporary name
//   trash tools do not read), then linked into info/ under a name free in both files/ and info/,
//   never replacing a file (Path= URL-escaped, absolute for the home trash, relative to $topdir
//   otherwise; DeletionDate= local time), so that no run, even killed, leaves an info file that is
//   not whole; then the file is renamed from its folder's handle into files/ without replacing
//   anything there; when the move fails the info file is removed again. The free name is found in
//   a few tries however many entries share the name.
// - The move cannot be tied to the entry that was examined, so it is checked after: the entry now
//   in files/ must be the one examined (device and inode). Another one (a folder swapped in
//   between) is moved back with RENAME_NOREPLACE and the file is refused.
// - A witness (TTrashWitness), when given, is told of each entry once its info file is in place
//   and before its file moves, and told again when the move did not happen; it may refuse the move.
// - Back out of the trash (Examine, Restore): an entry moves back through the target folder's
//   handle with RENAME_NOREPLACE only, never replacing a file; then its info file is removed. An
//   entry removed for good (Erase) is first moved aside in files/ and checked to be the one
//   examined, then loses its info file, then goes.
#pragma once

#include "FileHandle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

enum class TTrashResult {
    Trashed,   // in the trash, with its info file
    Refused,   // still in place (the move or the info file failed)
    Vanished,  // gone before it could be moved
};

// What one move did.
struct TTrashMoved {
    TTrashResult Result = TTrashResult::Refused;
    std::string Entry;   // its name in files/ (and, with ".trashinfo", in info/) when Trashed
    std::string Reason;  // why it was refused, when the file itself is the reason; else empty
    std::string InfoPath;      // the info file's Path= value as written (escaped), once it is made
    std::string DeletionDate;  // and its DeletionDate= value
};

class TTrashCan;

// Told of each entry just before its file moves in, and when that move did not happen after all,
// so that a run can keep a record of what it put in the trash.
class TTrashWitness {
public:
    virtual ~TTrashWitness() = default;
    // Entry names the entry (Entry, InfoPath, DeletionDate) that the file at RealPath, with this
    // identity, is about to become. False when the file must not move; Reason then says why.
    virtual bool Entering(const TTrashCan& Can, const TTrashMoved& Entry, const std::string& RealPath, dev_t Device,
                          ino_t Inode, std::string& Reason) = 0;
    // The move announced by Entering did not happen (or moved another entry, which was put back).
    virtual void Withdrawn(const TTrashCan& Can, const TTrashMoved& Entry) = 0;
};

// What the trash holds under one entry name, as Examine finds it.
struct TTrashEntryState {
    bool Exists = false;  // files/ holds the name
    dev_t Device = 0;
    ino_t Inode = 0;
    int64_t Size = 0;
    bool IsFolder = false;
    bool HasInfo = false;      // info/ holds a readable info file for it, whose values are:
    std::string InfoPath;      // Path=, as written (escaped)
    std::string DeletionDate;  // DeletionDate=
};

// One trash folder, open: its files/ and info/ handles, and how its Path= lines are written.
class TTrashCan {
public:
    TTrashCan(TFileHandle Files, TFileHandle Info, std::string Location, std::string Top, dev_t Device,
              ino_t Inode);
    TTrashCan(const TTrashCan&) = delete;
    TTrashCan& operator=(const TTrashCan&) = delete;

    // Moves the entry Name of Dir (a file or a link, never followed) into this trash. RealPath is
    // the entry's absolute path with no link in it, as Path= records it.
    // Device and Inode are the entry's identity when it was examined: only that entry is trashed.
    // Witness, when given, is told of the entry once its info file is in place, before the file
    // moves.
    TTrashMoved Move(const TFileHandle& Dir, const char* Name, const std::string& RealPath, dev_t Device,
                     ino_t Inode, TTrashWitness* Witness = nullptr) const;
    // The same, for the entry Name as it is now.
    TTrashResult Move(const TFileHandle& Dir, const char* Name, const std::string& RealPath) const;

    // What the trash holds as Entry. False when files/ cannot be examined (or Entry is not an entry
    // name, TTrash::IsEntryName; Restore and Erase then give EINVAL).
    bool Examine(const std::string& Entry, TTrashEntryState& State) const;
    // Moves Entry out of the trash to Name in Dir, never replacing a file there, then removes its
    // info file. 0, or the system's error number (EEXIST: Name is taken).
    int Restore(const std::string& Entry, const TFileHandle& Dir, const char* Name) const;
    // Removes Entry (a file or a link, never a folder) for good while it is the file with this
    // identity: its info file first, then the entry. 0, or the system's error number (ESTALE:
    // another entry holds the name now).
    int Erase(const std::string& Entry, dev_t Device, ino_t Inode) const;

    // The trash folder's path, for messages ("/home/me/.local/share/Trash").
    const std::string& Location() const noexcept { return FLocation; }
    bool IsFolder(dev_t Device, ino_t Inode) const noexcept { return Device == FDevice && Inode == FInode; }

private:
    std::string InfoText(const std::string& RealPath, TTrashMoved& Moved) const;
    bool IsEntry(const std::string& Entry, dev_t Device, ino_t Inode) const;
    TTrashMoved MoveFailedNoEntry(const TFileHandle& Dir, const char* Name) const;
    unsigned long long NextNumber(const std::string& Name, unsigned long long Number, unsigned long long& Step) const;
    TTrashMoved PutBack(const TFileHandle& Dir, const char* Name, const std::string& Entry) const;

    TFileHandle FFiles;
    TFileHandle FInfo;
    std::string FLocation;
    std::string FTop;  // empty for the home trash (absolute Path=), else the top directory's path
    dev_t FDevice;
    ino_t FInode;
    // For each name that was taken, the number after the last one given it (moves are made from
    // one thread at a time).
    mutable std::map<std::string, unsigned long long> FNextNumbers;
};

// The trashes of one user, found and opened on first use and kept for the life of the object.
class TTrash {
public:
    // The trashes of the user running the program, with the home trash below $XDG_DATA_HOME
    // (or $HOME/.local/share).
    TTrash();
    // The trashes of Uid, with the home trash at DataHome + "/Trash".
    TTrash(std::string DataHome, uid_t Uid);
    TTrash(const TTrash&) = delete;
    TTrash& operator=(const TTrash&) = delete;
    ~TTrash();

    // The trash that takes files from the mount holding the folder Dir; nullptr when that mount has
    // no usable trash (Error says why).
    const TTrashCan* For(const TFileHandle& Dir, std::string& Error);

    // Finds the trash folders of the mount holding the folder Dir as For does, but makes and
    // opens no trash (a preview of a trash run): the home trash counts only where it exists.
    // False when the top of that mount cannot be found.
    bool Notice(const TFileHandle& Dir);

    // True when the folder Dir is, or lies inside, a trash folder of a mount seen by For or
    // Notice: this user's trash there, the shared $topdir/.Trash and every $topdir/.Trash-*.
    bool Holds(const TFileHandle& Dir) const;
    // The same test for one folder, by identity: a run does not enter it.
    bool IsTrashFolder(dev_t Device, ino_t Inode) const noexcept;

    // The absolute path of an open folder, with no link in it; empty when the system cannot tell.
    static std::string RealPath(const TFileHandle& Dir);
    // Path escaped as a URL path: bytes other than letters, digits, "-_.~/" become %XX.
    static std::string EscapePath(const std::string& Path);
    // The reverse: each %XX becomes its byte; a "%" not followed by two hex digits stays.
    static std::string UnescapePath(const std::string& Text);
    // Whether Name may name an entry of a trash's files/: one plain name (not empty, no "/" or NUL,
    // not "." or ".."), so that it cannot lead out of the folder.
    static bool IsEntryName(const std::string& Name) noexcept;
    // The trash folder at Location (a real path, as Location() gives it), opened with the checks of
    // a run (no link, this user's own, not writable by others) but nothing made; nullptr with
    // Error saying why.
    static std::unique_ptr<TTrashCan> OpenExisting(const std::string& Location, std::string& Error);

private:
    struct TMountTrash;  // the trash found for one mount (Trash.cpp)

    TMountTrash* FindForMount(const TFileHandle& Top, std::string& Error);
    static std::unique_ptr<TMountTrash> NewMount(const TFileHandle& Top, std::string& Error);
    bool IsHomeMount(const TFileHandle& Top) const;
    std::unique_ptr<TTrashCan> OpenHomeTrash(std::string& Error) const;

    std::string FDataHome;
    uid_t FUid;
    std::vector<std::unique_ptr<TMountTrash>> FMounts;
    std::vector<std::unique_ptr<TMountTrash>> FNoticed;  // found by Notice, no trash opened
};
