/*
 * Lists and acts on directory entries through open descriptors, with every system call made
 * through Sys() or a given TSysCalls table. Paths are opened relative to the current directory,
 * and subdirectories relative to their parent's handle without following links.
 * TDirectoryReader::Next steps through getdents64 records in its own buffer or in a listing it is
 * given. ClassifyEntry, ReadEntryDetails, DeleteEntry and RemoveEmptyDirectory then name each
 * entry relative to the same directory handle, not by a full path.
 */
#include "DirSearch.h"

#include "Sys.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace {

// The kernel's record layout for getdents64.
struct TKernelDirent {
    // Mirrors the kernel's linux_dirent64 record, whose fields come in this order.
    ino64_t Inode;
    off64_t Offset;
    unsigned short RecordLength;
    unsigned char Type;
    // Holds a NUL-terminated name that runs past the declared size, up to RecordLength.
    char Name[1];
};

// O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the descriptor
// out of programs started by exec.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

TEntryKind KindOfMode(mode_t Mode) {
    if (S_ISREG(Mode)) return TEntryKind::File;
    if (S_ISLNK(Mode)) return TEntryKind::Link;
    if (S_ISDIR(Mode)) return TEntryKind::Directory;
    return TEntryKind::System;
}

// A path the system can take whole: not empty and without a NUL byte, which would cut it short
// and make it name another file.
bool IsUsablePath(const std::string& Path) { return !Path.empty() && Path.find('\0') == std::string::npos; }

// The checks stop at the first NUL, so no byte after the terminator is read: ".x" fails at
// Name[1].
bool IsDotOrDotDot(const char* Name) {
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

}  // namespace

TFileHandle OpenListedDirectory(const std::string& Path) {
    // A path the system cannot take counts as missing, and no call is made.
    if (!IsUsablePath(Path)) {
        errno = ENOENT;
        return TFileHandle();
    }
    // Without O_NOFOLLOW a link to a directory is opened as its target; a failed open gives a
    // handle that is not open.
    return TFileHandle(Sys().OpenAt(AT_FDCWD, Path.c_str(), DirectoryFlags, 0));
}

TFileHandle OpenSubdirectory(const TFileHandle& Parent, const char* Name) {
    // With O_NOFOLLOW, a symbolic link named Name makes the open fail instead of opening its
    // target.
    return TFileHandle(Sys().OpenAt(Parent.Fd(), Name, DirectoryFlags | O_NOFOLLOW, 0));
}

TFileHandle OpenParentDirectory(const TFileHandle& Dir) { return OpenSubdirectory(Dir, ".."); }

bool IdentifyHandle(const TFileHandle& Handle, dev_t& Device, ino_t& Inode) {
    struct stat st;
    // AT_EMPTY_PATH with an empty name examines the descriptor itself, as fstat would.
    if (Sys().FStatAt(Handle.Fd(), "", &st, AT_EMPTY_PATH) != 0) return false;
    Device = st.st_dev;
    Inode = st.st_ino;
    return true;
}

bool IdentifyDirectory(const TFileHandle& Dir, dev_t& Device, ino_t& Inode, bool& MountRoot) {
    return IdentifyDirectoryFd(Dir.Fd(), Device, Inode, MountRoot, Sys());
}

int OpenSubdirectoryFd(int Parent, const char* Name, const TSysCalls& Calls) {
    return Calls.OpenAt(Parent, Name, DirectoryFlags | O_NOFOLLOW, 0);
}

bool IdentifyDirectoryFd(int Fd, dev_t& Device, ino_t& Inode, bool& MountRoot, const TSysCalls& Calls) {
    struct statx st;
    // STATX_INO is the only field asked for, and AT_STATX_DONT_SYNC lets network file systems
    // answer from what they hold.
    if (Calls.StatX(Fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &st) != 0) {
        // Only a kernel without statx falls back; any other error is a failure.
        if (errno != ENOSYS) return false;
        MountRoot = false;  // a system without statx: the device comparison stops at other file systems
        struct stat plain;
        if (Calls.FStatAt(Fd, "", &plain, AT_EMPTY_PATH) != 0) return false;
        Device = plain.st_dev;
        Inode = plain.st_ino;
        return true;
    }
    // statx splits the device number, and makedev joins it so that it compares with a stat's
    // st_dev.
    Device = makedev(st.stx_dev_major, st.stx_dev_minor);
    Inode = st.stx_ino;
    // The attribute counts only where the mask says the kernel reports it; unknown is taken as
    // false.
    MountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

bool IsMountRoot(const TFileHandle& Dir) {
    struct statx st;
    // A request mask of 0 asks for no fields, since only the attributes are needed.
    if (Sys().StatX(Dir.Fd(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0) return false;
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool TDirectoryReader::Next() {
    for (;;) {
        // Once the records are used up, a reader built from Listed has FEnd set and stops here, so
        // its records are never replaced by a refill.
        if (FPos >= FFill) {
            if (FEnd) return false;
            FFill = Sys().GetDents(FDir.Fd(), FBuffer, BufferSize);
            FPos = 0;
            // A return of 0 is a normal end and a negative one is an error. Clearing FFill makes
            // every later call return false at once.
            if (FFill <= 0) {
                FError = FFill < 0 ? errno : 0;
                FEnd = true;
                FFill = 0;
                return false;
            }
        }
        const auto* record = reinterpret_cast<const TKernelDirent*>(FData + FPos);
        // The position moves on before the dot check, so a skipped record is passed over.
        FPos += record->RecordLength;
        if (IsDotOrDotDot(record->Name)) continue;
        // The name points into the records, so it stays valid only until the next refill.
        FName = record->Name;
        FNameView = std::string_view(FName, std::strlen(FName));
        FType = record->Type;
        FInode = static_cast<ino_t>(record->Inode);
        return true;
    }
}

TEntryKind ClassifyEntry(const TFileHandle& Dir, const TDirectoryReader& Reader, bool ShowHidden) {
    // The hidden test comes before the type, so a dot directory is Hidden too.
    if (Reader.Name()[0] == '.' && !ShowHidden) return TEntryKind::Hidden;
    switch (Reader.Type()) {
        case DT_REG: return TEntryKind::File;
        case DT_LNK: return TEntryKind::Link;
        case DT_DIR: return TEntryKind::Directory;
        case DT_UNKNOWN: {
            // Some file systems do not report the type while listing: ask once, links not followed.
            struct stat st;
            if (Sys().FStatAt(Dir.Fd(), Reader.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT ? TEntryKind::Vanished : TEntryKind::Unexaminable;
            return KindOfMode(st.st_mode);
        }
        default: return TEntryKind::System;
    }
}

bool ReadEntryDetails(const TFileHandle& Dir, const char* Name, TSearchRec& Rec) {
    struct stat st;
    return ReadEntryDetails(Dir, Name, Rec, st);
}

bool ReadEntryDetails(const TFileHandle& Dir, const char* Name, TSearchRec& Rec, struct stat& St) {
    // On failure errno comes from fstatat and Rec is left as it was.
    if (Sys().FStatAt(Dir.Fd(), Name, &St, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const TEntryKind kind = KindOfMode(St.st_mode);
    if (kind != TEntryKind::File && kind != TEntryKind::Link) {
        errno = 0;  // replaced since the listing
        return false;
    }
    Rec.Name = Name;
    Rec.Size = static_cast<int64_t>(St.st_size);
    Rec.Time = UnixTimeToDateTime(St.st_mtime);
    Rec.UnixTime = static_cast<int64_t>(St.st_mtime);
    // A link is never ReadOnly, whatever its mode.
    Rec.ReadOnly = S_ISREG(St.st_mode) && (St.st_mode & S_IWUSR) == 0;
    Rec.Link = S_ISLNK(St.st_mode);
    Rec.Device = St.st_dev;
    Rec.Inode = St.st_ino;
    Rec.AccessTime = static_cast<int64_t>(St.st_atime);
    Rec.ChangeTime = static_cast<int64_t>(St.st_ctime);
    Rec.Blocks = static_cast<int64_t>(St.st_blocks);
    Rec.Links = static_cast<uint32_t>(St.st_nlink);
    Rec.Uid = St.st_uid;
    Rec.Gid = St.st_gid;
    Rec.AccessNsec = static_cast<uint32_t>(St.st_atim.tv_nsec);
    Rec.ModifiedNsec = static_cast<uint32_t>(St.st_mtim.tv_nsec);
    Rec.ChangeNsec = static_cast<uint32_t>(St.st_ctim.tv_nsec);
    return true;
}

TDeleteResult DeleteEntry(const TFileHandle& Dir, const char* Name) {
    // With flags 0 unlinkat removes no directory, so a directory gives Refused.
    if (Sys().UnlinkAt(Dir.Fd(), Name, 0) == 0) return TDeleteResult::Deleted;
    return errno == ENOENT ? TDeleteResult::Vanished : TDeleteResult::Refused;
}

TDeleteResult RemoveEmptyDirectory(const TFileHandle& Dir, const char* Name, dev_t Device, ino_t Inode) {
    struct stat st;
    if (Sys().FStatAt(Dir.Fd(), Name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TDeleteResult::Vanished : TDeleteResult::Refused;
    // The identity check keeps another entry that took the name from being removed.
    if (!S_ISDIR(st.st_mode) || st.st_dev != Device || st.st_ino != Inode) return TDeleteResult::Vanished;
    if (Sys().UnlinkAt(Dir.Fd(), Name, AT_REMOVEDIR) == 0) return TDeleteResult::Deleted;
    // Either ENOTEMPTY or EEXIST can mean the folder is not empty; ENOTDIR means the name was
    // replaced after the check.
    return errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR ? TDeleteResult::Vanished
                                                                    : TDeleteResult::Refused;
}

bool FileSystemSpace(const TFileHandle& Dir, int64_t& Size, int64_t& Available) {
    struct statvfs st;
    if (Sys().FStatVfs(Dir.Fd(), &st) != 0) return false;
    const auto bytes = [&](uint64_t Blocks) {
        // The 128-bit product cannot overflow. For example, 2^40 blocks of 2^24 bytes make 2^64,
        // which is clamped to INT64_MAX.
        const unsigned __int128 total = static_cast<unsigned __int128>(Blocks) * st.f_frsize;
        return total > INT64_MAX ? INT64_MAX : static_cast<int64_t>(total);
    };
    Size = bytes(st.f_blocks);
    Available = bytes(st.f_bavail);
    return true;
}

namespace {

bool StatPath(const std::string& Path, struct stat& St) {
    return IsUsablePath(Path) && Sys().FStatAt(AT_FDCWD, Path.c_str(), &St, 0) == 0;
}

}  // namespace

bool DirectoryExists(const std::string& Path) {
    struct stat st;
    return StatPath(Path, st) && S_ISDIR(st.st_mode);
}

bool MakePrivateFolders(const std::string& Path) {
    // Makes each prefix ending before a '/', then the whole path. For "/a/b" that is "/a" then
    // "/a/b"; an empty path makes nothing and returns true.
    for (size_t end = 1; end <= Path.size(); ++end) {
        if (end < Path.size() && Path[end] != '/') continue;
        // An existing folder is accepted as it is, with its mode unchanged.
        if (Sys().MkDirAt(AT_FDCWD, Path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool FileExists(const std::string& Path) {
    struct stat st;
    return StatPath(Path, st) && !S_ISDIR(st.st_mode);
}

int ExamineError(const std::string& Path) {
    struct stat st;
    // Matches the ENOENT that OpenListedDirectory reports for such a path.
    if (!IsUsablePath(Path)) return ENOENT;
    return Sys().FStatAt(AT_FDCWD, Path.c_str(), &st, 0) == 0 ? 0 : errno;
}
