// The run plan: every option of a job as one run reads it, decided once from the job and the run's
// start. The walk, the selection, the action and the readers take their parts from it; none of
// them sees the job or the engine's front.
#pragma once

#include "Job.h"
#include "Retention.h"
#include "Wildcard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What a run does with each selected entry.
enum class TActionKind {
    List,    // a preview: lines only, nothing changed
    Delete,  // each entry is deleted
    Trash,   // each entry moves to the trash of its file system
};

struct TRunPlan {
    // Start: the run's start in seconds since the epoch, from which the ages count back.
    TRunPlan(const TJob& Job, int64_t Start);
    TRunPlan(const TRunPlan&) = delete;  // selections hold on to the plan they were made from
    TRunPlan& operator=(const TRunPlan&) = delete;

    // What is walked.
    std::vector<std::string> Directories;  // each walked once per mask, in this order
    std::vector<std::string> Masks;        // one selection each, walked in this order

    // The walk.
    bool Recursive = false;                  // subfolders are walked too
    bool ShowHidden = false;                 // dot names are listed and entered too
    std::vector<TWildcard> SkipFolderMasks;  // a subfolder whose name matches one is not entered
    // A folder this run emptied is removed; never in preview, nor with the trash (a restore would
    // make it again with another mode).
    bool RemoveEmptiedFolders = false;

    // The action and its lines.
    TActionKind Action = TActionKind::Delete;  // a preview lists, whatever the trash switch says
    bool PreviewOfTrash = false;               // a preview of a trash run walks what that run walks
    bool LongLines = false;                    // lines carry the date, time and size
    bool CountSpace = false;                   // a preview examines each listed file for its disk usage
    bool FullDetails = false;                  // an examined entry's details are its own stat, whole
    bool DeleteReadOnly = false;               // read-only files are deleted (or trashed) too

    // The entry rules, the same for every mask; each bound is inclusive.
    std::vector<TWildcard> ExcludeMasks;  // a name matching one is never touched
    bool UseFromDate = false;             // last written at or after FromSecond
    bool UseToDate = false;               // last written at or before ToSecond
    int64_t FromSecond = 0;               // in whole seconds (WholeSeconds), local time
    int64_t ToSecond = 0;
    bool UseBounds = false;               // any age or size bound below is in use
    int64_t WrittenSince = INT64_MIN;     // seconds since the epoch by AgeBy; the widest value when off
    int64_t WrittenUntil = INT64_MAX;
    int64_t MinSize = 0;                  // bytes
    int64_t MaxSize = INT64_MAX;
    // The retention rules (Retention.h), as the job has them.
    TAgeBasis AgeBy = TAgeBasis::Mtime;  // the time the ages above and the ranks go by
    int64_t KeepNewest = 0;              // 0 off
    int64_t MaxTotal = -1;               // bytes; -1 off
    int64_t MinFree = -1;                // bytes; -1 off
    int64_t MinFreePercent = -1;         // percent of the file system's size; -1 off
    // The owner filters, looked up once (the plan throws Exception for a name the system does not
    // know): the owner one of Users (when any), the group one of Groups (when any), the owner none
    // of ExcludedUsers. They read the stat a selected entry already costs.
    std::vector<uid_t> Users;
    std::vector<gid_t> Groups;
    std::vector<uid_t> ExcludedUsers;
    // The limits (JobFilters.h): -1 off.
    int64_t MaxCount = -1;
    int64_t MaxBytes = -1;
    int64_t MaxRate = -1;
    // Folders never entered, by their paths as the job gives them (FindSkippedFolders finds them).
    std::vector<std::string> SkipPaths;

    // A dot name, unless ShowHidden: never listed nor entered. The only place that says so.
    bool Hidden(std::string_view Name) const noexcept { return !ShowHidden && !Name.empty() && Name[0] == '.'; }
    // Whether a subfolder of this name is entered: not hidden, not skipped (no system call). The
    // walk then checks, once it is open, that it lies on the same mount and is no trash folder.
    bool EntersFolderNamed(std::string_view Name) const;
    bool Excluded(std::string_view Name) const;
    // Whether the entry rules need an entry's details (a stat) beyond its name.
    bool RulesNeedDetails() const noexcept { return UseFromDate || UseToDate || UseBounds || OwnersInUse(); }
    bool OwnersInUse() const noexcept { return !Users.empty() || !Groups.empty() || !ExcludedUsers.empty(); }
    // Whether a file of this owner and group passes the owner filters.
    bool OwnerWanted(uid_t Uid, gid_t Gid) const noexcept;
    bool LimitsInUse() const noexcept { return MaxCount >= 0 || MaxBytes >= 0 || MaxRate >= 0; }
    bool MinFreeInUse() const noexcept { return MinFree >= 0 || MinFreePercent >= 0; }
    // The rules that need a first walk over the whole set of a listed directory.
    bool TotalsInUse() const noexcept { return MaxTotal >= 0 || MinFreeInUse(); }
    bool RetentionInUse() const noexcept { return KeepNewest > 0 || TotalsInUse(); }
};
