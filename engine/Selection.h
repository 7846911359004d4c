// Which entries of a run's walk one mask selects: its mask, then the run plan's entry rules
// (exclusions, the date range, ages and sizes).
#pragma once

#include "RunPlan.h"
#include "Wildcard.h"

#include <string>
#include <string_view>

struct TSearchRec;

// The walk asks NameWanted for each name it reads (no system call), then, for a wanted name,
// EntryWanted with the entry's details; those details cost a stat, taken only when NeedsDetails.
class TSelection {
public:
    // Plan outlives the selection.
    TSelection(const TRunPlan& Plan, const std::string& Mask) : FPlan(&Plan), FMask(Mask) {}

    bool NameWanted(std::string_view Name) const { return FMask.Matches(Name) && !FPlan->Excluded(Name); }
    bool NeedsDetails() const noexcept { return FPlan->RulesNeedDetails(); }
    // Rec holds the entry's details when NeedsDetails, else only its name.
    bool EntryWanted(const TSearchRec& Rec) const;

private:
    bool MatchesDateRange(TDateTime Time) const;
    bool MatchesBounds(const TSearchRec& Rec) const;

    const TRunPlan* FPlan;
    TWildcard FMask;
};
