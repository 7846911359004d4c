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

    bool operator==(const TJobFilters&) const = default;
    bool AnyInUse() const { return *this != TJobFilters(); }
    bool AgesInUse() const noexcept { return OlderThan >= 0 || NewerThan >= 0; }
    bool SizesInUse() const noexcept { return LargerThan >= 0 || SmallerThan >= 0; }
    bool MinFreeInUse() const noexcept { return MinFree >= 0 || MinFreePercent >= 0; }
};
