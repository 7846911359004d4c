// What a preview listed, kept so that a later run acts on exactly those files and on nothing else.
//
// Each listed file is kept with its folder and its identity (inode, size, last-write time to the
// nanosecond); each folder with its parent, its name and its identity (device, inode), up to the
// listed directory it was reached from. The act reaches every file again through handles from its
// listed directory, one folder at a time without following links, and checks each folder on the
// way and then the file against what was kept: a file that changed or vanished since, or whose
// folder did, is left with a "NOT DELETED: " line that says so. Costs 32 bytes and the name per
// file and 24 bytes and the name per folder (a preview's line costs its path and 8 bytes).
#pragma once

#include "Action.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

class TListedFiles {
public:
    void Clear();
    // Whether every file of a preview that ran to its end is kept (the act is offered only then).
    bool Complete() const noexcept { return FComplete; }
    void MarkComplete() noexcept { FComplete = !FOverflow; }
    size_t FileCount() const noexcept { return FFiles.size(); }

    // What is kept, for a caller that saves it (a plan) or fills it from one.
    static constexpr uint32_t NoFolder = UINT32_MAX;
    struct TFolder {
        uint32_t Parent;   // NoFolder for a listed directory, whose name is its path
        uint32_t NameEnd;  // in FFolderNames, from the previous folder's NameEnd
        dev_t Device;
        ino_t Inode;
    };
    struct TFile {
        uint32_t Folder;
        uint32_t NameEnd;  // in FFileNames, from the previous file's NameEnd
        ino_t Inode;       // 0: it could not be examined when listed (it is left)
        int64_t Size;
        int64_t ModifiedNs;
    };

    size_t FolderCount() const noexcept { return FFolders.size(); }
    const TFolder& Folder(uint32_t Index) const { return FFolders[Index]; }
    const TFile& File(size_t Index) const { return FFiles[Index]; }
    std::string_view FolderName(uint32_t Folder) const;
    std::string_view FileName(size_t File) const;
    // A folder below Parent (NoFolder for a listed directory, whose name is then its path), and a
    // file of Folder; NoFolder, and nothing kept, past the offsets' reach.
    uint32_t AddFolder(uint32_t Parent, std::string_view Name, dev_t Device, ino_t Inode);
    void AddFile(uint32_t Folder, std::string_view Name, ino_t Inode, int64_t Size, int64_t ModifiedNs);

private:
    friend class TRecordListedAction;
    friend class TListedAct;

    std::vector<TFolder> FFolders;
    std::string FFolderNames;
    std::vector<TFile> FFiles;
    std::string FFileNames;
    bool FComplete = false;
    bool FOverflow = false;  // more than the 32-bit offsets hold: nothing is offered
};

// A preview's action that also keeps each entry Inner lists in Listed; Report and LongLines as
// Inner's (the refusals of entries the walk cannot examine are reported there too).
std::unique_ptr<TAction> RecordListed(std::unique_ptr<TAction> Inner, TListedFiles& Listed, TRunReport& Report,
                                      bool LongLines);

// How many kept files an act left, by why.
struct TListedCounts {
    long Changed = 0;  // the file, or a folder on its way, is not what was kept
    long Gone = 0;     // the file, or a folder on its way, is no longer there
};

// How the act on a kept list runs.
struct TListedActOptions {
    std::function<void()> OnProgress;         // each folder reached
    const std::atomic<bool>* Stop = nullptr;  // once set, the act ends after the file in hand
    const char* Since = "listed";             // a left file's note: " (changed since it was listed)"
    TListedCounts* Counts = nullptr;          // when set, counts the files left
};

// Hands each kept file that is still the file listed, in the folder listed, to Action (a delete
// or a move to the trash), in the order they were listed; every other file is reported refused,
// with why it was left.
void ActOnListed(const TListedFiles& Listed, TAction& Action, TRunReport& Report, const TListedActOptions& Options);
