#include "TrustedFolder.h"

#include "Exceptions.h"
#include "PathChase.h"
#include "Sys.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowWriteError(const std::string& Path, const std::string& Cause) {
    throw EInOutError("Cannot write the file \"" + Path + "\": " + Cause, Cause);
}

std::string ErrorText(int Error) { return std::strerror(Error); }

// A temporary file: hidden, beside the target, this prefix and nine digits, so that a target whose
// name is as long as the system allows can be written.
constexpr const char* TemporaryPrefix = ".purgell-save-";

std::string Join(const std::string& Folder, const std::string& Name) {
    return Folder.ends_with('/') ? Folder + Name : Folder + "/" + Name;
}

// The text before Path's last "/", for messages about a folder that could not be reached.
std::string FolderText(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string ModeText(mode_t Mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(Mode & 07777));
    return text;
}

// Whether the group Gid is Owner's own group of one (a user private group, as Debian makes for
// each account): named as its owner, the owner's primary group, no other member listed. Its
// write bit then lets no one else in.
bool IsOwnersOwnGroup(uid_t Owner, gid_t Gid) {
    std::vector<char> buffer(16384);
    struct passwd account;
    struct passwd* user = nullptr;
    if (getpwuid_r(Owner, &account, buffer.data(), buffer.size(), &user) != 0 || !user || user->pw_gid != Gid)
        return false;
    const std::string name = user->pw_name ? user->pw_name : "";
    std::vector<char> groupBuffer(65536);
    struct group entry;
    struct group* found = nullptr;
    if (getgrgid_r(Gid, &entry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found || !found->gr_name ||
        name != found->gr_name)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (name != *member) return false;
    return true;
}

bool WriteAll(int Fd, const std::string& Content) {
    size_t done = 0;
    while (done < Content.size()) {
        const ssize_t n = Sys().Write(Fd, Content.data() + done, Content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Why a chase did not reach the folder Folder (the text of the path up to it), in the user's words:
// the system's own text for a folder that is missing or cannot be searched.
std::string UnreachedCause(int Error, const TUnsafeStep& Unsafe, const std::string& Folder) {
    switch (Error) {
        case ENOLINK: return "its path is not followed: " + UnsafeStepText(Unsafe);
        case EISDIR: return "it is a directory";
        default: return Folder + ": " + ErrorText(Error);
    }
}

TFileHandle CheckedFolder(TFileHandle Folder, const std::string& FolderPath, const std::string& Shown) {
    struct stat st;
    if (Sys().FStatAt(Folder.Fd(), "", &st, AT_EMPTY_PATH) != 0) ThrowWriteError(Shown, ErrorText(errno));
    if (const std::string why = WhyFolderIsNotTrusted(FolderPath, st); !why.empty()) ThrowWriteError(Shown, why);
    return Folder;
}

}  // namespace

std::string WhyFolderIsNotTrusted(const std::string& Path, const struct stat& St) {
    const uid_t caller = geteuid();
    const std::string whose = caller == 0 ? "root's" : "yours or root's";
    const std::string becomes = ", who could choose what a file written there becomes; write it in a folder of " +
                                whose + " that no one else may write";
    if (St.st_uid != 0 && St.st_uid != caller)
        return "the folder " + Path + " belongs to " + OwnerName(St.st_uid) + becomes;
    const bool sticky = (St.st_mode & S_ISVTX) != 0;
    if (sticky) return "";  // others may add names, never replace or remove the caller's
    if ((St.st_mode & S_IWOTH) != 0 || ((St.st_mode & S_IWGRP) != 0 && !IsOwnersOwnGroup(St.st_uid, St.st_gid)))
        return "the folder " + Path + " (owner " + OwnerName(St.st_uid) + ", mode " + ModeText(St.st_mode) +
               ") may be written by its group or by others" + becomes;
    return "";
}

TTrustedFolder TTrustedFolder::OfFile(const std::string& Path, std::string& Name) {
    if (Path.empty()) ThrowWriteError(Path, "no file name was given");
    if (Path.find('\0') != std::string::npos) ThrowWriteError(Path, "the name holds a NUL character");
    TChasedEntry chased = ChaseEntry(Path);
    if (!chased.Folder) ThrowWriteError(Path, UnreachedCause(chased.Error, chased.Unsafe, FolderText(Path)));
    Name = chased.Name;
    return TTrustedFolder(CheckedFolder(std::move(chased.Folder), chased.FolderPath, Path), chased.FolderPath);
}

TTrustedFolder TTrustedFolder::Open(const std::string& Path) {
    if (Path.find('\0') != std::string::npos) ThrowWriteError(Path, "the name holds a NUL character");
    TChaseResult chased = ChasePath(Path);
    if (!chased.Handle) ThrowWriteError(Path, UnreachedCause(chased.Error, chased.Unsafe, Path));
    struct stat st;
    if (Sys().FStatAt(chased.Handle.Fd(), "", &st, AT_EMPTY_PATH) != 0) ThrowWriteError(Path, ErrorText(errno));
    if (!S_ISDIR(st.st_mode)) ThrowWriteError(Path, "not a directory: " + Path);
    if (const std::string why = WhyFolderIsNotTrusted(Path, st); !why.empty()) ThrowWriteError(Path, why);
    return TTrustedFolder(std::move(chased.Handle), Path);
}

TTrustedFolder TTrustedFolder::SubFolder(const std::string& Name, bool Make) const {
    const std::string path = Join(FPath, Name);
    if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos ||
        Name.find('\0') != std::string::npos)
        ThrowWriteError(path, "it is not one plain folder name");
    if (Make && Sys().MkDirAt(FHandle.Fd(), Name.c_str(), 0700) != 0 && errno != EEXIST)
        ThrowWriteError(path, "cannot make the folder: " + ErrorText(errno));
    // O_DIRECTORY with O_NOFOLLOW: a link in its place is refused, not followed.
    TFileHandle folder(Sys().OpenAt(FHandle.Fd(), Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!folder) ThrowWriteError(path, UnreachedCause(errno, {}, path));
    return TTrustedFolder(CheckedFolder(std::move(folder), path, path), path);
}

namespace {

// Refuses an existing target that is not a regular file (a link is replaced, never followed), or
// that is read-only (no owner write bit) or that the user may not write. Fills Existing when there
// is one to replace.
bool ExistingTarget(int Folder, const std::string& Name, const std::string& Shown, struct stat& Existing) {
    if (Sys().FStatAt(Folder, Name.c_str(), &Existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        ThrowWriteError(Shown, ErrorText(errno));
    }
    if (S_ISLNK(Existing.st_mode)) return false;
    if (S_ISDIR(Existing.st_mode)) ThrowWriteError(Shown, "it is a directory");
    if (!S_ISREG(Existing.st_mode)) ThrowWriteError(Shown, "it is not a regular file");
    if ((Existing.st_mode & S_IWUSR) == 0 || faccessat(Folder, Name.c_str(), W_OK, 0) != 0)
        ThrowWriteError(Shown, "the file is read-only");
    return true;
}

// A new, empty temporary file in Folder, never through a link; Name receives its name.
TFileHandle CreateTemporary(int Folder, const std::string& Shown, std::string& Name) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name = TemporaryPrefix + std::to_string(100000000 + random() % 900000000);
        const int fd =
            Sys().OpenAt(Folder, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return TFileHandle(fd);
        if (errno != EEXIST) ThrowWriteError(Shown, ErrorText(errno));
    }
    ThrowWriteError(Shown, "no temporary file could be created beside it");
}

void SyncFolder(int Folder) {
    const int fd = openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is done, a failed folder flush loses nothing
    close(fd);
}

}  // namespace

void TTrustedFolder::CheckWritable(const std::string& Name) const {
    const std::string shown = Join(FPath, Name);
    struct stat st;
    if (Sys().FStatAt(FHandle.Fd(), Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        ThrowWriteError(shown, "it is a directory");
    if (faccessat(FHandle.Fd(), ".", W_OK | X_OK, 0) != 0)
        ThrowWriteError(shown, "cannot write in " + FPath + ": " + ErrorText(errno));
}

void TTrustedFolder::WriteFile(const std::string& Name, const std::string& Content) const {
    const std::string shown = Join(FPath, Name);
    if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos ||
        Name.find('\0') != std::string::npos)
        ThrowWriteError(shown, "it is not one plain file name");
    const int folder = FHandle.Fd();
    struct stat existing;
    const bool replacing = ExistingTarget(folder, Name, shown, existing);

    std::string temporary;
    TFileHandle file = CreateTemporary(folder, shown, temporary);
    auto fail = [&](int Error) {
        file.Reset();
        unlinkat(folder, temporary.c_str(), 0);
        ThrowWriteError(shown, ErrorText(Error));
    };
    if (replacing) {
        if (fchmod(file.Fd(), existing.st_mode & 07777) != 0) fail(errno);
        // Keeps the owner when an administrator writes someone else's file. Refused to others
        // (EPERM), which is harmless: the file then belongs to the one who wrote it. Any other
        // failure fails the write and keeps the earlier file.
        if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
            Sys().FChown(file.Fd(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            fail(errno);
    }
    if (!WriteAll(file.Fd(), Content)) fail(errno);
    if (Sys().FSync(file.Fd()) != 0) fail(errno);
    file.Reset();  // after fsync a close can no longer lose data
    if (Sys().RenameAt(folder, temporary.c_str(), folder, Name.c_str()) != 0) {
        const int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        ThrowWriteError(shown, ErrorText(error));
    }
    SyncFolder(folder);
}

void WriteFileAtomically(const std::string& Path, const std::string& Content) {
    std::string name;
    const TTrustedFolder folder = TTrustedFolder::OfFile(Path, name);
    try {
        folder.WriteFile(name, Content);
    } catch (const EInOutError& e) {
        ThrowWriteError(Path, e.Cause());  // named as the caller named it
    }
}
