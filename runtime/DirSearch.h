// Directory search through handles: listing a directory, classifying its entries, reading the
// details of one entry, deleting it, and the existence tests.
#pragma once

#include "DateTime.h"
#include "FileHandle.h"

#include <cstdint>
#include <dirent.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>

// What the walk sees of one entry. "hidden" is a name starting with "."; "system" is anything that
// is not a regular file, a directory or a symbolic link (devices, pipes, sockets).
enum class TEntryKind {
    File,       // regular file
    Link,       // symbolic link, never followed
    Directory,
    Hidden,
    System,
    Vanished,   // gone between listing and looking
    Unexaminable,  // listed, but cannot be looked at (a folder that may be read but not searched)
};

// The details of one entry, as a search returns them.
struct TSearchRec {
    std::string Name;
    int64_t Size = 0;        // full size in bytes
    TDateTime Time = 0;      // last write, local time, to the second
    int64_t UnixTime = 0;    // last write, seconds since 1970-01-01 00:00 UTC
    bool ReadOnly = false;   // regular file whose owner write bit is clear
    bool Link = false;       // a symbolic link (when examined)
    dev_t Device = 0;        // the entry's identity when it was examined, so that an act on it
    ino_t Inode = 0;         // can tell whether it is still the same entry
    // For the retention rules and the age basis:
    int64_t AccessTime = 0;  // last access, seconds since the epoch
    int64_t ChangeTime = 0;  // last change of the inode, seconds since the epoch
    int64_t Blocks = 0;      // 512-byte blocks allocated (disk usage as du counts it)
    uint32_t Links = 1;      // the inode's link count
    uid_t Uid = 0;           // the owner (the owner filters and reports)
    gid_t Gid = 0;           // the group
    // The nanoseconds of the three times above (a plan keeps them whole).
    uint32_t AccessNsec = 0;
    uint32_t ModifiedNsec = 0;
    uint32_t ChangeNsec = 0;
};

// Opens a listed directory by path, following a link there (a listed directory may be a link).
TFileHandle OpenListedDirectory(const std::string& Path);
// Opens a subdirectory relative to its parent's handle, never following a link.
TFileHandle OpenSubdirectory(const TFileHandle& Parent, const char* Name);
// Opens the parent of Dir ("..") without following links.
TFileHandle OpenParentDirectory(const TFileHandle& Dir);

// Device and inode of an open handle; false when fstat fails.
bool IdentifyHandle(const TFileHandle& Handle, dev_t& Device, ino_t& Inode);

// Device and inode of a directory handle and whether it is the root of a mount (see IsMountRoot),
// in one statx call; false when the call fails.
bool IdentifyDirectory(const TFileHandle& Dir, dev_t& Device, ino_t& Inode, bool& MountRoot);

struct TSysCalls;
// The same opening and identifying on a plain descriptor through the table Calls: the readers of
// the folders ahead of the walk, on their own threads, use the plain calls (RealSysCalls), since
// what a test injects in the seam is meant for the walk's own calls.
int OpenSubdirectoryFd(int Parent, const char* Name, const TSysCalls& Calls);
bool IdentifyDirectoryFd(int Fd, dev_t& Device, ino_t& Inode, bool& MountRoot, const TSysCalls& Calls);

// True when Dir is the root of a mount: another file system, or a bind mount of a folder that may
// lie anywhere, even on the same device. False where the system cannot tell (before Linux 5.8),
// where the device comparison still stops at other file systems.
bool IsMountRoot(const TFileHandle& Dir);

// Reads a directory's entries in the order the file system returns them, one getdents64 call per
// full buffer, or from Listed: the getdents64 records of the whole directory as another thread read
// them through its own handle on it (kept by the caller while this reader lives). "." and ".." are
// never returned.
class TDirectoryReader {
public:
    explicit TDirectoryReader(const TFileHandle& Dir) noexcept : FDir(Dir) {}
    TDirectoryReader(const TFileHandle& Dir, std::span<const char> Listed) noexcept
        : FDir(Dir), FData(Listed.data()), FFill(static_cast<long>(Listed.size())), FEnd(true) {}
    TDirectoryReader(const TDirectoryReader&) = delete;
    TDirectoryReader& operator=(const TDirectoryReader&) = delete;

    // Advances to the next entry; false at the end or when reading fails.
    bool Next();
    const char* Name() const noexcept { return FName; }
    std::string_view NameView() const noexcept { return FNameView; }
    unsigned char Type() const noexcept { return FType; }  // DT_* value, DT_UNKNOWN allowed
    // The inode the listing gives the entry; on most file systems the one a stat of it gives.
    ino_t Inode() const noexcept { return FInode; }
    // False on file systems that do not report the type while listing.
    bool TypeKnown() const noexcept { return FType != DT_UNKNOWN; }
    // After Next returned false: the system's error number when reading failed, 0 at a normal end.
    int Error() const noexcept { return FError; }

private:
    static constexpr size_t BufferSize = 64 * 1024;
    const TFileHandle& FDir;
    alignas(8) char FBuffer[BufferSize];  // large: keep readers off the stack
    const char* FData = FBuffer;          // the records being read: the buffer's, or Listed
    long FFill = 0;
    long FPos = 0;
    bool FEnd = false;
    int FError = 0;
    const char* FName = nullptr;
    std::string_view FNameView;
    unsigned char FType = 0;
    ino_t FInode = 0;
};

// Classifies the current entry of Reader. Costs no system call when the file system reports the
// entry's type; otherwise one fstatat without following links. A dot name is Hidden unless
// ShowHidden, when it is classified like any other name.
TEntryKind ClassifyEntry(const TFileHandle& Dir, const TDirectoryReader& Reader, bool ShowHidden = false);

// Fills Rec with the details of the entry Name in Dir (one fstatat, links not followed). False
// when the entry cannot be examined, with errno telling why (ENOENT: it has vanished), or when it
// is no longer a file or a link (errno 0).
bool ReadEntryDetails(const TFileHandle& Dir, const char* Name, TSearchRec& Rec);
// The same, keeping the whole stat (identity, time to the nanosecond) in St.
bool ReadEntryDetails(const TFileHandle& Dir, const char* Name, TSearchRec& Rec, struct stat& St);

enum class TDeleteResult { Deleted, Refused, Vanished };

// Deletes the entry Name in Dir (a file or a link; one unlinkat, no retry).
TDeleteResult DeleteEntry(const TFileHandle& Dir, const char* Name);

// Removes the empty directory Name in Dir when it is still the directory with this device and
// inode (one fstatat, then one unlinkat, no retry). Vanished when it is gone, no longer empty, or
// another entry took its name.
TDeleteResult RemoveEmptyDirectory(const TFileHandle& Dir, const char* Name, dev_t Device, ino_t Inode);

// The size of Dir's file system and the space on it available to unprivileged users, in bytes, as
// df shows Size and Avail; false, with errno, when the system cannot tell.
bool FileSystemSpace(const TFileHandle& Dir, int64_t& Size, int64_t& Available);

// True when Path names an existing directory (links followed).
bool DirectoryExists(const std::string& Path);
// Makes the folder Path and its missing parents, each with mode 0700 (links followed, as a path
// does), as the XDG Base Directory Specification asks of the folders it names. False, with errno,
// when one cannot be made.
bool MakePrivateFolders(const std::string& Path);
// True when Path names an existing entry that is not a directory (links followed).
bool FileExists(const std::string& Path);
// Why Path cannot be examined (links followed): the system's error number, such as ENOENT or
// EACCES; 0 when it can.
int ExamineError(const std::string& Path);
