// TPurgell: one deletion job (directories, masks, switches, date range), its run and its job file.
//
// The walk's policies:
// - Order: for each listed directory, for each mask, the directory's own files, then each
//   subdirectory's whole subtree (depth first, pre-order), in the order the file system lists them.
// - Several masks: each folder is read from the file system once per listed directory, by the first
//   mask's walk, which keeps the names the later masks match (at most 32 MiB, else they read the
//   folders again); a later mask opens only the folders where it has a name to act on, and those
//   on the way, each through its parent's handle and checked to be the folder that was listed,
//   and stats or deletes each name there, so what an earlier mask deleted is not found again. A
//   preview of short lines takes the later masks' names from the listing without opening a folder.
// - Links: a listed directory may be a link and is followed; below it no link is ever followed. A
//   listed directory's path is resolved component by component through handles, and one whose
//   path has a step from an unprivileged user's component to another's link or folder is not
//   walked (SetOnUnsafeDirectory). A link whose name matches is deleted as a link; a link to a
//   directory is not entered.
// - File systems: recursion never enters a mount point below the listed directory (another file
//   system, or a bind mount).
// - Entries: hidden (dot) names are never listed nor entered unless SetShowHidden; system entries
//   (devices, pipes, sockets) never are; a mask containing "/" matches nothing.
// - Filters (all off by default): a name matching an exclude mask is never touched; a subfolder
//   matching a skip-folder mask is not entered; ages count back from one clock reading taken when
//   the run starts; every condition must hold.
// - Emptied folders (SetRemoveEmptiedFolders, never in preview): a folder below a listed folder
//   that this run emptied is removed after its subtree, bottom-up, with a line of its own (its
//   path and "/"); a folder that was already empty, a listed folder (also one listed below another),
//   one that another folder replaced since the walk left it, and every folder of a trash run, are
//   kept.
// - The trash (SetTrash, never in preview): instead of being deleted, each file moves to the trash
//   of its own file system by the freedesktop.org Trash specification, with the same line; a file
//   that cannot be trashed is refused, never deleted instead. No trash folder is walked.
// - Refusals: a file the file system refuses to delete, or a read-only file (unless
//   SetDeleteReadOnly), gives a "NOT DELETED: " line (RunReport.cpp makes every line) and the
//   run goes on; so does a matched entry that cannot be examined
//   (other than vanished), and its directory is reported. A directory that cannot be read gives
//   no line (it is reported through SetOnUnreadableDirectory); a file that vanished since the
//   listing gives none. A folder moved away while the walk is below it is left, reported through
//   SetOnMovedDirectory, and the walk goes on above it.
// - What ends a run: an error raised by the caller's output list, or RequestStop: the run then
//   ends after the entry in hand (checked before each entry and each folder), so every file it
//   deleted has its line.
// - Handles: every directory is opened relative to its parent's handle without following links and
//   every delete is relative to the directory's handle, so a directory swapped for a link during a
//   run cannot lead the walk outside the tree. Depth is unlimited; open handles stay bounded, by
//   fewer under a low limit of open files (a low limit costs speed, never a subtree).
#pragma once

#include "DateTime.h"
#include "Job.h"
#include "JobFile.h"  // TUnreadableBound
#include "JobFilters.h"
#include "RunResult.h"
#include "Strings.h"
#include "TrashUndo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TSearchRec;
class TListedFiles;  // what a preview listed (ListedFiles.h)
struct TListedCounts;
class TTrashRecordWriter;  // the record of a trash run (TrashRecord.h)
struct TRunPlan;

// A front over one job value (Job.h), the run's callbacks and what the last run and job-file
// operation left to report.
class TPurgell {
public:
    TPurgell();                                   // Create
    TPurgell(const TPurgell&) = delete;
    TPurgell& operator=(const TPurgell&) = delete;

    void Reset();
    int  AddDirectory(const std::string& Dir);
    int  AddMask(const std::string& Mask);
    int  ClearDirectories();
    int  ClearMasks();
    void GetDirectories(TStrings& Target) const;
    void GetMasks(TStrings& Target) const;
    void SetRecursive(bool Value);      bool GetRecursive() const;
    void SetPreview(bool Value);        bool GetPreview() const;
    int  SetFileName(const std::string& Name);
    void SetAdvanced(bool Value);       bool GetAdvanced() const;
    void SetUseFromDate(bool Value);    bool GetUseFromDate() const;
    void SetUseToDate(bool Value);      bool GetUseToDate() const;
    void SetFromDate(TDateTime Value);  TDateTime GetFromDate() const;
    void SetFromTime(TDateTime Value);  TDateTime GetFromTime() const;
    void SetToDate(TDateTime Value);    TDateTime GetToDate() const;
    void SetToTime(TDateTime Value);    TDateTime GetToTime() const;
    static TDateTime DatePart(TDateTime X);
    static TDateTime TimePart(TDateTime X);
    void Run(TStrings& Output);
    int  SaveJob();
    int  LoadJob();
    void LoadAdvancedOptions(const TStrings& Lines);
    static TDateTime ParseDateTime(const std::string& S);

    // Why the last LoadJob returned 1, in the user's words; empty after a load that succeeded.
    const std::string& LoadFailureReason() const noexcept { return FLoadFailureReason; }
    // Why the last SaveJob did not return 0, in the user's words: the item the file cannot hold or
    // that would load back differently, or the system's error; empty after a save that succeeded.
    const std::string& SaveFailureReason() const noexcept { return FSaveFailureReason; }
    // The in-use bounds whose text did not read when the job file was last read (they loaded as 0,
    // that is 30 December 1899 or midnight), in file key order; empty when every bound read.
    const std::vector<TUnreadableBound>& UnreadableBounds() const noexcept { return FUnreadableBounds; }
    // Called once for every directory the run enters, so that a front end can show progress.
    void SetOnProgress(std::function<void()> Handler) { FOnProgress = std::move(Handler); }
    // Called for every directory the run cannot open or read, with its path as a line would show
    // it and the system's error number; the run goes on without it. A folder that vanished or was
    // replaced by a link since it was listed is not reported.
    void SetOnUnreadableDirectory(std::function<void(const std::string& Path, int Error)> Handler) {
        FOnUnreadableDirectory = std::move(Handler);
    }
    // Asks the run in progress (or the next one, when none is) to end after the entry in hand.
    // Safe to call from a signal handler or from another thread: it only sets a lock-free flag.
    void RequestStop() noexcept { FStopRequested.store(true, std::memory_order_relaxed); }
    // True when the last run ended on a stop request rather than at the end of the job.
    bool Stopped() const noexcept { return FRunResult.Stopped; }
    // What the last run did (RunResult.h), counted as it goes: during a run, what it did so far.
    const TRunResult& GetRunResult() const noexcept { return FRunResult; }
    // Called for each outcome of a run (an entry listed, deleted, trashed or refused, an emptied
    // folder removed or refused) as it is counted, before its line.
    void SetOnOutcome(std::function<void(const TEntryOutcome&)> Handler) { FOnOutcome = std::move(Handler); }
    // Whether OnOutcome also sees each file a retention rule kept (TOutcome::Kept, with the rule);
    // off by default, when a kept file costs nothing.
    void SetReportKept(bool Value) noexcept { FReportKept = Value; }
    // Called for every folder that was moved away or removed while the run was below it, with its
    // path as a line would show it: the rest of its subtree is not walked, the run goes on with
    // the folders above and beside it.
    void SetOnMovedDirectory(std::function<void(const std::string& Path)> Handler) {
        FOnMovedDirectory = std::move(Handler);
    }

    // Called for every listed folder that is not walked because a step of its path could be
    // redirected by another user (a component of an unprivileged user's leading to a link or folder
    // of someone else's, see PathChase.h), with the reason in the user's words.
    void SetOnUnsafeDirectory(std::function<void(const std::string& Path, const std::string& Reason)> Handler) {
        FOnUnsafeDirectory = std::move(Handler);
    }

    // Purgell's own filters and switches (see JobFilters.h), independent of the advanced switch.
    // An age or size below 0 switches that bound off; the getters then return -1.
    void SetOlderThan(int64_t Seconds);       int64_t GetOlderThan() const noexcept;
    void SetNewerThan(int64_t Seconds);       int64_t GetNewerThan() const noexcept;
    void SetLargerThan(int64_t Bytes);        int64_t GetLargerThan() const noexcept;
    void SetSmallerThan(int64_t Bytes);       int64_t GetSmallerThan() const noexcept;
    int  AddExcludeMask(const std::string& Mask);
    int  ClearExcludeMasks();                 // 1 when there was none
    void GetExcludeMasks(TStrings& Target) const;
    int  AddSkipFolderMask(const std::string& Mask);
    int  ClearSkipFolderMasks();              // 1 when there was none
    void GetSkipFolderMasks(TStrings& Target) const;
    void SetShowHidden(bool Value);           bool GetShowHidden() const noexcept;
    void SetRemoveEmptiedFolders(bool Value); bool GetRemoveEmptiedFolders() const noexcept;
    // Read-only files (owner write bit clear) are deleted, or trashed, too (off: they are refused).
    void SetDeleteReadOnly(bool Value);       bool GetDeleteReadOnly() const noexcept;
    const TJobFilters& GetFilters() const noexcept { return FJob.Filters; }
    // The retention rules (Retention.h), all off by default: the newest N files of each folder's
    // set kept (N >= 1; 0 off), the set under each listed directory kept under a total of disk
    // usage, its file system kept with bytes or a percentage (0 to 100) of its size available
    // (setting one clears the other); a value below 0 switches a rule off. The age basis is the
    // time that the ages and the ranks go by; the date range always compares the last write.
    void SetKeepNewest(int64_t Count);        int64_t GetKeepNewest() const noexcept;
    void SetMaxTotal(int64_t Bytes);          int64_t GetMaxTotal() const noexcept;
    void SetMinFree(int64_t Bytes);           int64_t GetMinFree() const noexcept;
    void SetMinFreePercent(int64_t Percent);  int64_t GetMinFreePercent() const noexcept;
    void SetAgeBy(TAgeBasis Basis);           TAgeBasis GetAgeBy() const noexcept;
    // Called for every file a retention rule decided to act on that is no longer the file decided
    // on when the run reaches it (another inode, size or time), with its path as a line would
    // show it: it is kept.
    void SetOnChangedSinceDecision(std::function<void(const std::string& Path)> Handler) {
        FOnChangedSinceDecision = std::move(Handler);
    }

    // Moving to the trash instead of deleting (off by default; a preview still only lists).
    void SetTrash(bool Value);                bool GetTrash() const noexcept;
    // Called once for each listed directory whose files cannot go to a trash, with the reason in
    // the user's words: its file system has no usable trash (each of its files is then refused),
    // or it lies in a trash folder (it is then not walked).
    void SetOnTrashUnusable(std::function<void(const std::string& Dir, const std::string& Reason)> Handler) {
        FOnTrashUnusable = std::move(Handler);
    }
    // Called for a file the trash refused for a reason of its own (such as a path too long for any
    // trash tool to restore, or an entry swapped in while it was being moved), after its
    // "NOT DELETED: " line, with its path and the reason in the user's words.
    void SetOnTrashRefused(std::function<void(const std::string& Path, const std::string& Reason)> Handler) {
        FOnTrashRefused = std::move(Handler);
    }
    // The trash folders the last run moved files to, each once, in the order first used.
    void GetTrashLocations(TStrings& Target) const;
    // Undo of the trash runs (TrashRecord.h, TrashUndo.h). A run that moves files to the trash
    // keeps a record of its entries in the user's state folder, as it goes. UndoLastTrashRun puts
    // back the files of the most recent trash run not yet undone (of this job's file only, when
    // OfThisJob), one line per file ("NOT RESTORED: " and the path for one that cannot be, its
    // reason to SetOnNotRestored); with GetPreview() it only lists.
    TUndoOutcome UndoLastTrashRun(TStrings& Output, bool OfThisJob);
    void SetOnNotRestored(TNotRestoredHandler Handler) { FOnNotRestored = std::move(Handler); }
    // True when a trash run not yet undone has something left in the trash.
    static bool CanUndoTrashRun();
    // Removes for good the entries Purgell's runs put in the trash OlderThan seconds or longer
    // ago, as their records name them; never an entry another program made. Each that cannot be
    // removed goes to OnNotPurged with its original path and the reason.
    static TPurgeOutcome PurgeTrash(int64_t OlderThan, const TNotRestoredHandler& OnNotPurged = {});
    // The job's purge (PurgeTrashAfter in the job file; below 0 off, the getter then -1): at the
    // end of each Run or RunListed that is no preview and was not stopped, PurgeTrash with this
    // span of the entries this job's runs made only (the same job file; for a job of options, the
    // same folders and masks), its entries that cannot be removed to SetOnNotPurged. GetTrashPurge: what the last
    // run's purge did; empty when it had none.
    void SetPurgeTrashAfter(int64_t Seconds);  int64_t GetPurgeTrashAfter() const noexcept;
    void SetOnNotPurged(TNotRestoredHandler Handler) { FOnNotPurged = std::move(Handler); }
    const std::optional<TPurgeOutcome>& GetTrashPurge() const noexcept { return FTrashPurge; }
    void SetFilters(const TJobFilters& Value);

    // Takes the directory or the mask at Index (as GetDirectories and GetMasks list them) out of the
    // job: 0 when done, 1 when there is no such line.
    int  RemoveDirectory(int Index);
    int  RemoveMask(int Index);

    // Acting on what a preview listed (off by default). With SetKeepListed on, each preview keeps
    // the files it lists (ListedFiles.h); RunListed then deletes, or moves to the trash with
    // SetTrash, exactly those files that are still the files listed, in the folders listed, with
    // the lines a run gives, and leaves every other one with a "NOT DELETED: " line saying why.
    // HasListed: the last run was such a preview and ran to its end. A run, RunListed, Reset or
    // ForgetListed forgets the list.
    void SetKeepListed(bool Value);           bool GetKeepListed() const noexcept { return FKeepListed; }
    bool HasListed() const noexcept;
    void ForgetListed();
    void RunListed(TStrings& Output);
    // What the last preview kept, while HasListed (for a plan to be written from it); else null.
    const TListedFiles* GetListed() const noexcept { return HasListed() ? FListed.get() : nullptr; }
    // Acting on a plan, one group of files at a time: NextGroup fills the list it is given (empty at
    // each call) with the next group and returns false once there is none. Each group is acted on
    // as RunListed acts on a preview's list, its left files noted "(changed since it was
    // planned)" and counted in Left; the run's own settings (the trash, the limits) are the job's.
    // A group's list lives only while it is acted on, so that memory does not grow with the plan.
    void RunPlanned(const std::function<bool(TListedFiles&)>& NextGroup, TStrings& Output, TListedCounts& Left);

    // The form of the result lines (Job.h). The caller's choice for one run, not part of the job file.
    using TLineForm = ::TLineForm;
    void SetLineForm(TLineForm Value) noexcept { FJob.LineForm = Value; }
    TLineForm GetLineForm() const noexcept { return FJob.LineForm; }
    bool LongLines() const noexcept { return FJob.LongLines(); }
    // Whether a preview takes each listed file's disk usage, for the space the run would free
    // (TRunResult::Freed); off by default, as it costs a stat per listed file. A delete always does.
    void SetCountSpace(bool Value) noexcept { FJob.CountSpace = Value; }
    bool GetCountSpace() const noexcept { return FJob.CountSpace; }
    // Whether each examined outcome's entry holds its own stat whole (owner, group, every time),
    // for a report by owner; off by default (a preview with retention rules then lends the
    // decision's details for a line, which saves a stat per file).
    void SetFullDetails(bool Value) noexcept { FJob.FullDetails = Value; }
    bool GetFullDetails() const noexcept { return FJob.FullDetails; }

    // The whole job as a value: what a run reads and the job file holds.
    const TJob& GetJob() const noexcept { return FJob; }

private:
    TJob FJob;
    std::string FFileName;

    std::string FLoadFailureReason;
    std::string FSaveFailureReason;
    std::vector<TUnreadableBound> FUnreadableBounds;
    std::function<void()> FOnProgress;
    std::function<void(const std::string&, int)> FOnUnreadableDirectory;
    std::atomic<bool> FStopRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "RequestStop must be async-signal-safe");
    TRunResult FRunResult;
    std::function<void(const TEntryOutcome&)> FOnOutcome;
    bool FReportKept = false;
    std::function<void(const std::string&)> FOnMovedDirectory;
    std::function<void(const std::string&, const std::string&)> FOnUnsafeDirectory;
    std::function<void(const std::string&)> FOnChangedSinceDecision;
    std::function<void(const std::string&, const std::string&)> FOnTrashUnusable;
    std::function<void(const std::string&, const std::string&)> FOnTrashRefused;
    bool FKeepListed = false;
    std::shared_ptr<TListedFiles> FListed;  // what the last preview listed, with SetKeepListed
    TNotRestoredHandler FOnNotRestored;
    TNotRestoredHandler FOnNotPurged;
    std::optional<TPurgeOutcome> FTrashPurge;

    // The record a run of Plan writes: nullptr unless it moves files to the trash (PurgellUndo.cpp).
    std::unique_ptr<TTrashRecordWriter> NewTrashRecord(const TRunPlan& Plan) const;
    // Run and RunListed without the job's purge (Purgell.cpp, PurgellListed.cpp), and the purge
    // that follows them (PurgellUndo.cpp).
    void RunWalks(TStrings& Output);
    void RunListedFiles(TStrings& Output);
    // Acts on each list Next fills, as RunListedFiles acts on the kept one.
    void ActOnLists(const std::function<bool(TListedFiles&)>& Next, TStrings& Output, const char* Since,
                    TListedCounts* Left);
    void PurgeTrashAfterRun(bool Preview);
    // The job file a run's record names: its real path, so that an undo of a job file finds it
    // however the file is named; empty for a job that came from no file.
    std::string RecordedJobFile() const;
    // The job a run's record names (TrashRecord.h): that file, or the folders and masks of a job
    // of options.
    TTrashJob RecordedJob() const;

    // The list a preview keeps: nullptr unless this run is a preview with SetKeepListed on.
    TListedFiles* KeepListed();

    static std::string FormatEntry(const TSearchRec& SR, bool ShowDate, bool ShowSize);
};
