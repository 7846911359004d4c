#include "Selection.h"

#include "DirSearch.h"

TSelection TSelection::SetOf(const TRunPlan& Plan) {
    TSelection set(Plan, Plan.Masks.empty() ? std::string() : Plan.Masks.front());
    for (size_t k = 1; k < Plan.Masks.size(); ++k) set.FOtherMasks.emplace_back(Plan.Masks[k]);
    set.FSet = true;
    return set;
}

bool TSelection::AnyOtherMatches(std::string_view Name) const {
    for (const TWildcard& mask : FOtherMasks)
        if (mask.Matches(Name)) return true;
    return false;
}

bool TSelection::EntryWanted(const TSearchRec& Rec) const {
    if (FSet) return true;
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
    const int64_t time = BasisTime(Rec, FPlan->AgeBy);
    return time >= FPlan->WrittenSince && time <= FPlan->WrittenUntil && Rec.Size >= FPlan->MinSize &&
           Rec.Size <= FPlan->MaxSize;
}
