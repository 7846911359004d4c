// The folder core: the one way the engine reaches a folder. A chain of open handles from one listed
// folder down to the folder in hand, each step opened relative to the one above without following
// a link and checked once it is open.
//
// Policies (the only place that states them):
// - The listed folder is opened by the safe chase (PathChase.h): a step another user could redirect
//   is refused (Unsafe).
// - A folder that is gone, or was swapped for a link or a file, since its parent was read is a
//   change, not a refusal (ENOENT, ELOOP, ENOTDIR); any other failure to open it leaves it
//   unreadable with the system's reason.
// - A folder is entered only on the listed folder's file system, and never at a mount point below
//   the listed folder (a bind mount keeps the device: its root is still a mount point).
// - A folder whose identity (device, inode) is known beforehand is entered only while it is still
//   that folder.
// - Only the listed folder's handle and those of the deepest Window steps stay open; a step whose
//   handle was closed is reopened on the way back through ".." of its child, and checked: when it
//   is not the folder entered, every step is reopened by name from the listed folder and the first
//   that is no longer the folder entered is reported moved, and left with everything below it.
// - When the process has no handle left, the driver's give-back is asked for one (the shallowest
//   step's handle by default: CloseShallowest) and the open is tried again, so that a low limit of
//   open files costs reopening folders, never a subtree.
#pragma once

#include "FileHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct TFolderIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFolderIdentity&) const = default;
};

// What came of entering a folder.
enum class TEntered {
    Entered,          // open, checked, and the deepest step now
    Changed,          // gone, swapped for a link or a file, or no longer the folder known (Error() 0)
    OtherFileSystem,  // on another device than the listed folder
    MountPoint,       // the root of a mount below the listed folder
    Refused,          // the driver's rule keeps out of it (a trash folder)
    Unreadable,       // cannot be opened; Error() says why
    Unsafe,           // the listed folder only: a step of its path another user could redirect
};

// Whether an open that failed with Error is a change of the tree (gone, or swapped for a link or a
// file) rather than a refusal.
bool IsTreeChange(int Error) noexcept;

struct TSysCalls;
// The identity and mount rule for a folder opened (Fd) below the listed folder (BelowListed) or as
// the listed folder itself: Entered, Changed (not Expected, when given, or not to be identified),
// OtherFileSystem or MountPoint. Device: the listed folder's. Calls: the seam's table (Sys()), or
// the plain calls for the readers of the folders ahead on their own threads. Shared by the chain
// and those readers. Costs one statx.
TEntered CheckFolder(int Fd, const TSysCalls& Calls, dev_t Device, bool BelowListed, const TFolderIdentity* Expected,
                     TFolderIdentity& Identity);

class TFolderPath {
public:
    // Window: how many of the deepest steps keep their handle (the listed folder's always does).
    // GiveBack: frees a handle when the process has none left; false when there is none to give.
    // MayEnter: whether a folder below the listed one may be entered (Refused when not).
    using TGiveBack = std::function<bool()>;
    using TMayEnter = std::function<bool(dev_t, ino_t)>;
    explicit TFolderPath(size_t Window, TGiveBack GiveBack = {}, TMayEnter MayEnter = {});
    TFolderPath(const TFolderPath&) = delete;
    TFolderPath& operator=(const TFolderPath&) = delete;

    // Opens Listed by the safe chase as the chain's first step (the chain is emptied first):
    // Entered, Changed (not Expected, when given), Unsafe (Refusal() says why) or Unreadable (any
    // failure to open it, a listed folder that is gone included: Error() says why).
    TEntered Open(const std::string& Listed, const TFolderIdentity* Expected = nullptr);
    // Makes Listed, known as Known, the chain's first step without opening it (see Reach).
    void Begin(const std::string& Listed, TFolderIdentity Known);
    // Opens the folder Name below the deepest step (which must be open) and checks it by the rules
    // above; when Entered, it is the deepest step.
    TEntered Enter(std::string_view Name, const TFolderIdentity* Expected = nullptr);
    // Makes the folder Name below the deepest step, known as Known, the deepest step without
    // opening it (see Reach).
    void Descend(std::string_view Name, TFolderIdentity Known);
    // Opens every step whose handle is closed, from the deepest open one down, each checked to be
    // the folder known. The first that fails is left with every step below it (FailedDepth()).
    TEntered Reach();

    enum class TLeft { Back, Moved };
    // Pops the deepest step. Back: its parent is the deepest step, open if the step left was.
    // Moved: a folder on the way moved (MovedPath()); the chain is left at the folder above it.
    TLeft Leave();

    // Closes the shallowest open handle of a step below the listed folder and above the deepest;
    // false when there is none.
    bool CloseShallowest();

    size_t Depth() const noexcept { return FSteps.size(); }
    bool Empty() const noexcept { return FSteps.empty(); }
    const TFileHandle& Handle() const noexcept { return FSteps.back().Handle; }
    const TFileHandle& HandleAt(size_t Depth) const noexcept { return FSteps[Depth].Handle; }
    TFolderIdentity Identity() const noexcept { return FSteps.back().Identity; }
    TFolderIdentity IdentityAt(size_t Depth) const noexcept { return FSteps[Depth].Identity; }
    // The deepest step's path: the listed folder's path as given, then "/" and each name.
    const std::string& Path() const noexcept { return FPath; }
    std::string PathAt(size_t Depth) const { return FPath.substr(0, FSteps[Depth].PathLength); }
    // The path of the folder Name below the deepest step.
    std::string PathBelow(std::string_view Name) const;

    // After Unreadable, Changed or Unsafe: the system's reason (0 for a folder that is not the one known).
    int Error() const noexcept { return FError; }
    const std::string& Refusal() const noexcept { return FRefusal; }
    const std::string& MovedPath() const noexcept { return FMovedPath; }
    // After Reach failed: the depth and path of the step that failed.
    size_t FailedDepth() const noexcept { return FFailedDepth; }
    const std::string& FailedPath() const noexcept { return FFailedPath; }

private:
    struct TStep {
        TFileHandle Handle;
        TFolderIdentity Identity;
        size_t PathLength = 0;
    };

    TFileHandle OpenBelow(const TFileHandle& Dir, const char* Name);
    TEntered OpenStep(size_t Index);
    TEntered Check(TFileHandle& Handle, bool BelowListed, const TFolderIdentity* Expected, TFolderIdentity& Identity);
    void Push(std::string_view Name, TFileHandle Handle, TFolderIdentity Identity);
    void Cut(size_t Depth);
    void SetHandle(size_t Depth, TFileHandle Handle);
    bool Reconnect();
    bool GiveBack();
    void KeepWindow();
    std::string_view NameAt(size_t Depth) const;

    const size_t FWindow;
    const TGiveBack FGiveBack;
    const TMayEnter FMayEnter;
    std::vector<TStep> FSteps;
    std::string FPath;
    std::string FListed;  // the listed folder's path as given, for a first step opened by Reach
    size_t FOpen = 0;            // open handles of the steps
    size_t FShallowestOpen = 1;  // below it no step but the listed folder holds a handle
    size_t FKeepFrom = SIZE_MAX;  // while Reach opens from it: this step and those below keep their handle
    int FError = 0;
    std::string FRefusal;
    std::string FMovedPath;
    size_t FFailedDepth = 0;
    std::string FFailedPath;
};
