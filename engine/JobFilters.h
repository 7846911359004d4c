// Purgell's own settings beyond the described job: relative ages, exclusions, sizes, hidden
// names and emptied folders. The defaults switch every one of them off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TJobFilters {
    int64_t OlderThan = -1;    // seconds: last written at or before the run's start minus this; -1 off
    int64_t NewerThan = -1;    // seconds: last written at or after the run's start minus this; -1 off
    int64_t LargerThan = -1;   // bytes, inclusive; -1 off
    int64_t SmallerThan = -1;  // bytes, inclusive; -1 off
    std::vector<std::string> ExcludeMasks;     // a file whose name matches one is never touched
    std::vector<std::string> SkipFolderMasks;  // a subfolder whose name matches one is not entered
    bool ShowHidden = false;            // dot names are listed and entered too
    bool RemoveEmptiedFolders = false;  // a folder this run emptied is removed (never in preview)
    bool DeleteReadOnly = false;        // a read-only file is deleted (or trashed) too, as rm -f does

    bool operator==(const TJobFilters&) const = default;
    bool AnyInUse() const { return *this != TJobFilters(); }
    bool AgesInUse() const noexcept { return OlderThan >= 0 || NewerThan >= 0; }
    bool SizesInUse() const noexcept { return LargerThan >= 0 || SmallerThan >= 0; }
};
