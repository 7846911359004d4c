#include "PathChase.h"

#include "Sys.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// ".", ".." and "/" are folders: no O_DIRECTORY, which is left to the opens that read a folder.
constexpr int FolderPathFlags = O_PATH | O_CLOEXEC;
// As many links as the kernel follows in one path.
constexpr int MaxLinksFollowed = 40;

bool StatHandle(const TFileHandle& Handle, struct stat& St) {
    return Handle && Sys().FStatAt(Handle.Fd(), "", &St, AT_EMPTY_PATH) == 0;
}

// The rule of the header: leaving From for To is unsafe when From belongs to an unprivileged user
// other than the runner and To to someone else.
bool UnsafeTransition(const struct stat& From, const struct stat& To) {
    return From.st_uid != 0 && From.st_uid != geteuid() && From.st_uid != To.st_uid;
}

std::string Join(const std::string& Dir, const std::string& Name) {
    return Dir.ends_with('/') ? Dir + Name : Dir + "/" + Name;
}

// The text path of the parent of Path, for messages.
std::string ParentText(const std::string& Path) {
    if (Path == "/") return Path;
    if (Path == "." || Path == ".." || Path.ends_with("/..")) return Join(Path, "..");
    const size_t slash = Path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

bool ReadLinkText(const TFileHandle& Link, std::string& Text) {
    Text.assign(PATH_MAX, '\0');
    const ssize_t n = readlinkat(Link.Fd(), "", Text.data(), Text.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= Text.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    Text.resize(static_cast<size_t>(n));
    return true;
}

// Whether Path ends in a folder by its text alone: "/", ".", "..", "a/", "a/." or "a/..".
bool NamesFolder(const std::string& Path) {
    return Path.ends_with('/') || Path == "." || Path == ".." || Path.ends_with("/.") || Path.ends_with("/..");
}

// The components still to resolve, first one last, so that a link's text replaces the one it
// came from cheaply.
void PushComponents(std::vector<std::string>& Todo, const std::string& Path) {
    std::vector<std::string> components;
    for (size_t at = 0; at < Path.size();) {
        const size_t slash = Path.find('/', at);
        const size_t end = slash == std::string::npos ? Path.size() : slash;
        if (end > at) components.push_back(Path.substr(at, end - at));
        at = end + 1;
    }
    Todo.insert(Todo.end(), components.rbegin(), components.rend());
}

class TChase {
public:
    TChaseResult Run(const std::string& Path);
    TChasedEntry RunToEntry(const std::string& Path);

private:
    bool Start(bool Absolute);
    bool StepUp();
    bool StepInto(const std::string& Name, bool Last);
    // The last component, for RunToEntry: a link is resolved in its place (false, with FTodo
    // refilled), anything else ends the chase in Entry.
    bool StepOnto(const std::string& Name, TChasedEntry& Entry);
    bool FollowLink(const TFileHandle& Link, const struct stat& LinkStat, const std::string& LinkText);
    bool Refuse(const std::string& From, const struct stat& FromStat, const std::string& To, const struct stat& ToStat);
    bool Fail(int Error) {
        FResult.Error = Error;
        return false;
    }

    TChaseResult FResult;
    bool FToEntry = false;  // RunToEntry's chase
    std::vector<std::string> FTodo;
    TFileHandle FHere;
    struct stat FHereStat {};
    std::string FHereText;
    int FLinks = 0;
};

bool TChase::Start(bool Absolute) {
    FHereText = Absolute ? "/" : ".";
    FHere = TFileHandle(Sys().OpenAt(AT_FDCWD, FHereText.c_str(), FolderPathFlags, 0));
    return StatHandle(FHere, FHereStat) || Fail(errno);
}

bool TChase::Refuse(const std::string& From, const struct stat& FromStat, const std::string& To,
                    const struct stat& ToStat) {
    FResult.Unsafe = {From, FromStat.st_uid, To, ToStat.st_uid};
    return Fail(ENOLINK);
}

bool TChase::StepUp() {
    TFileHandle parent(Sys().OpenAt(FHere.Fd(), "..", FolderPathFlags, 0));
    struct stat st;
    if (!StatHandle(parent, st)) return Fail(errno);
    const std::string parentText = ParentText(FHereText);
    if (UnsafeTransition(FHereStat, st)) return Refuse(FHereText, FHereStat, parentText, st);
    FResult.Parent = std::move(FHere);
    FHere = std::move(parent);
    FHereStat = st;
    FHereText = parentText;
    return true;
}

bool TChase::StepInto(const std::string& Name, bool Last) {
    TFileHandle child(Sys().OpenAt(FHere.Fd(), Name.c_str(), PathFlags, 0));
    struct stat st;
    if (!StatHandle(child, st)) return Fail(errno);
    const std::string childText = Join(FHereText, Name);
    if (UnsafeTransition(FHereStat, st)) return Refuse(FHereText, FHereStat, childText, st);
    if (S_ISLNK(st.st_mode)) return FollowLink(child, st, childText);
    if (!Last && !S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
    FResult.Parent = std::move(FHere);
    FHere = std::move(child);
    FHereStat = st;
    FHereText = childText;
    return true;
}

// Puts the text of the link LinkText (opened as Link) in its place among the components to resolve.
bool TChase::FollowLink(const TFileHandle& Link, const struct stat& LinkStat, const std::string& LinkText) {
    std::string text;
    if (++FLinks > MaxLinksFollowed) return Fail(ELOOP);
    if (!ReadLinkText(Link, text)) return Fail(errno);
    if (text.empty()) return Fail(ENOENT);
    // A relative link is a step from the link to the folder that holds it, where its text starts:
    // another user's link in a folder she does not own (a shared one, such as /tmp) is refused, as
    // the kernel's protected_symlinks refuses it there, wherever its text leads.
    if (!text.starts_with('/') && UnsafeTransition(LinkStat, FHereStat))
        return Refuse(LinkText, LinkStat, FHereText, FHereStat);
    if (text.starts_with('/')) {
        // An absolute link is a step from the link itself to "/".
        TFileHandle root(Sys().OpenAt(AT_FDCWD, "/", FolderPathFlags, 0));
        struct stat rootStat;
        if (!StatHandle(root, rootStat)) return Fail(errno);
        if (UnsafeTransition(LinkStat, rootStat)) return Refuse(LinkText, LinkStat, "/", rootStat);
        FHere = std::move(root);
        FHereStat = rootStat;
        FHereText = "/";
    }
    // To an entry, a link whose text ends in a folder ("..", "sub/") names that folder, which the
    // "." left last then says.
    if (FToEntry && NamesFolder(text)) text += "/.";
    PushComponents(FTodo, text);
    return true;
}

bool TChase::StepOnto(const std::string& Name, TChasedEntry& Entry) {
    TFileHandle child(Sys().OpenAt(FHere.Fd(), Name.c_str(), PathFlags, 0));
    struct stat st;
    const bool exists = StatHandle(child, st);
    if (!exists && errno != ENOENT) return Fail(errno);
    const std::string childText = Join(FHereText, Name);
    if (exists && UnsafeTransition(FHereStat, st)) return Refuse(FHereText, FHereStat, childText, st);
    if (exists && S_ISLNK(st.st_mode)) return FollowLink(child, st, childText);
    Entry.Folder = std::move(FHere);
    Entry.FolderPath = FHereText;
    Entry.Name = Name;
    Entry.Exists = exists;
    return true;
}

TChasedEntry TChase::RunToEntry(const std::string& Path) {
    TChasedEntry entry;
    FToEntry = true;
    if (Path.empty() || Path.find('\0') != std::string::npos) entry.Error = ENOENT;
    else if (NamesFolder(Path)) entry.Error = EISDIR;
    if (entry.Error != 0) return entry;
    PushComponents(FTodo, Path);
    Start(Path.starts_with('/'));
    while (!entry.Folder && FResult.Error == 0) {
        if (FTodo.empty()) {
            Fail(EISDIR);  // a link's text named a folder
            break;
        }
        const std::string name = std::move(FTodo.back());
        FTodo.pop_back();
        if (name == ".") continue;
        if (name == "..") StepUp();
        else if (!FTodo.empty()) StepInto(name, false);
        else StepOnto(name, entry);
    }
    if (!entry.Folder) {
        entry.Error = FResult.Error;
        entry.Unsafe = FResult.Unsafe;
    }
    return entry;
}

TChaseResult TChase::Run(const std::string& Path) {
    if (Path.empty() || Path.find('\0') != std::string::npos) {
        Fail(ENOENT);
        return std::move(FResult);
    }
    PushComponents(FTodo, Path);
    bool going = Start(Path.starts_with('/'));
    while (going && !FTodo.empty()) {
        const std::string name = std::move(FTodo.back());
        FTodo.pop_back();
        if (name == ".") continue;
        going = name == ".." ? StepUp() : StepInto(name, FTodo.empty());
    }
    if (going) {
        // The path named a folder ("/", ".", "a/.."): its parent is opened for the caller.
        if (!FResult.Parent) FResult.Parent = TFileHandle(Sys().OpenAt(FHere.Fd(), "..", FolderPathFlags, 0));
        FResult.Handle = std::move(FHere);
    } else {
        FResult.Parent.Reset();
    }
    return std::move(FResult);
}

}  // namespace

TChaseResult ChasePath(const std::string& Path) { return TChase().Run(Path); }

TChasedEntry ChaseEntry(const std::string& Path) { return TChase().RunToEntry(Path); }

std::string OwnerName(uid_t Uid) {
    if (Uid == 0) return "root";
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(Uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(Uid);
}

std::string UnsafeStepText(const TUnsafeStep& Step) {
    const std::string from = OwnerName(Step.FromOwner);
    return Step.From + " belongs to " + from + " and leads to " + Step.To + ", which belongs to " +
           OwnerName(Step.ToOwner) + ": " + from + " could choose where it leads";
}

TFileHandle OpenDirectoryChased(const std::string& Path, std::string& Refusal) {
    TChaseResult chased = ChasePath(Path);
    if (!chased.Handle) {
        if (chased.Error == ENOLINK) Refusal = UnsafeStepText(chased.Unsafe);
        errno = chased.Error;
        return TFileHandle();
    }
    TFileHandle dir(Sys().OpenAt(chased.Handle.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, 0));
    if (!dir && errno == ENOLINK) errno = ENOTDIR;  // never mistaken for a refusal
    return dir;
}

namespace {

std::string ModeText(mode_t Mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(Mode & 07777));
    return text;
}

// Why Uid may not trust an entry it found on the way (What names it), by its owner and mode. The
// entry itself must be Uid's own; a folder above it (Above) may also be root's, and may be written
// by others when it has the sticky bit (as /tmp).
std::string OwnerOrModeProblem(const std::string& What, const struct stat& St, uid_t Uid, bool Above) {
    if (St.st_uid != Uid && !(Above && St.st_uid == 0)) return What + " belongs to " + OwnerName(St.st_uid);
    const bool othersMayWrite = (St.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite && !(Above && (St.st_mode & S_ISVTX) != 0))
        return What + " may be written by its group or by others (mode " + ModeText(St.st_mode) + ", owner " +
               OwnerName(St.st_uid) + ")";
    return "";
}

// The path of an open folder, for messages.
std::string HandlePath(const TFileHandle& Handle) {
    std::string path(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(Handle.Fd());
    const ssize_t n = readlink(link.c_str(), path.data(), path.size());
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path.empty() ? std::string("a folder above it") : path;
}

}  // namespace

std::string WhyUserMayNotTrust(TChaseResult& Chased, uid_t Uid) {
    if (Chased.Error == ENOLINK) return "its path is not safe: " + UnsafeStepText(Chased.Unsafe);
    struct stat st;
    if (!StatHandle(Chased.Handle, st)) return "";
    if (std::string problem = OwnerOrModeProblem("it", st, Uid, false); !problem.empty()) return problem;
    TFileHandle folder(Sys().OpenAt(Chased.Parent.Fd(), ".", FolderPathFlags, 0));
    dev_t lastDevice = 0;
    ino_t lastInode = 0;
    for (bool first = true; StatHandle(folder, st); first = false) {
        if (!first && st.st_dev == lastDevice && st.st_ino == lastInode) break;  // "/" is its own parent
        if (std::string problem = OwnerOrModeProblem("its folder " + HandlePath(folder), st, Uid, true);
            !problem.empty())
            return problem;
        lastDevice = st.st_dev;
        lastInode = st.st_ino;
        folder = TFileHandle(Sys().OpenAt(folder.Fd(), "..", FolderPathFlags, 0));
    }
    return "";
}

std::string WhyUserMayNotTrust(const std::string& Path, uid_t Uid) {
    TChaseResult chased = ChasePath(Path);
    return WhyUserMayNotTrust(chased, Uid);
}

std::string WhyRootMayNotTrust(const std::string& Path) { return WhyUserMayNotTrust(Path, 0); }

std::string WhyUserMayNotTrustEntry(const std::string& What, const struct stat& St, uid_t Uid) {
    return OwnerOrModeProblem(What, St, Uid, false);
}
