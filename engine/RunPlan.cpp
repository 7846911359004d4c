/*
 * Turns a job into the plan for one run. Mask lists become wildcards, owner names become ids, date
 * bounds become whole seconds, and the age and size filters become bounds measured from Start. The
 * plan's predicates then test names and owners against these values during the walk.
 */
#include "RunPlan.h"

#include "Exceptions.h"
#include "Owners.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<TWildcard> Wildcards(const std::vector<std::string>& Masks) {
    std::vector<TWildcard> wildcards;
    wildcards.reserve(Masks.size());
    for (const std::string& mask : Masks) wildcards.emplace_back(mask);
    return wildcards;
}

// False for an empty list, so no masks means nothing matches.
bool AnyMatches(const std::vector<TWildcard>& Masks, std::string_view Name) {
    for (const TWildcard& mask : Masks)
        if (mask.Matches(Name)) return true;
    return false;
}

// A bound's date (whole days) and time of day (the fraction) in whole seconds.
int64_t BoundSecond(TDateTime Date, TDateTime Time) {
    // The date's fraction and the time's whole days are dropped: Date 10.3 with Time 2.5 give day
    // 10 at half a day.
    return WholeSeconds(std::trunc(Date), Time - std::trunc(Time));
}

// Keeps the names' order and throws on the first unknown name, so a job naming a missing user
// fails to plan.
std::vector<uid_t> UserIds(const std::vector<std::string>& Names) {
    std::vector<uid_t> ids;
    for (const std::string& name : Names) {
        uid_t uid = 0;
        if (!FindUserId(name, uid)) throw Exception(OwnerNotFound("user", name));
        ids.push_back(uid);
    }
    return ids;
}

std::vector<gid_t> GroupIds(const std::vector<std::string>& Names) {
    std::vector<gid_t> ids;
    for (const std::string& name : Names) {
        gid_t gid = 0;
        if (!FindGroupId(name, gid)) throw Exception(OwnerNotFound("group", name));
        ids.push_back(gid);
    }
    return ids;
}

template <class TId>
bool Holds(const std::vector<TId>& Ids, TId Id) noexcept {
    return std::find(Ids.begin(), Ids.end(), Id) != Ids.end();
}

// A preview always lists, whether or not Trash is set.
TActionKind ActionOf(const TJob& Job) {
    if (Job.Preview) return TActionKind::List;
    return Job.Trash ? TActionKind::Trash : TActionKind::Delete;
}

}  // namespace

// Can throw through UserIds and GroupIds. RemoveEmptiedFolders holds only for a real delete, never
// for a preview or a trash.
TRunPlan::TRunPlan(const TJob& Job, int64_t Start)
    : Directories(Job.Directories.Lines()),
      Masks(Job.Masks.Lines()),
      Recursive(Job.Recursive),
      ShowHidden(Job.Filters.ShowHidden),
      SkipFolderMasks(Wildcards(Job.Filters.SkipFolderMasks)),
      RemoveEmptiedFolders(Job.Filters.RemoveEmptiedFolders && !Job.Preview && !Job.Trash),
      Action(ActionOf(Job)),
      PreviewOfTrash(Job.Preview && Job.Trash),
      LongLines(Job.LongLines()),
      CountSpace(Job.CountSpace),
      FullDetails(Job.FullDetails),
      DeleteReadOnly(Job.Filters.DeleteReadOnly),
      ExcludeMasks(Wildcards(Job.Filters.ExcludeMasks)),
      UseFromDate(Job.FromDateInUse()),
      UseToDate(Job.ToDateInUse()),
      FromSecond(BoundSecond(Job.FromDate, Job.FromTime)),
      ToSecond(BoundSecond(Job.ToDate, Job.ToTime)),
      UseBounds(Job.Filters.AgesInUse() || Job.Filters.SizesInUse()),
      AgeBy(Job.Filters.AgeBy),
      KeepNewest(Job.Filters.KeepNewest),
      MaxTotal(Job.Filters.MaxTotal),
      MinFree(Job.Filters.MinFree),
      MinFreePercent(Job.Filters.MinFreePercent),
      Users(UserIds(Job.Filters.Users)),
      Groups(GroupIds(Job.Filters.Groups)),
      ExcludedUsers(UserIds(Job.Filters.ExcludeUsers)),
      MaxCount(Job.Filters.MaxCount),
      MaxBytes(Job.Filters.MaxBytes),
      MaxRate(Job.Filters.MaxRate),
      SkipPaths(Job.Filters.SkipPaths) {
    const TJobFilters& filters = Job.Filters;
    // A negative filter is unused and leaves its bound at its default. Start 10000 with OlderThan
    // 3600 gives WrittenUntil 6400.
    if (filters.OlderThan >= 0) WrittenUntil = Start - filters.OlderThan;
    if (filters.NewerThan >= 0) WrittenSince = Start - filters.NewerThan;
    if (filters.LargerThan >= 0) MinSize = filters.LargerThan;
    if (filters.SmallerThan >= 0) MaxSize = filters.SmallerThan;
}

// A folder is entered only when it is not hidden and matches no skip mask.
bool TRunPlan::EntersFolderNamed(std::string_view Name) const {
    return !Hidden(Name) && !AnyMatches(SkipFolderMasks, Name);
}

bool TRunPlan::Excluded(std::string_view Name) const { return AnyMatches(ExcludeMasks, Name); }

bool TRunPlan::OwnerWanted(uid_t Uid, gid_t Gid) const noexcept {
    // An empty Users or Groups list admits any id. An excluded user is refused even when Users
    // lists it.
    if (!Users.empty() && !Holds(Users, Uid)) return false;
    if (!Groups.empty() && !Holds(Groups, Gid)) return false;
    return !Holds(ExcludedUsers, Uid);
}
