// Which entries of a run's walk are wanted: one mask and the job's date range.
#pragma once

#include "DateTime.h"
#include "Wildcard.h"

#include <string>
#include <string_view>

class TPurgell;
struct TSearchRec;

// The walk asks NameWanted for each name it reads (no system call), then, for a wanted name,
// EntryWanted with the entry's details; those details cost a stat, taken only when NeedsDetails.
class TSelection {
public:
    TSelection(const TPurgell& Job, const std::string& Mask);

    bool NameWanted(std::string_view Name) const { return FMask.Matches(Name); }
    bool NeedsDetails() const noexcept { return FUseFromDate || FUseToDate; }
    // Rec holds the entry's details when NeedsDetails, else only its name.
    bool EntryWanted(const TSearchRec& Rec) const;

private:
    bool MatchesDateRange(TDateTime Time) const;

    TWildcard FMask;
    bool FUseFromDate = false;
    bool FUseToDate = false;
    TDateTime FFromDate = 0;
    TDateTime FFromTime = 0;
    TDateTime FToDate = 0;
    TDateTime FToTime = 0;
};
