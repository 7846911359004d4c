// What the first mask's walk of a listed directory saw, kept so that the later masks need not read
// the folders again, and the later masks' walk over it.
#pragma once

#include "DirSearch.h"
#include "WalkCore.h"  // TTouchedFolders

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class TAction;
class TSelection;

// For each folder the first walk entered, in the order it entered them (depth first, pre-order):
// its identity, its parent, its name, and the names of its files and links that a later mask
// matches. Everything it keeps is charged to a budget, vectors' spare capacity included; past the
// budget the listing is dropped and the later masks read the folders again.
//
// For a preview that examines its files on the workers, the first walk may examine the later
// masks' files with its own (KeepDetails) and keep what it found of each, so that the later masks
// list them without opening a folder, as a preview of short lines does. The details have a
// budget of their own; past it they are dropped and the later masks look at their files again.
class TListing {
public:
    static constexpr size_t DefaultBudget = size_t(32) << 20;  // about a million folders or names
    static constexpr size_t DetailsBudget = size_t(32) << 20;  // about 420,000 files
    static constexpr uint32_t NoParent = UINT32_MAX;
    static constexpr uint32_t NoSlot = UINT32_MAX;

    // What the first walk found of a later mask's file: its details (TSearchRec without its name
    // and device, which are the folder's), or that it vanished or could not be examined.
    struct TDetails {
        enum class TState : uint8_t { Pending, Examined, Vanished, Unexamined };
        int64_t Size = 0;
        int64_t UnixTime = 0;
        int64_t AccessTime = 0;
        int64_t ChangeTime = 0;
        int64_t Blocks = 0;
        ino_t Inode = 0;
        uint32_t Links = 1;
        uid_t Uid = 0;
        gid_t Gid = 0;
        uint32_t AccessNsec = 0;
        uint32_t ModifiedNsec = 0;
        uint32_t ChangeNsec = 0;
        int16_t Error = 0;  // Unexamined: why
        TState State = TState::Pending;
        bool ReadOnly = false;
    };

    struct TFolder {
        dev_t Device = 0;
        ino_t Inode = 0;
        uint32_t Parent = NoParent;  // index of the parent folder
        uint32_t Depth = 0;          // the listed directory is 0
        uint32_t Name = 0;           // offset in the names of the folder's own name
        uint32_t Files = 0;          // offset of its first kept file name; they end where the
                                     // next folder's name starts
        uint32_t FirstSlot = 0;      // the details' slot of its first kept file
    };

    explicit TListing(std::span<const TSelection> LaterSelections, size_t Budget = DefaultBudget)
        : FLaterSelections(LaterSelections), FBudget(Budget) {}

    bool Usable() const noexcept { return FComplete && !FOverflowed; }
    void MarkComplete() noexcept { FComplete = true; }
    // What the listing holds now, in bytes: its vectors' capacity.
    size_t Bytes() const noexcept { return FFolders.capacity() * sizeof(TFolder) + FNames.capacity(); }

    // True when a later mask matches Name, so that it must be kept.
    bool Wanted(std::string_view Name) const;

    // Adds a folder entered below Parent (NoParent for the listed directory) and returns its index;
    // the files added next are its own.
    uint32_t AddFolder(uint32_t Parent, std::string_view Name, dev_t Device, ino_t Inode);
    // Keeps Name when a later mask matches it; with details kept, returns its slot for them (else
    // NoSlot).
    uint32_t AddFileIfWanted(std::string_view Name);

    // From now on each kept file has a slot for its details (before the first folder is added).
    void KeepDetails() noexcept { FKeepDetails = true; }
    // What the first walk found of the file in Slot: Rec examined (its name set), or not (an empty
    // name: it vanished or is no longer a file), or Error when it could not be examined.
    void SetDetails(uint32_t Slot, const TSearchRec& Rec, int Error);
    // Whether every kept file has its details (none dropped, none missing).
    bool HasDetails() const noexcept { return FKeepDetails && FDetailsSet == FDetails.size(); }
    // What the first walk found of a folder's Nth kept file, whose name is Name (HasDetails): its
    // state, and Rec filled when Examined.
    TDetails::TState FileDetails(size_t Folder, size_t Nth, const char* Name, TSearchRec& Rec, int& Error) const;

    size_t FolderCount() const noexcept { return FFolders.size(); }
    const TFolder& Folder(size_t Index) const { return FFolders[Index]; }
    const char* FolderName(size_t Index) const { return FNames.data() + FFolders[Index].Name; }
    // The kept names of a folder, each ended by '\0'.
    std::string_view FolderFiles(size_t Index) const;

private:
    void Append(std::string_view Name);
    void CheckBudget();
    void AddDetailsSlot();
    void DropDetails();

    std::span<const TSelection> FLaterSelections;
    const size_t FBudget;
    std::vector<TFolder> FFolders;  // FFolders[0] is the listed directory
    std::vector<char> FNames;       // per folder: its name, then its kept file names, each ended by '\0'
    bool FComplete = false;
    bool FOverflowed = false;
    bool FKeepDetails = false;
    std::vector<TDetails> FDetails;  // one slot for each kept file, in order
    size_t FDetailsSet = 0;          // slots that are no longer Pending
};

// One later mask over a complete listing of the listed directory Dir: the lines are those a walk
// of the tree would give, in the same order. A folder is opened only where the mask has a name to
// act on and the action or the selection needs the folder (a preview of short lines needs none),
// with the folders on the way to it; each opened folder is checked to be the one that was listed,
// and each name is looked up again there, so what an earlier mask deleted is not found again.
// With Touched, the folders where it removes entries are added there; when RemoveEmptied, each
// folder of Touched is removed once its subtree is done and it is empty. The entry sequence and
// the note of emptied folders are the first walk's own (WalkCore.h).
void ReplayListing(const TListing& Listing, const std::string& Dir, const TSelection& Selection,
                   const TWalkHooks& Hooks, TAction& Action, TTouchedFolders* Touched = nullptr,
                   bool RemoveEmptied = false);
