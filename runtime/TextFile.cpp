// Whole-file reading and atomic whole-file writing.
#include "TextFile.h"

#include "Exceptions.h"
#include "FileHandle.h"
#include "Sys.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void ThrowReadError(const std::string& Path, const std::string& Cause) {
    throw EInOutError("Cannot read the file \"" + Path + "\": " + Cause, Cause);
}

[[noreturn]] void ThrowWriteError(const std::string& Path, const std::string& Cause) {
    throw EInOutError("Cannot write the file \"" + Path + "\": " + Cause, Cause);
}

std::string ErrorText(int Error) { return std::strerror(Error); }

// A NUL byte would cut the name short and make it name another file.
constexpr const char* NulInName = "the name holds a NUL character";
bool HasNul(const std::string& Path) { return Path.find('\0') != std::string::npos; }

// A save's temporary file: hidden, beside the target, this prefix and nine digits.
constexpr const char* TemporaryPrefix = ".purgell-save-";
// As many links as the system follows in one path.
constexpr int MaxLinksFollowed = 40;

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

std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

// Creates a new, empty temporary file beside Target; Name receives its path. The temporary's name
// has a fixed length, so that a target whose name is as long as the system allows can be saved.
TFileHandle CreateTemporary(const std::string& Target, std::string& Name) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string stem = FolderOf(Target) + "/" + TemporaryPrefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name = stem + std::to_string(100000000 + random() % 900000000);
        const int fd = Sys().OpenAt(AT_FDCWD, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return TFileHandle(fd);
        if (errno != EEXIST) ThrowWriteError(Target, ErrorText(errno));
    }
    ThrowWriteError(Target, "no temporary file could be created beside it");
}

std::string ReadLink(const std::string& Link, const std::string& Shown) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlink(Link.c_str(), text.data(), text.size());
    if (n < 0) ThrowWriteError(Shown, ErrorText(errno));
    if (static_cast<size_t>(n) >= text.size()) ThrowWriteError(Shown, ErrorText(ENAMETOOLONG));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The kernel's rule for following a link in a shared folder (its protected_symlinks setting),
// applied whatever that setting is: a link in a world-writable sticky folder such as /tmp is
// followed only when it belongs to the saving user or to the folder's owner. Anyone may put a
// link there, and following it would let another user choose the file a save replaces.
void CheckLinkMayBeFollowed(const std::string& Link, const struct stat& LinkStat, const std::string& Shown) {
    struct stat folder;
    if (stat(FolderOf(Link).c_str(), &folder) != 0) ThrowWriteError(Shown, ErrorText(errno));
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || LinkStat.st_uid == geteuid() || LinkStat.st_uid == folder.st_uid) return;
    ThrowWriteError(Shown, "the link " + Link +
                               " lies in a folder anyone may write to and belongs to another user, so it is not followed");
}

// The components of Path, in order ("" for none).
std::vector<std::string> Components(const std::string& Path) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= Path.size();) {
        const size_t slash = std::min(Path.find('/', at), Path.size());
        if (slash > at) parts.push_back(Path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// The file a save replaces: every link on the way, in the folders and at the end, is followed by
// the rule above, so that a link stays and the file it names is replaced, or created when the link
// dangles. The path returned holds no link.
std::string ResolveTarget(const std::string& Path) {
    std::string resolved = Path.starts_with('/') ? "/" : "";
    std::vector<std::string> todo = Components(Path);
    std::reverse(todo.begin(), todo.end());
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        const std::string candidate = resolved.empty() ? name : resolved == "/" ? "/" + name : resolved + "/" + name;
        struct stat st;
        // A missing entry is created (or reported by the step that meets it), ".." taken as it is.
        if (name == ".." || lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (++links > MaxLinksFollowed) ThrowWriteError(Path, ErrorText(ELOOP));
        CheckLinkMayBeFollowed(candidate, st, Path);
        const std::string text = ReadLink(candidate, Path);
        if (text.starts_with('/')) resolved = "/";
        std::vector<std::string> parts = Components(text);
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    }
    return resolved.empty() ? "." : resolved;
}

// Refuses an existing target that is not a regular file, or that is marked read-only (no owner
// write bit) or that the user may not write. Fills Existing when there is one.
bool CheckExistingTarget(const std::string& Path, const std::string& Shown, struct stat& Existing) {
    if (stat(Path.c_str(), &Existing) != 0) {
        if (errno == ENOENT) return false;
        ThrowWriteError(Shown, ErrorText(errno));
    }
    if (S_ISDIR(Existing.st_mode)) ThrowWriteError(Shown, "it is a directory");
    if (!S_ISREG(Existing.st_mode)) ThrowWriteError(Shown, "it is not a regular file");
    if ((Existing.st_mode & S_IWUSR) == 0 || access(Path.c_str(), W_OK) != 0)
        ThrowWriteError(Shown, "the file is read-only");
    return true;
}

void SyncFolder(const std::string& Folder) {
    const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);  // best effort: the rename is done, a failed folder flush loses nothing
    close(fd);
}

std::string LargerThan(size_t Limit) {
    return "it is larger than " +
           (Limit % (size_t(1) << 20) == 0 ? std::to_string(Limit >> 20) + " MiB" : std::to_string(Limit) + " bytes");
}

}  // namespace

std::string ReadFileBytes(const std::string& Path, size_t Limit) {
    if (HasNul(Path)) ThrowReadError(Path, NulInName);
    // O_NONBLOCK so that opening a FIFO cannot hang; only a regular file is read.
    const int fd = Sys().OpenAt(AT_FDCWD, Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) ThrowReadError(Path, ErrorText(errno));
    const TFileHandle file(fd);

    struct stat st;
    if (Sys().FStatAt(file.Fd(), "", &st, AT_EMPTY_PATH) != 0) ThrowReadError(Path, ErrorText(errno));
    if (S_ISDIR(st.st_mode)) ThrowReadError(Path, "it is a directory");
    if (!S_ISREG(st.st_mode)) ThrowReadError(Path, "it is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > Limit) ThrowReadError(Path, LargerThan(Limit));

    std::string content;
    if (st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(file.Fd(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowReadError(Path, ErrorText(errno));
        }
        if (static_cast<size_t>(n) > Limit - content.size()) ThrowReadError(Path, LargerThan(Limit));
        content.append(buffer, static_cast<size_t>(n));
    }
    return content;
}

void WriteFileAtomically(const std::string& Path, const std::string& Content) {
    if (Path.empty()) ThrowWriteError(Path, "no file name was given");
    if (HasNul(Path)) ThrowWriteError(Path, NulInName);
    const std::string target = ResolveTarget(Path);
    struct stat existing;
    const bool replacing = CheckExistingTarget(target, Path, existing);

    std::string temporary;
    TFileHandle file = CreateTemporary(target, temporary);
    auto fail = [&](int Error) {
        file.Reset();
        unlink(temporary.c_str());
        ThrowWriteError(Path, ErrorText(Error));
    };
    if (replacing) {
        if (fchmod(file.Fd(), existing.st_mode & 07777) != 0) fail(errno);
        // Keeps the owner when an administrator saves someone else's job. Refused to others
        // (EPERM), which is harmless: the file then belongs to the one who saved it. Any other
        // failure fails the save and keeps the earlier file.
        if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
            Sys().FChown(file.Fd(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
            fail(errno);
    }
    if (!WriteAll(file.Fd(), Content)) fail(errno);
    if (Sys().FSync(file.Fd()) != 0) fail(errno);
    file.Reset();  // after fsync a close can no longer lose data
    if (Sys().RenameAt(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        ThrowWriteError(Path, ErrorText(error));
    }
    SyncFolder(FolderOf(target));
}
