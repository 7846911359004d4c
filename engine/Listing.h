// What the first mask's walk of a listed directory saw, kept so that the later masks need not read
// the folders again, and the later masks' walk over it.
#pragma once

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
class TListing {
public:
    static constexpr size_t DefaultBudget = size_t(32) << 20;  // about a million folders or names
    static constexpr uint32_t NoParent = UINT32_MAX;

    struct TFolder {
        dev_t Device = 0;
        ino_t Inode = 0;
        uint32_t Parent = NoParent;  // index of the parent folder
        uint32_t Depth = 0;          // the listed directory is 0
        uint32_t Name = 0;           // offset in the names of the folder's own name
        uint32_t Files = 0;          // offset of its first kept file name; they end where the
                                     // next folder's name starts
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
    void AddFileIfWanted(std::string_view Name);

    size_t FolderCount() const noexcept { return FFolders.size(); }
    const TFolder& Folder(size_t Index) const { return FFolders[Index]; }
    const char* FolderName(size_t Index) const { return FNames.data() + FFolders[Index].Name; }
    // The kept names of a folder, each ended by '\0'.
    std::string_view FolderFiles(size_t Index) const;

private:
    void Append(std::string_view Name);
    void CheckBudget();

    std::span<const TSelection> FLaterSelections;
    const size_t FBudget;
    std::vector<TFolder> FFolders;  // FFolders[0] is the listed directory
    std::vector<char> FNames;       // per folder: its name, then its kept file names, each ended by '\0'
    bool FComplete = false;
    bool FOverflowed = false;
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
