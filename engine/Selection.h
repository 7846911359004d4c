// Which entries of a run's walk are wanted: one mask, the exclusions, hidden names, and the date,
// age and size bounds of the job.
#pragma once

#include "DateTime.h"
#include "Wildcard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPurgell;
struct TSearchRec;

// The walk asks NameWanted for each name it reads and FolderWanted for each subfolder (no system
// call), then, for a wanted name, EntryWanted with the entry's details; those details cost a stat,
// taken only when NeedsDetails.
class TSelection {
public:
    // Start: the run's start in seconds since the epoch, from which the ages count back.
    TSelection(const TPurgell& Job, const std::string& Mask, int64_t Start);

    bool NameWanted(std::string_view Name) const { return FMask.Matches(Name) && !Excluded(Name); }
    bool FolderWanted(std::string_view Name) const;
    bool ShowsHidden() const noexcept { return FShowHidden; }
    bool NeedsDetails() const noexcept { return FUseFromDate || FUseToDate || FUseBounds; }
    // Rec holds the entry's details when NeedsDetails, else only its name.
    bool EntryWanted(const TSearchRec& Rec) const;

private:
    bool Excluded(std::string_view Name) const;
    bool MatchesDateRange(TDateTime Time) const;
    bool MatchesBounds(const TSearchRec& Rec) const;

    TWildcard FMask;
    std::vector<TWildcard> FExcludeMasks;
    std::vector<TWildcard> FSkipFolderMasks;
    bool FShowHidden = false;
    bool FUseFromDate = false;
    bool FUseToDate = false;
    int64_t FFromSecond = 0;  // the date range's bounds in whole seconds (WholeSeconds)
    int64_t FToSecond = 0;
    // Ages and sizes, each inclusive; a bound not in use is the widest value.
    bool FUseBounds = false;
    int64_t FWrittenSince = INT64_MIN;  // seconds since the epoch
    int64_t FWrittenUntil = INT64_MAX;
    int64_t FMinSize = 0;               // bytes
    int64_t FMaxSize = INT64_MAX;
};
