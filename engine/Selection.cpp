/*
 * Decides which walked entries one mask, or the job's whole set, selects, and which folders a walk
 * must not enter. A selection tests the name first, then, for a stat'd entry, the plan's date
 * range, owners and age and size bounds; the set skips those bounds. Skip paths become device and
 * inode identities once per listed directory, sorted so the walk can binary-search them.
 */
#include "Selection.h"

#include "DirSearch.h"

#include <algorithm>

namespace {

// SkippedFolders sorts by this order and IsSkippedFolder searches by it, so both must use this
// same comparison.
bool ByIdentity(const TFolderIdentity& A, const TFolderIdentity& B) noexcept {
    return A.Device != B.Device ? A.Device < B.Device : A.Inode < B.Inode;
}

}  // namespace

TSelection TSelection::SetOf(const TRunPlan& Plan) {
    // A plan without masks gives an empty mask; the first mask goes in FMask and the others in
    // FOtherMasks, which NameWanted tries in turn.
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
    // The set wants every entry whose name passed; its details serve only the retention ranks.
    if (FSet) return true;
    if ((FPlan->UseFromDate || FPlan->UseToDate) && !MatchesDateRange(Rec.Time)) return false;
    if (FPlan->OwnersInUse() && !FPlan->OwnerWanted(Rec.Uid, Rec.Gid)) return false;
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

std::vector<std::string> SkipPathBelow(const std::string& RootPath, const std::string& Path) {
    std::string_view rest = Path;
    if (!Path.empty() && Path[0] == '/') {
        // The prefix gets exactly one slash: RootPath "/data" or "/data/" gives "/data/", so
        // "/data/x/y" leaves "x/y" and the steps {"x", "y"}, while "/data" itself fails the
        // compare.
        const std::string prefix = RootPath.empty() || RootPath.back() != '/' ? RootPath + "/" : RootPath;
        if (Path.compare(0, prefix.size(), prefix) != 0) return {};
        rest.remove_prefix(prefix.size());
    }
    std::vector<std::string> steps;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Doubled slashes and "." steps are dropped; one ".." drops the whole path.
        if (step.empty() || step == ".") continue;
        if (step == "..") return {};
        steps.emplace_back(step);
    }
    return steps;
}

std::vector<TFolderIdentity> SkippedFolders(const TFileHandle& Root, const std::string& RootPath,
                                            const std::vector<std::string>& SkipPaths) {
    std::vector<TFolderIdentity> skipped;
    for (const std::string& path : SkipPaths) {
        const std::vector<std::string> steps = SkipPathBelow(RootPath, path);
        if (steps.empty()) continue;
        TFileHandle dir = OpenSubdirectory(Root, steps.front().c_str());
        // A step that fails to open leaves dir empty, so the path is passed over.
        for (size_t k = 1; dir && k < steps.size(); ++k) dir = OpenSubdirectory(dir, steps[k].c_str());
        TFolderIdentity identity;
        if (dir && IdentifyHandle(dir, identity.Device, identity.Inode)) skipped.push_back(identity);
    }
    std::sort(skipped.begin(), skipped.end(), ByIdentity);
    return skipped;
}

bool IsSkippedFolder(const std::vector<TFolderIdentity>& Skipped, dev_t Device, ino_t Inode) noexcept {
    return std::binary_search(Skipped.begin(), Skipped.end(), TFolderIdentity{Device, Inode}, ByIdentity);
}
