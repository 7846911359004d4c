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
      FFromDate(Job.GetFromDate()),
      FFromTime(Job.GetFromTime()),
      FToDate(Job.GetToDate()),
      FToTime(Job.GetToTime()),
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

bool TSelection::MatchesBounds(const TSearchRec& Rec) const {
    return Rec.UnixTime >= FWrittenSince && Rec.UnixTime <= FWrittenUntil && Rec.Size >= FMinSize &&
           Rec.Size <= FMaxSize;
}
