// Purgell's own settings beyond the described job: relative ages, exclusions, sizes, hidden
// names, emptied folders, the retention rules and the purge of Purgell's old trash entries. The
// defaults switch every one of them off.
#pragma once

#include "Retention.h"

#include <cstdint>
#include <string>
#include <vector>

struct TJobFilters {
    // Ages go by AgeBy (the last write by default).
    int64_t OlderThan = -1;    // seconds: aged at or before the run's start minus this; -1 off
    int64_t NewerThan = -1;    // seconds: aged at or after the run's start minus this; -1 off
    int64_t LargerThan = -1;   // bytes, inclusive; -1 off
    int64_t SmallerThan = -1;  // bytes, inclusive; -1 off
    std::vector<std::string> ExcludeMasks;     // a file whose name matches one is never touched
    std::vector<std::string> SkipFolderMasks;  // a subfolder whose name matches one is not entered
    bool ShowHidden = false;            // dot names are listed and entered too
    bool RemoveEmptiedFolders = false;  // a folder this run emptied is removed (never in preview)
    bool DeleteReadOnly = false;        // a read-only file is deleted (or trashed) too, as rm -f does
    // The retention rules (Retention.h).
    int64_t KeepNewest = 0;      // the newest N of each folder's set are never touched; 0 off
    int64_t MaxTotal = -1;       // bytes of disk usage the set under each listed directory keeps; -1 off
    int64_t MinFree = -1;        // bytes a listed directory's file system keeps available; -1 off
    int64_t MinFreePercent = -1; // or that percentage (0 to 100) of its size; -1 off
    TAgeBasis AgeBy = TAgeBasis::Mtime;  // the time that ages and ranks go by
    // Seconds: at the end of each run that changes files, the trash entries Purgell's runs made
    // this long or longer ago go for good (TPurgell::PurgeTrash); -1 off.
    int64_t PurgeTrashAfter = -1;
    // The owner filters: users and groups by name or number, as typed (the run looks them up). A
    // file is touched only when its owner is one of Users (when any), its group one of Groups
    // (when any) and its owner none of ExcludeUsers.
    std::vector<std::string> Users;
    std::vector<std::string> Groups;
    std::vector<std::string> ExcludeUsers;
    // The limits of one run: once it has acted on MaxCount files, or once the next file would take
    // the sizes it acted on over MaxBytes, it stops as a stop request stops it; -1 off. MaxRate:
    // at most that many files a second; -1 off.
    int64_t MaxCount = -1;
    int64_t MaxBytes = -1;
    int64_t MaxRate = -1;
    // Folders a run never enters, each by its path: absolute below a listed directory, or relative
    // to each listed directory.
    std::vector<std::string> SkipPaths;

    bool operator==(const TJobFilters&) const = default;
    bool AnyInUse() const { return *this != TJobFilters(); }
    bool AgesInUse() const noexcept { return OlderThan >= 0 || NewerThan >= 0; }
    bool SizesInUse() const noexcept { return LargerThan >= 0 || SmallerThan >= 0; }
    bool MinFreeInUse() const noexcept { return MinFree >= 0 || MinFreePercent >= 0; }
    bool OwnersInUse() const noexcept { return !Users.empty() || !Groups.empty() || !ExcludeUsers.empty(); }
    bool LimitsInUse() const noexcept { return MaxCount >= 0 || MaxBytes >= 0 || MaxRate >= 0; }
};
