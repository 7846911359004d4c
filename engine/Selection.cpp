#include "Selection.h"

#include "DirSearch.h"

bool TSelection::EntryWanted(const TSearchRec& Rec) const {
    if ((FPlan->UseFromDate || FPlan->UseToDate) && !MatchesDateRange(Rec.Time)) return false;
    return !FPlan->UseBounds || MatchesBounds(Rec);
}

// Both bounds are inclusive, compared in whole seconds: a bound read back from a job file is then
// the same bound as the one typed, whatever the last bit of its fraction.
bool TSelection::MatchesDateRange(TDateTime Time) const {
    const int64_t second = WholeSeconds(Time);
    if (FPlan->UseFromDate && second < FPlan->FromSecond) return false;
    return !FPlan->UseToDate || second <= FPlan->ToSecond;
}

bool TSelection::MatchesBounds(const TSearchRec& Rec) const {
    return Rec.UnixTime >= FPlan->WrittenSince && Rec.UnixTime <= FPlan->WrittenUntil && Rec.Size >= FPlan->MinSize &&
           Rec.Size <= FPlan->MaxSize;
}
