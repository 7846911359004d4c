// Which entries of a run's walk one mask selects: its mask, then the run plan's entry rules
// (exclusions, the date range, owners, ages and sizes).
#pragma once

#include "FolderPath.h"  // TFolderIdentity
#include "RunPlan.h"
#include "Retention.h"
#include "Wildcard.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

struct TSearchRec;
class TFileHandle;

// The path below the listed directory RootPath that the skip path Path names: the rest of an
// absolute path that starts with RootPath and "/", a relative path as it is; empty when it names
// nothing below RootPath (another folder's path, a ".." on the way, the listed directory itself).
std::vector<std::string> SkipPathBelow(const std::string& RootPath, const std::string& Path);
// The identities of the folders that SkipPaths name below the listed directory Root, whose path is
// RootPath, reached from Root one folder at a time without following links (a link on the way
// names no folder); a path that names no folder there is passed over.
std::vector<TFolderIdentity> SkippedFolders(const TFileHandle& Root, const std::string& RootPath,
                                            const std::vector<std::string>& SkipPaths);
// Whether Skipped (as SkippedFolders gives them) holds the folder Device, Inode.
bool IsSkippedFolder(const std::vector<TFolderIdentity>& Skipped, dev_t Device, ino_t Inode) noexcept;

// The walk asks NameWanted for each name it reads (no system call), then, for a wanted name,
// EntryWanted with the entry's details; those details cost a stat, taken only when NeedsDetails.
class TSelection {
public:
    // Plan outlives the selection.
    TSelection(const TRunPlan& Plan, const std::string& Mask) : FPlan(&Plan), FMask(Mask) {}
    // The job's set: the files any of its masks selects, exclusions, hidden names and system
    // entries as for a mask, but no date, age or size bound (the retention rules rank the set).
    static TSelection SetOf(const TRunPlan& Plan);

    bool NameWanted(std::string_view Name) const {
        return (FMask.Matches(Name) || (!FOtherMasks.empty() && AnyOtherMatches(Name))) && !FPlan->Excluded(Name);
    }
    bool NeedsDetails() const noexcept { return FSet || FPlan->RulesNeedDetails(); }
    // Rec holds the entry's details when NeedsDetails, else only its name.
    bool EntryWanted(const TSearchRec& Rec) const;

private:
    bool MatchesDateRange(TDateTime Time) const;
    bool MatchesBounds(const TSearchRec& Rec) const;
    bool AnyOtherMatches(std::string_view Name) const;

    const TRunPlan* FPlan;
    TWildcard FMask;
    std::vector<TWildcard> FOtherMasks;  // the set's other masks (SetOf)
    bool FSet = false;                   // SetOf: details for the ranks, no bound
};
