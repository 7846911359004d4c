#include "Selection.h"

#include "DirSearch.h"
#include "Purgell.h"

namespace {

std::vector<TWildcard> Wildcards(const std::vector<std::string>& Masks) {
    std::vector<TWildcard> wildcards;
    for (const std::string& mask : Masks) wildcards.emplace_back(mask);
    return wildcards;
}

bool AnyMatches(const std::vector<TWildcard>& Masks, std::string_view Name) {
    for (const TWildcard& mask : Masks)
        if (mask.Matches(Name)) return true;
    return false;
}

}  // namespace

TSelection::TSelection(const TPurgell& Job, const std::string& Mask, int64_t Start)
    : FMask(Mask),
      FExcludeMasks(Wildcards(Job.GetFilters().ExcludeMasks)),
      FSkipFolderMasks(Wildcards(Job.GetFilters().SkipFolderMasks)),
      FShowHidden(Job.GetShowHidden()),
      FUseFromDate(Job.GetUseFromDate()),
      FUseToDate(Job.GetUseToDate()),
      FFromSecond(WholeSeconds(Job.GetFromDate(), Job.GetFromTime())),
      FToSecond(WholeSeconds(Job.GetToDate(), Job.GetToTime())),
      FUseBounds(Job.GetFilters().AgesInUse() || Job.GetFilters().SizesInUse()) {
    if (Job.GetOlderThan() >= 0) FWrittenUntil = Start - Job.GetOlderThan();
    if (Job.GetNewerThan() >= 0) FWrittenSince = Start - Job.GetNewerThan();
    if (Job.GetLargerThan() >= 0) FMinSize = Job.GetLargerThan();
    if (Job.GetSmallerThan() >= 0) FMaxSize = Job.GetSmallerThan();
}

bool TSelection::Excluded(std::string_view Name) const { return AnyMatches(FExcludeMasks, Name); }

bool TSelection::FolderWanted(std::string_view Name) const { return !AnyMatches(FSkipFolderMasks, Name); }

bool TSelection::EntryWanted(const TSearchRec& Rec) const {
    if ((FUseFromDate || FUseToDate) && !MatchesDateRange(Rec.Time)) return false;
    return !FUseBounds || MatchesBounds(Rec);
}

// Both bounds are inclusive, compared in whole seconds: a bound read back from a job file is then
// the same bound as the one typed, whatever the last bit of its fraction.
bool TSelection::MatchesDateRange(TDateTime Time) const {
    const int64_t second = WholeSeconds(Time);
    if (FUseFromDate && second < FFromSecond) return false;
    return !FUseToDate || second <= FToSecond;
}

bool TSelection::MatchesBounds(const TSearchRec& Rec) const {
    return Rec.UnixTime >= FWrittenSince && Rec.UnixTime <= FWrittenUntil && Rec.Size >= FMinSize &&
           Rec.Size <= FMaxSize;
}
