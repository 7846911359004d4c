#include "Selection.h"

#include "DirSearch.h"
#include "Purgell.h"

TSelection::TSelection(const TPurgell& Job, const std::string& Mask)
    : FMask(Mask),
      FUseFromDate(Job.GetUseFromDate()),
      FUseToDate(Job.GetUseToDate()),
      FFromDate(Job.GetFromDate()),
      FFromTime(Job.GetFromTime()),
      FToDate(Job.GetToDate()),
      FToTime(Job.GetToTime()) {}

bool TSelection::EntryWanted(const TSearchRec& Rec) const {
    return MatchesDateRange(Rec.Time);
}

// Both bounds are inclusive; the time of day counts only when the dates are equal.
bool TSelection::MatchesDateRange(TDateTime Time) const {
    const TDateTime fileDate = TPurgell::DatePart(Time);
    const TDateTime fileTime = Time - fileDate;
    if (FUseFromDate) {
        if (FFromDate > fileDate) return false;
        if (FFromDate == fileDate && FFromTime > fileTime) return false;
    }
    if (!FUseToDate) return true;
    if (FToDate < fileDate) return false;
    if (FToDate != fileDate) return true;
    return FToTime >= fileTime;
}
