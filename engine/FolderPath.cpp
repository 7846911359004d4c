#include "FolderPath.h"

#include "DirSearch.h"
#include "PathChase.h"
#include "Sys.h"

#include <algorithm>
#include <cerrno>

bool IsTreeChange(int Error) noexcept { return Error == ENOENT || Error == ELOOP || Error == ENOTDIR; }

TEntered CheckFolder(int Fd, const TSysCalls& Calls, dev_t Device, bool BelowListed, const TFolderIdentity* Expected,
                     TFolderIdentity& Identity) {
    bool mountRoot = false;
    if (!IdentifyDirectoryFd(Fd, Identity.Device, Identity.Inode, mountRoot, Calls)) return TEntered::Changed;
    if (Expected && Identity != *Expected) return TEntered::Changed;
    if (Identity.Device != Device) return TEntered::OtherFileSystem;
    // A bind mount keeps the device: below the listed folder, any mount root is a mount point.
    if (BelowListed && mountRoot) return TEntered::MountPoint;
    return TEntered::Entered;
}

TFolderPath::TFolderPath(size_t Window, TGiveBack GiveBack, TMayEnter MayEnter)
    : FWindow(Window), FGiveBack(std::move(GiveBack)), FMayEnter(std::move(MayEnter)) {}

TEntered TFolderPath::Open(const std::string& Listed, const TFolderIdentity* Expected) {
    Cut(0);
    FListed = Listed;
    FPath = Listed;
    FError = 0;
    FRefusal.clear();
    TFileHandle handle = OpenDirectoryChased(Listed, FRefusal);
    if (!handle) {
        FError = errno;
        return FError == ENOLINK && !FRefusal.empty() ? TEntered::Unsafe : TEntered::Unreadable;
    }
    TFolderIdentity identity;
    bool mountRoot = false;
    if (!IdentifyDirectory(handle, identity.Device, identity.Inode, mountRoot)) {
        FError = errno;
        return TEntered::Unreadable;
    }
    if (Expected && identity != *Expected) return TEntered::Changed;
    FSteps.push_back({std::move(handle), identity, FPath.size()});
    ++FOpen;
    return TEntered::Entered;
}

void TFolderPath::Begin(const std::string& Listed, TFolderIdentity Known) {
    Cut(0);
    FListed = Listed;
    FPath = Listed;
    FSteps.push_back({TFileHandle(), Known, FPath.size()});
}

TEntered TFolderPath::Enter(std::string_view Name, const TFolderIdentity* Expected) {
    const std::string name(Name);
    TFileHandle handle = OpenBelow(Handle(), name.c_str());
    TFolderIdentity identity;
    const TEntered entered = Check(handle, true, Expected, identity);
    if (entered == TEntered::Entered) Push(Name, std::move(handle), identity);
    return entered;
}

void TFolderPath::Descend(std::string_view Name, TFolderIdentity Known) { Push(Name, TFileHandle(), Known); }

TEntered TFolderPath::Reach() {
    if (FSteps.back().Handle) return TEntered::Entered;
    size_t open = FSteps.size() - 1;
    while (open > 0 && !FSteps[open - 1].Handle) --open;
    for (size_t i = open; i < FSteps.size(); ++i) {
        const TEntered entered = OpenStep(i);
        if (entered == TEntered::Entered) continue;
        FFailedDepth = i;
        FFailedPath = PathAt(i);
        Cut(i);
        return entered;
    }
    return TEntered::Entered;
}

TFolderPath::TLeft TFolderPath::Leave() {
    TStep finished = std::move(FSteps.back());
    FSteps.pop_back();
    if (finished.Handle) --FOpen;
    if (FSteps.empty()) return TLeft::Back;
    TStep& parent = FSteps.back();
    if (!parent.Handle && finished.Handle) {
        TFileHandle reopened = OpenBelow(finished.Handle, "..");
        TFolderIdentity identity;
        bool mountRoot = false;
        if (!reopened || !IdentifyDirectory(reopened, identity.Device, identity.Inode, mountRoot) ||
            identity != parent.Identity) {
            // Moved away from its parent (the path is still its own), or a folder above it was.
            FMovedPath = FPath;
            Reconnect();
            FPath.resize(FSteps.back().PathLength);
            return TLeft::Moved;
        }
        FSteps.back().Handle = std::move(reopened);
        ++FOpen;
        FShallowestOpen = std::max<size_t>(1, std::min(FShallowestOpen, FSteps.size() - 1));
    }
    FPath.resize(FSteps.back().PathLength);
    return TLeft::Back;
}

bool TFolderPath::CloseShallowest() {
    // Never the deepest step, nor (while Reach opens from it) the step above the one being opened.
    const size_t below = FSteps.empty() ? 0 : std::min(FSteps.size() - 1, FKeepFrom);
    while (FShallowestOpen < below && !FSteps[FShallowestOpen].Handle) ++FShallowestOpen;
    if (FShallowestOpen >= below) return false;
    FSteps[FShallowestOpen].Handle.Reset();
    --FOpen;
    return true;
}

std::string TFolderPath::PathBelow(std::string_view Name) const {
    std::string path = FPath;
    path += '/';
    path += Name;
    return path;
}

// Opens the directory Name below Dir without following a link; when the process has no handle
// left, the driver's give-back frees one and the open is tried again.
TFileHandle TFolderPath::OpenBelow(const TFileHandle& Dir, const char* Name) {
    for (;;) {
        TFileHandle handle = OpenSubdirectory(Dir, Name);
        if (handle || (errno != EMFILE && errno != ENFILE) || !GiveBack()) return handle;
    }
}

bool TFolderPath::GiveBack() { return FGiveBack ? FGiveBack() : CloseShallowest(); }

// Reopens a step whose handle is closed: the listed folder by the chase, any other by name from
// the step above (kept open meanwhile), each checked to be the folder known.
TEntered TFolderPath::OpenStep(size_t Index) {
    TStep& step = FSteps[Index];
    TFolderIdentity identity;
    if (Index == 0) {
        FError = 0;
        FRefusal.clear();
        TFileHandle handle = OpenDirectoryChased(FListed, FRefusal);
        if (!handle) {
            FError = errno;
            return FError == ENOLINK && !FRefusal.empty() ? TEntered::Unsafe : TEntered::Unreadable;
        }
        const TEntered entered = Check(handle, false, &step.Identity, identity);
        if (entered != TEntered::Entered) return entered;
        step.Handle = std::move(handle);
    } else {
        FKeepFrom = Index - 1;  // the step above is opened from
        TFileHandle handle = OpenBelow(FSteps[Index - 1].Handle, std::string(NameAt(Index)).c_str());
        FKeepFrom = SIZE_MAX;
        const TEntered entered = Check(handle, true, &step.Identity, identity);
        if (entered != TEntered::Entered) return entered;
        step.Handle = std::move(handle);
        FShallowestOpen = std::max<size_t>(1, std::min(FShallowestOpen, Index));
    }
    ++FOpen;
    KeepWindow();
    return TEntered::Entered;
}

// The rules for a folder just opened (or not: Handle closed, errno telling why).
TEntered TFolderPath::Check(TFileHandle& Handle, bool BelowListed, const TFolderIdentity* Expected,
                            TFolderIdentity& Identity) {
    FError = 0;
    if (!Handle) {
        FError = errno;
        return IsTreeChange(FError) ? TEntered::Changed : TEntered::Unreadable;
    }
    const TEntered entered = CheckFolder(Handle.Fd(), Sys(), FSteps.front().Identity.Device, BelowListed, Expected, Identity);
    if (entered != TEntered::Entered) return entered;
    if (BelowListed && FMayEnter && !FMayEnter(Identity.Device, Identity.Inode)) return TEntered::Refused;
    return TEntered::Entered;
}

void TFolderPath::Push(std::string_view Name, TFileHandle Handle, TFolderIdentity Identity) {
    FPath += '/';
    FPath += Name;
    const bool open = Handle.IsOpen();
    FSteps.push_back({std::move(Handle), Identity, FPath.size()});
    if (!open) return;
    ++FOpen;
    FShallowestOpen = std::max<size_t>(1, std::min(FShallowestOpen, FSteps.size() - 1));
    KeepWindow();
}

// Leaves the steps from Depth down.
void TFolderPath::Cut(size_t Depth) {
    for (size_t i = Depth; i < FSteps.size(); ++i)
        if (FSteps[i].Handle) --FOpen;
    FSteps.resize(Depth);
    if (!FSteps.empty()) FPath.resize(FSteps.back().PathLength);
}

// Reopens each step below the listed folder by name from its parent, from the top down, and checks
// that it is still the folder entered. The first that is not (moved or replaced) is MovedPath()
// and left with everything below it; true when every step was found where it was (the step left
// last moved away from its parent, and is MovedPath() as Leave set it).
bool TFolderPath::Reconnect() {
    TFileHandle above;  // the handle of the step above the one being reopened, once reopened
    for (size_t i = 1; i < FSteps.size(); ++i) {
        TFileHandle handle = OpenBelow(i == 1 ? FSteps[0].Handle : above, std::string(NameAt(i)).c_str());
        TFolderIdentity identity;
        bool mountRoot = false;
        if (!handle || !IdentifyDirectory(handle, identity.Device, identity.Inode, mountRoot) ||
            identity != FSteps[i].Identity) {
            FMovedPath = FPath.substr(0, FSteps[i].PathLength);
            if (i > 1) SetHandle(i - 1, std::move(above));
            Cut(i);
            return false;
        }
        above = std::move(handle);
    }
    if (FSteps.size() > 1) SetHandle(FSteps.size() - 1, std::move(above));
    return true;
}

void TFolderPath::SetHandle(size_t Depth, TFileHandle Handle) {
    TStep& step = FSteps[Depth];
    if (step.Handle && !Handle) --FOpen;
    if (!step.Handle && Handle) ++FOpen;
    step.Handle = std::move(Handle);
    if (step.Handle) FShallowestOpen = std::max<size_t>(1, std::min(FShallowestOpen, Depth));
}

// Keeps the listed folder's handle and those of the deepest steps; closes the shallowest other.
void TFolderPath::KeepWindow() {
    if (FOpen > FWindow + 1) CloseShallowest();
}

std::string_view TFolderPath::NameAt(size_t Depth) const {
    const size_t begin = FSteps[Depth - 1].PathLength + 1;
    return std::string_view(FPath).substr(begin, FSteps[Depth].PathLength - begin);
}
