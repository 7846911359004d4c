#include "Trash.h"

#include "DirSearch.h"
#include "Sys.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* InfoSuffix = ".trashinfo";
constexpr size_t InfoSuffixLength = 10;
// Numbers skip ahead twice as far after each taken name, so this many tries reach any number.
constexpr int MaxNameTries = 64;

struct TIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TIdentity&) const = default;
};

bool Identify(const TFileHandle& Handle, TIdentity& Id) { return IdentifyHandle(Handle, Id.Device, Id.Inode); }

std::string SystemError(const std::string& What, int Error) { return What + ": " + std::strerror(Error); }

std::string Join(const std::string& Dir, const std::string& Name) {
    return Dir == "/" ? "/" + Name : Dir + "/" + Name;
}

// The way up is climbed through O_PATH handles, which need no right to read a folder: a folder
// above that may be searched but not read (mode 0711, as home folders' parents often are) is
// still passed through.
TFileHandle OpenPlace(const TFileHandle& Dir, const char* Name) {
    return TFileHandle(Sys().OpenAt(Dir.Fd(), Name, O_PATH | O_CLOEXEC, 0));
}

// The top of the mount that holds Dir: climbs ".." until a mount root, a change of device or "/".
// It is opened for reading where it may be read (its trash folders are listed), else kept as a place.
TFileHandle OpenMountTop(const TFileHandle& Dir) {
    TFileHandle current = OpenPlace(Dir, ".");
    while (current && !IsMountRoot(current)) {
        TFileHandle parent = OpenPlace(current, "..");
        TIdentity here, above;
        if (!parent || !Identify(current, here) || !Identify(parent, above)) return TFileHandle();
        if (above == here || above.Device != here.Device) break;
        current = std::move(parent);
    }
    if (!current) return current;
    TFileHandle readable(Sys().OpenAt(current.Fd(), ".", FolderFlags, 0));
    return readable ? std::move(readable) : std::move(current);
}

// Opens the trash folder Name in Parent without following a link, making it (mode 0700) when it
// is missing and Make is set. A folder that is a link, not a directory, owned by another user than
// Uid or writable by group or others is refused, with Error saying why.
TFileHandle OpenTrashFolder(const TFileHandle& Parent, const std::string& ParentPath, const char* Name, uid_t Uid,
                            bool Make, std::string& Error) {
    const std::string path = Join(ParentPath, Name);
    TFileHandle folder(Sys().OpenAt(Parent.Fd(), Name, FolderFlags, 0));
    if (!folder && errno == ENOENT && Make) {
        if (Sys().MkDirAt(Parent.Fd(), Name, 0700) != 0 && errno != EEXIST) {
            Error = SystemError("cannot make " + path, errno);
            return TFileHandle();
        }
        folder = TFileHandle(Sys().OpenAt(Parent.Fd(), Name, FolderFlags, 0));
    }
    if (!folder) {
        const int error = errno;
        Error = error == ELOOP || error == ENOTDIR ? path + " is a link or not a folder"
                                                   : SystemError("cannot open " + path, error);
        return TFileHandle();
    }
    struct stat st;
    if (Sys().FStatAt(folder.Fd(), "", &st, AT_EMPTY_PATH) != 0) {
        Error = SystemError("cannot examine " + path, errno);
        return TFileHandle();
    }
    if (st.st_uid != Uid) {
        Error = path + " belongs to another user";
        return TFileHandle();
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        Error = path + " may be written by other users (mode " + mode + "), who could move its files out";
        return TFileHandle();
    }
    return folder;
}

// Opens the trash at Parent/Name with its files/ and info/ folders, making what is missing unless
// Make is off.
std::unique_ptr<TTrashCan> OpenTrashCan(const TFileHandle& Parent, const std::string& ParentPath, const char* Name,
                                        uid_t Uid, const std::string& Top, std::string& Error, bool Make = true) {
    TFileHandle trash = OpenTrashFolder(Parent, ParentPath, Name, Uid, Make, Error);
    if (!trash) return nullptr;
    const std::string location = Join(ParentPath, Name);
    TFileHandle files = OpenTrashFolder(trash, location, "files", Uid, Make, Error);
    if (!files) return nullptr;
    TFileHandle info = OpenTrashFolder(trash, location, "info", Uid, Make, Error);
    if (!info) return nullptr;
    TIdentity id;
    if (!Identify(trash, id)) {
        Error = SystemError("cannot examine " + location, errno);
        return nullptr;
    }
    return std::make_unique<TTrashCan>(std::move(files), std::move(info), location, Top, id.Device, id.Inode);
}

// $topdir/.Trash is shared by all users only when it is a directory, not a link, with the sticky
// bit (so that nobody can remove another user's folder in it).
TFileHandle OpenSharedTrash(const TFileHandle& Top, const std::string& TopPath, std::string& Error) {
    struct stat st;
    if (Sys().FStatAt(Top.Fd(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Error = SystemError("cannot use " + Join(TopPath, ".Trash"), errno);
        return TFileHandle();
    }
    TFileHandle shared(Sys().OpenAt(Top.Fd(), ".Trash", FolderFlags, 0));
    // Checked again on the handle: the name may have been replaced between the two calls.
    if (!shared || Sys().FStatAt(shared.Fd(), "", &st, AT_EMPTY_PATH) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & S_ISVTX) == 0) {
        Error = Join(TopPath, ".Trash") + " is a link, not a folder, or lacks the sticky bit";
        return TFileHandle();
    }
    return shared;
}

bool WriteAll(int Fd, const std::string& Text) {
    for (size_t done = 0; done < Text.size();) {
        const ssize_t n = Sys().Write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Renames without ever replacing an entry at the target; where the file system cannot promise
// that, a plain rename (the caller has just seen the target free, in a folder only its user may
// write).
int MoveNoReplace(int FromDir, const char* FromName, int ToDir, const char* ToName) {
    if (Sys().RenameAt2(FromDir, FromName, ToDir, ToName, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    return Sys().RenameAt(FromDir, FromName, ToDir, ToName) == 0 ? 0 : errno;
}

// The name numbered N in the trash for Name: Name itself for 1, else Name.N; cut short (at a
// character boundary) so that the info file's name stays within NAME_MAX.
std::string CandidateName(const std::string& Name, unsigned long long N) {
    const std::string suffix = N == 1 ? std::string() : "." + std::to_string(N);
    size_t keep = NAME_MAX - InfoSuffixLength - suffix.size();
    if (Name.size() <= keep) return Name + suffix;
    while (keep > 0 && (static_cast<unsigned char>(Name[keep]) & 0xC0) == 0x80) --keep;
    return Name.substr(0, keep) + suffix;
}

// An info file written whole before it has its name in info/: an unnamed file (O_TMPFILE) linked
// in under its name, or, where the file system has no unnamed files, a temporary name that trash
// tools do not read (no ".trashinfo" at its end) renamed in with RENAME_NOREPLACE. Either way no
// reader, and no run killed half way, leaves an info file that is not whole.
class TInfoDraft {
public:
    explicit TInfoDraft(const TFileHandle& Info) noexcept : FInfo(Info) {}
    TInfoDraft(const TInfoDraft&) = delete;
    TInfoDraft& operator=(const TInfoDraft&) = delete;
    ~TInfoDraft() {
        if (FFd >= 0) Sys().Close(FFd);
        if (!FTempName.empty() && !FRenamed) Sys().UnlinkAt(FInfo.Fd(), FTempName.c_str(), 0);
    }

    bool Write(const std::string& Text) {
        FText = Text;
        FFd = Sys().OpenAt(FInfo.Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (FFd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return WriteNamed(Text);
        return FFd >= 0 && WriteAll(FFd, Text);
    }

    // Gives the draft the name Name in info/, never replacing a file there. 0, or the system's
    // error number (EEXIST: the name is taken).
    int Publish(const std::string& Name) {
        if (FTempName.empty()) {
            if (FFd < 0 && !Write(FText)) return errno == 0 ? EIO : errno;
            const std::string self = "/proc/self/fd/" + std::to_string(FFd);
            return Sys().LinkAt(AT_FDCWD, self.c_str(), FInfo.Fd(), Name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (Sys().RenameAt2(FInfo.Fd(), FTempName.c_str(), FInfo.Fd(), Name.c_str(), RENAME_NOREPLACE) != 0) return errno;
        FRenamed = true;
        return 0;
    }

    // Takes the name back after a move that did not happen. An unnamed file that had a name once
    // cannot be linked again, so the next Publish writes a new one.
    void Withdraw(const std::string& Name) {
        if (FTempName.empty()) {
            Sys().UnlinkAt(FInfo.Fd(), Name.c_str(), 0);
            Sys().Close(FFd);
            FFd = -1;
        } else if (Sys().RenameAt2(FInfo.Fd(), Name.c_str(), FInfo.Fd(), FTempName.c_str(), RENAME_NOREPLACE) == 0) {
            FRenamed = false;
        } else {
            Sys().UnlinkAt(FInfo.Fd(), Name.c_str(), 0);
        }
    }

private:
    bool WriteNamed(const std::string& Text) {
        static std::atomic<unsigned> counter{0};
        FTempName = ".purgell-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
        const int fd = Sys().OpenAt(FInfo.Fd(), FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            FTempName.clear();
            return false;
        }
        const bool written = WriteAll(fd, Text);
        return Sys().Close(fd) == 0 && written;
    }

    const TFileHandle& FInfo;
    std::string FText;
    int FFd = -1;
    std::string FTempName;  // the named draft's name, when the file system has no unnamed files
    bool FRenamed = false;  // the named draft has its final name
};

std::string LocalDeletionDate() {
    const std::time_t now = Sys().Time();
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string DefaultDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // a relative value is ignored, as the base directories rule
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? std::string(entry->pw_dir) + "/.local/share" : std::string();
}

// Reads the Path= and DeletionDate= values of the info file Name in Info (a file of at most a few
// kilobytes, as trash tools write them). False when it cannot be read or lacks either.
bool ReadInfoFile(const TFileHandle& Info, const std::string& Name, std::string& Path, std::string& Date) {
    const int fd = Sys().OpenAt(Info.Fd(), Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    std::string text(PATH_MAX * 3 + 256, '\0');
    ssize_t n;
    do n = read(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    Sys().Close(fd);
    if (n <= 0) return false;
    text.resize(static_cast<size_t>(n));
    bool hasPath = false, hasDate = false;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(text.data() + start, end - start);
        if (line.starts_with("Path=") && !hasPath) Path = line.substr(5), hasPath = true;
        if (line.starts_with("DeletionDate=") && !hasDate) Date = line.substr(13), hasDate = true;
    }
    return text.starts_with("[Trash Info]\n") && hasPath && hasDate;
}

}  // namespace

// ---- One trash ------------------------------------------------------------------------------

TTrashCan::TTrashCan(TFileHandle Files, TFileHandle Info, std::string Location, std::string Top, dev_t Device,
                     ino_t Inode)
    : FFiles(std::move(Files)), FInfo(std::move(Info)), FLocation(std::move(Location)), FTop(std::move(Top)),
      FDevice(Device), FInode(Inode) {}

// Path= is absolute in the home trash and relative to the top directory in a mount's trash. The
// values go into Moved too.
std::string TTrashCan::InfoText(const std::string& RealPath, TTrashMoved& Moved) const {
    std::string path = RealPath;
    if (!FTop.empty()) {
        const std::string prefix = FTop == "/" ? "/" : FTop + "/";
        if (!RealPath.starts_with(prefix) || RealPath.size() == prefix.size()) return std::string();
        path = RealPath.substr(prefix.size());
    }
    Moved.InfoPath = TTrash::EscapePath(path);
    Moved.DeletionDate = LocalDeletionDate();
    return "[Trash Info]\nPath=" + Moved.InfoPath + "\nDeletionDate=" + Moved.DeletionDate + "\n";
}

TTrashResult TTrashCan::Move(const TFileHandle& Dir, const char* Name, const std::string& RealPath) const {
    struct stat st;
    if (Sys().FStatAt(Dir.Fd(), Name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TTrashResult::Vanished : TTrashResult::Refused;
    return Move(Dir, Name, RealPath, st.st_dev, st.st_ino).Result;
}

TTrashMoved TTrashCan::Move(const TFileHandle& Dir, const char* Name, const std::string& RealPath, dev_t Device,
                            ino_t Inode, TTrashWitness* Witness) const {
    TTrashMoved moved;
    if (RealPath.size() >= PATH_MAX) {
        moved.Reason = "its path is longer than " + std::to_string(PATH_MAX - 1) +
                       " bytes, which no trash tool can restore";
        return moved;
    }
    const std::string text = InfoText(RealPath, moved);
    if (text.empty() || RealPath.find('\0') != std::string::npos) return moved;
    TInfoDraft draft(FInfo);
    if (!draft.Write(text)) return moved;
    const std::string name = Name;
    unsigned long long number = 0, step = 1;
    for (int tries = 0; tries < MaxNameTries; ++tries) {
        number = NextNumber(name, number, step);
        const std::string candidate = CandidateName(name, number);
        const std::string infoName = candidate + InfoSuffix;
        struct stat st;
        if (Sys().FStatAt(FFiles.Fd(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;  // left alone
        if (errno != ENOENT) return moved;
        // The name is taken in info/ only when it appears there whole: another run at the same
        // moment gets a name of its own.
        const int published = draft.Publish(infoName);
        if (published == EEXIST) continue;
        if (published != 0) return moved;
        moved.Entry = candidate;
        if (Witness && !Witness->Entering(*this, moved, RealPath, Device, Inode, moved.Reason)) {
            draft.Withdraw(infoName);
            moved.Entry.clear();
            return moved;
        }
        const int error = MoveNoReplace(Dir.Fd(), Name, FFiles.Fd(), candidate.c_str());
        const bool examinedMoved = error == 0 && IsEntry(candidate, Device, Inode);
        if (Witness && !examinedMoved) Witness->Withdrawn(*this, moved);
        if (error == 0) {
            if (!examinedMoved) return PutBack(Dir, Name, candidate);
            if (number > 1) FNextNumbers[name] = number + 1;
            moved.Result = TTrashResult::Trashed;
            return moved;
        }
        draft.Withdraw(infoName);
        moved.Entry.clear();
        if (error == EEXIST) continue;  // taken in files/ since the check
        if (error == ENOENT) return MoveFailedNoEntry(Dir, Name);
        return moved;
    }
    return moved;
}

// The number of the next name to try for Name after Number (0 before the first): the name itself,
// then the number after the last one this trash gave Name (2 at first), then further on by a step
// that doubles with each taken name. A run trashing many files of one name thus finds each a free
// name in a few tries, where trying Name.2, Name.3, ... in turn costs one more try per copy.
unsigned long long TTrashCan::NextNumber(const std::string& Name, unsigned long long Number,
                                         unsigned long long& Step) const {
    if (Number == 0) return 1;
    if (Number == 1) {
        const auto known = FNextNumbers.find(Name);
        return known == FNextNumbers.end() ? 2 : known->second;
    }
    const unsigned long long next = Number + Step;
    Step *= 2;
    return next;
}

// A move that finds no entry: either the file is gone, or the trash's files/ folder was removed
// while open (the file is then still in place, and refused).
TTrashMoved TTrashCan::MoveFailedNoEntry(const TFileHandle& Dir, const char* Name) const {
    TTrashMoved moved;
    struct stat st;
    if (Sys().FStatAt(Dir.Fd(), Name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        moved.Result = TTrashResult::Vanished;
    else if (Sys().FStatAt(FFiles.Fd(), "", &st, AT_EMPTY_PATH) == 0 && st.st_nlink == 0)
        moved.Reason = "the trash folder " + FLocation + "/files was removed during the run";
    return moved;
}

bool TTrashCan::IsEntry(const std::string& Entry, dev_t Device, ino_t Inode) const {
    struct stat st;
    return Sys().FStatAt(FFiles.Fd(), Entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == Device &&
           st.st_ino == Inode;
}

// The entry moved is not the one examined: it goes back where it was, never over an entry that
// took its name since, and the file is refused. When it cannot go back it stays in the trash,
// with its info file, so that nothing is lost.
TTrashMoved TTrashCan::PutBack(const TFileHandle& Dir, const char* Name, const std::string& Entry) const {
    TTrashMoved moved;
    if (Sys().RenameAt2(FFiles.Fd(), Entry.c_str(), Dir.Fd(), Name, RENAME_NOREPLACE) == 0) {
        Sys().UnlinkAt(FInfo.Fd(), (Entry + InfoSuffix).c_str(), 0);
        moved.Reason = "it was replaced by another entry while it was being moved; that entry was put back";
    } else {
        moved.Reason = "it was replaced by another entry while it was being moved; that entry could not be put back (" +
                       std::string(std::strerror(errno)) + ") and is in the trash as " + FLocation + "/files/" +
                       Entry;
    }
    return moved;
}

bool TTrashCan::Examine(const std::string& Entry, TTrashEntryState& State) const {
    State = TTrashEntryState();
    if (!TTrash::IsEntryName(Entry)) return false;
    struct stat st;
    if (Sys().FStatAt(FFiles.Fd(), Entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    State.Exists = true;
    State.Device = st.st_dev;
    State.Inode = st.st_ino;
    State.Size = static_cast<int64_t>(st.st_size);
    State.IsFolder = S_ISDIR(st.st_mode);
    State.HasInfo = ReadInfoFile(FInfo, Entry + InfoSuffix, State.InfoPath, State.DeletionDate);
    return true;
}

int TTrashCan::Restore(const std::string& Entry, const TFileHandle& Dir, const char* Name) const {
    if (!TTrash::IsEntryName(Entry)) return EINVAL;
    // No plain rename where the file system lacks RENAME_NOREPLACE: the folder moved into may be
    // written by others, and a file that took the name since it was seen free must stay.
    if (Sys().RenameAt2(FFiles.Fd(), Entry.c_str(), Dir.Fd(), Name, RENAME_NOREPLACE) != 0) return errno;
    Sys().UnlinkAt(FInfo.Fd(), (Entry + InfoSuffix).c_str(), 0);
    return 0;
}

// An unlink cannot be tied to the entry examined, so the entry is first moved aside under a name
// of this process's own and checked there: another entry that took the name since is moved back.
int TTrashCan::Erase(const std::string& Entry, dev_t Device, ino_t Inode) const {
    static std::atomic<unsigned> counter{0};
    if (!TTrash::IsEntryName(Entry)) return EINVAL;
    const std::string aside = ".purgell-erase-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (Sys().RenameAt2(FFiles.Fd(), Entry.c_str(), FFiles.Fd(), aside.c_str(), RENAME_NOREPLACE) != 0) return errno;
    if (!IsEntry(aside, Device, Inode)) {
        Sys().RenameAt2(FFiles.Fd(), aside.c_str(), FFiles.Fd(), Entry.c_str(), RENAME_NOREPLACE);
        return ESTALE;
    }
    if (Sys().UnlinkAt(FInfo.Fd(), (Entry + InfoSuffix).c_str(), 0) != 0 && errno != ENOENT) {
        const int error = errno;
        Sys().RenameAt2(FFiles.Fd(), aside.c_str(), FFiles.Fd(), Entry.c_str(), RENAME_NOREPLACE);
        return error;
    }
    return Sys().UnlinkAt(FFiles.Fd(), aside.c_str(), 0) == 0 ? 0 : errno;
}

// ---- The trashes of one user ----------------------------------------------------------------

// What was found for one mount: its trash, or why it has none, and the identities of the trash
// folders at its top (.Trash and every .Trash-*), which a run must not enter.
struct TTrash::TMountTrash {
    TIdentity Top;
    std::unique_ptr<TTrashCan> Can;
    std::string Error;
    std::vector<TIdentity> TrashFolders;
};

TTrash::TTrash() : TTrash(DefaultDataHome(), getuid()) {}

TTrash::TTrash(std::string DataHome, uid_t Uid) : FDataHome(std::move(DataHome)), FUid(Uid) {}

TTrash::~TTrash() = default;

std::string TTrash::RealPath(const TFileHandle& Dir) {
    const std::string link = "/proc/self/fd/" + std::to_string(Dir.Fd());
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink(link.c_str(), path.data(), path.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    struct stat st;
    // A folder removed while open reads as "PATH (deleted)", which names nothing.
    if (!path.starts_with("/") || Sys().FStatAt(Dir.Fd(), "", &st, AT_EMPTY_PATH) != 0 || st.st_nlink == 0)
        return std::string();
    return path;
}

std::string TTrash::EscapePath(const std::string& Path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(Path.size());
    for (const char c : Path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::strchr("-_.~/", byte) != nullptr) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 15];
        }
    }
    return escaped;
}

std::string TTrash::UnescapePath(const std::string& Text) {
    const auto hex = [](char C) {
        return C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
    };
    std::string text;
    text.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '%' && i + 2 < Text.size() && hex(Text[i + 1]) >= 0 && hex(Text[i + 2]) >= 0) {
            text += static_cast<char>(hex(Text[i + 1]) * 16 + hex(Text[i + 2]));
            i += 2;
        } else {
            text += Text[i];
        }
    }
    return text;
}

bool TTrash::IsEntryName(const std::string& Name) noexcept {
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::unique_ptr<TTrashCan> TTrash::OpenExisting(const std::string& Location, std::string& Error) {
    const size_t slash = Location.rfind('/');
    if (!Location.starts_with("/") || slash + 1 >= Location.size()) {
        Error = "not a trash folder: " + Location;
        return nullptr;
    }
    const std::string parentPath = slash == 0 ? "/" : Location.substr(0, slash);
    const TFileHandle parent(Sys().OpenAt(AT_FDCWD, parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!parent) {
        Error = SystemError("cannot open " + parentPath, errno);
        return nullptr;
    }
    return OpenTrashCan(parent, parentPath, Location.substr(slash + 1).c_str(), getuid(), std::string(), Error, false);
}

const TTrashCan* TTrash::For(const TFileHandle& Dir, std::string& Error) {
    TFileHandle top = OpenMountTop(Dir);
    if (!top) {
        Error = SystemError("cannot find the top of its file system", errno);
        return nullptr;
    }
    TMountTrash* mount = FindForMount(top, Error);
    if (mount && !mount->Can) Error = mount->Error;
    return mount ? mount->Can.get() : nullptr;
}

bool TTrash::IsTrashFolder(dev_t Device, ino_t Inode) const noexcept {
    const TIdentity id{Device, Inode};
    for (const auto* mounts : {&FMounts, &FNoticed})
        for (const auto& mount : *mounts) {
            if (mount->Can && mount->Can->IsFolder(Device, Inode)) return true;
            for (const TIdentity& folder : mount->TrashFolders)
                if (folder == id) return true;
        }
    return false;
}

bool TTrash::Notice(const TFileHandle& Dir) {
    const TFileHandle top = OpenMountTop(Dir);
    TIdentity topId;
    if (!top || !Identify(top, topId)) return false;
    for (const auto& mount : FNoticed)
        if (mount->Top == topId) return true;
    std::string error;
    std::unique_ptr<TMountTrash> mount = NewMount(top, error);
    if (!mount) return false;
    if (IsHomeMount(top)) {
        // As the run would open it: the data folder may be a link, the trash below it may not.
        const std::string home = FDataHome + "/Trash";
        TIdentity homeId;
        const TFileHandle trash(
            Sys().OpenAt(AT_FDCWD, home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (trash && Identify(trash, homeId)) mount->TrashFolders.push_back(homeId);
    }
    FNoticed.push_back(std::move(mount));
    return true;
}

bool TTrash::Holds(const TFileHandle& Dir) const {
    TFileHandle current = OpenPlace(Dir, ".");
    TIdentity here, previous;
    for (bool first = true; current && Identify(current, here); current = OpenPlace(current, ".."), first = false) {
        if (IsTrashFolder(here.Device, here.Inode)) return true;
        if (!first && here == previous) return false;  // "/" is its own parent
        previous = here;
    }
    return true;  // the way up could not be followed: assume the worst
}

TTrash::TMountTrash* TTrash::FindForMount(const TFileHandle& Top, std::string& Error) {
    TIdentity topId;
    if (!Identify(Top, topId)) {
        Error = SystemError("cannot examine the top of the file system", errno);
        return nullptr;
    }
    for (const auto& mount : FMounts)
        if (mount->Top == topId) return mount.get();
    std::unique_ptr<TMountTrash> mount = NewMount(Top, Error);
    if (!mount) return nullptr;
    const std::string topPath = RealPath(Top);
    if (IsHomeMount(Top)) {
        mount->Can = OpenHomeTrash(mount->Error);
    } else {
        std::string sharedError;
        if (TFileHandle shared = OpenSharedTrash(Top, topPath, sharedError))
            mount->Can = OpenTrashCan(shared, Join(topPath, ".Trash"), std::to_string(FUid).c_str(), FUid, topPath,
                                      sharedError);
        if (!mount->Can) {
            const std::string own = ".Trash-" + std::to_string(FUid);
            mount->Can = OpenTrashCan(Top, topPath, own.c_str(), FUid, topPath, mount->Error);
        }
    }
    FMounts.push_back(std::move(mount));
    return FMounts.back().get();
}

// The record of the mount whose top is Top, with every trash at the top, this user's or not, so
// that no run walks into one; no trash opened yet.
std::unique_ptr<TTrash::TMountTrash> TTrash::NewMount(const TFileHandle& Top, std::string& Error) {
    auto mount = std::make_unique<TMountTrash>();
    if (!Identify(Top, mount->Top)) {
        Error = SystemError("cannot examine the top of the file system", errno);
        return nullptr;
    }
    if (RealPath(Top).empty()) {
        Error = "cannot tell the path of the top of the file system";
        return nullptr;
    }
    TDirectoryReader reader(Top);
    while (reader.Next()) {
        const std::string_view name = reader.NameView();
        if (name != ".Trash" && !name.starts_with(".Trash-")) continue;
        struct stat st;
        if (Sys().FStatAt(Top.Fd(), reader.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            mount->TrashFolders.push_back({st.st_dev, st.st_ino});
    }
    return mount;
}

// The home trash takes the files of the mount that holds the data folder (or, while that does not
// exist yet, its nearest existing parent).
bool TTrash::IsHomeMount(const TFileHandle& Top) const {
    TIdentity top, home;
    if (FDataHome.empty() || !Identify(Top, top)) return false;
    for (std::string path = FDataHome;;) {
        TFileHandle folder(Sys().OpenAt(AT_FDCWD, path.empty() ? "/" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
        if (folder) {
            const TFileHandle homeTop = OpenMountTop(folder);
            return homeTop && Identify(homeTop, home) && home == top;
        }
        const size_t slash = path.rfind('/');
        if (errno != ENOENT || slash == std::string::npos) return false;
        path.resize(slash);
    }
}

std::unique_ptr<TTrashCan> TTrash::OpenHomeTrash(std::string& Error) const {
    if (!MakePrivateFolders(FDataHome)) {
        Error = SystemError("cannot make " + FDataHome, errno);
        return nullptr;
    }
    // The data folder is the user's own setting and may be a link; the trash below it may not.
    TFileHandle dataHome(Sys().OpenAt(AT_FDCWD, FDataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dataHome) {
        Error = SystemError("cannot open " + FDataHome, errno);
        return nullptr;
    }
    return OpenTrashCan(dataHome, FDataHome, "Trash", FUid, std::string(), Error);
}
