#include "RunLock.h"

#include "Exceptions.h"
#include "Sys.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MaxLockName = 200;
constexpr size_t KeptOfLongName = 180;

// FNV-1a, 64 bits: enough to tell apart the few job paths too long to be spelt out.
uint64_t Hash(const std::string& Text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : Text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex(uint64_t Value, int Digits) {
    static const char Digit[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0; --i, Value >>= 4) text[static_cast<size_t>(i)] = Digit[Value & 0xF];
    return text;
}

std::string WorkingFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The job's path as the lock knows it: the real path of its folder (links and "." and ".."
// resolved, so that each way of naming the folder gives one lock) and its file name as given.
std::string JobPath(const std::string& JobFile) {
    const size_t slash = JobFile.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : JobFile.substr(0, slash);
    const std::string name = slash == std::string::npos ? JobFile : JobFile.substr(slash + 1);
    std::string real;
    if (char* resolved = realpath(folder.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    } else {
        // A folder that cannot be resolved: its text, made absolute (the job's load then says why).
        real = folder.starts_with('/') ? folder : WorkingFolder() + "/" + folder;
    }
    return real + (real.ends_with('/') ? "" : "/") + name;
}

bool Plain(unsigned char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' || C == '_';
}

// The account's home folder, from the user database (not $HOME, which su and sudo may keep from
// another user); empty when there is none.
std::string AccountHome() {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return "";
    return found->pw_dir;
}

// The folder Path, then each of Made in turn below it (made when missing), all trusted.
TTrustedFolder OpenFolders(const std::string& Path, const std::vector<std::string>& Made) {
    TTrustedFolder folder = TTrustedFolder::Open(Path);
    for (const std::string& name : Made) folder = folder.SubFolder(name, true);
    return folder;
}

std::string CauseOf(const EInOutError& Error) { return Error.Cause().empty() ? Error.what() : Error.Cause(); }

}  // namespace

TTrustedFolder RunLockFolder() {
    if (geteuid() == 0) {
        try {
            return OpenFolders("/run", {"purgell"});
        } catch (const EInOutError& e) {
            throw EInOutError("no folder for the run's lock: " + CauseOf(e), "no folder for the run's lock: " + CauseOf(e));
        }
    }
    struct TCandidate {
        std::string Path;
        std::vector<std::string> Made;
    };
    std::vector<TCandidate> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        candidates.push_back({runtime, {"purgell"}});
    candidates.push_back({"/run/user/" + std::to_string(geteuid()), {"purgell"}});
    if (const std::string home = AccountHome(); home.starts_with('/'))
        candidates.push_back({home, {".local", "state", "purgell", "locks"}});
    std::string causes;
    for (const TCandidate& candidate : candidates) {
        try {
            return OpenFolders(candidate.Path, candidate.Made);
        } catch (const EInOutError& e) {
            causes += (causes.empty() ? "" : "; ") + CauseOf(e);
        }
    }
    const std::string cause = "no folder of yours for the run's lock: " + causes;
    throw EInOutError(cause, cause);
}

std::string RunLockName(const std::string& JobFile) {
    const std::string path = JobPath(JobFile);
    std::string name;
    for (size_t i = path.starts_with('/') ? 1 : 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '/') name += '-';
        else if (Plain(c) && !(c == '.' && name.empty())) name += static_cast<char>(c);
        else name += "%" + Hex(c, 2);
    }
    if (name.size() > MaxLockName) name = name.substr(0, KeptOfLongName) + "~" + Hex(Hash(path), 16);
    return name + ".lock";
}

TRunLock::~TRunLock() {
    if (FFd < 0) return;
    // Removed while still locked, so that no run can take the lock of a file no longer there
    // without seeing it gone (see Take).
    unlinkat(FFolder->Handle().Fd(), FName.c_str(), 0);
    close(FFd);
}

TRunLock::TResult TRunLock::Take(const std::string& JobFile, bool Wait, void (*OnWait)(const std::string&)) {
    try {
        FFolder = RunLockFolder();
    } catch (const EInOutError& e) {
        FReason = CauseOf(e);
        return TResult::Unavailable;
    }
    FName = RunLockName(JobFile);
    const int folder = FFolder->Handle().Fd();
    bool waited = false;
    for (;;) {
        const int fd = Sys().OpenAt(folder, FName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd < 0) {
            FReason = "cannot make the lock file " + FFolder->Path() + "/" + FName + ": " + std::strerror(errno);
            return TResult::Unavailable;
        }
        int result;
        while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result != 0 && errno == EWOULDBLOCK) {
            if (!Wait) {
                close(fd);
                return TResult::Busy;
            }
            if (!waited && OnWait) OnWait(JobFile);
            waited = true;
            while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (result != 0) {
            // A file system without locks: the run goes on as it always did there, and the file stays.
            close(fd);
            return TResult::Held;
        }
        // The lock holds only while its name still names this file: the run that held it before
        // may have removed it as it ended, and another run made a new one.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && Sys().FStatAt(folder, FName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            FFd = fd;
            return TResult::Held;
        }
        close(fd);
    }
}
