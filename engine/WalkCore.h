// What the first walk of a listed directory (Walk.cpp) and the later masks' walk over its listing
// (Listing.cpp) share: the caller's hooks and stop request, the bounded window of open folder
// handles and the open that gives one up when the process has none left, the one sequence for a
// selected entry, and the note of the folders a run emptied.
#pragma once

#include "Action.h"
#include "DirSearch.h"
#include "FolderPool.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class TSelection;

// The run's callbacks and its stop request, the same for every walk of a run.
struct TWalkHooks {
    std::function<void()> OnProgress;  // each directory entered
    std::function<void(const std::string& Path, int Error)> OnUnreadableDirectory;
    // A folder moved away (or replaced) during the run while the walk was below it.
    std::function<void(const std::string& Path)> OnMovedDirectory;
    const std::atomic<bool>* Stop = nullptr;  // once set, the walk ends after the entry in hand
    // A listed folder whose path has a step another user could redirect (PathChase.h): not walked.
    std::function<void(const std::string& Path, const std::string& Reason)> OnUnsafeDirectory;
    // The identities of every listed folder: never removed as an emptied folder of another one.
    std::set<std::pair<dev_t, ino_t>> ListedFolders;
    // How many of the deepest folders a walk keeps open, and whether the readers of the folders ahead
    // may keep as many again (HandleBudget.h), so that a low limit of open files costs reopening
    // folders, never a subtree.
    size_t HandleWindow = 48;
    bool ReadersAllowed = true;
};

// Reports a listed folder that could not be opened: Refusal (an unsafe step) when it holds one,
// else the system's Error.
void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal);

// True once the run was asked to stop; checked before each entry and each folder.
inline bool StopRequested(const TWalkHooks& Hooks) {
    return Hooks.Stop && Hooks.Stop->load(std::memory_order_relaxed);
}

// Opens the directory Name below Dir without following a link. When the process has no handle
// left, ReleaseHandle gives up one the walk keeps (it is reopened when needed; false when there is
// none to give up) and the open is tried again, so that a low limit of open files costs speed,
// never a subtree.
template <typename TRelease>
TFileHandle OpenSubdirectoryReleasing(const TFileHandle& Dir, const char* Name, TRelease&& ReleaseHandle) {
    for (;;) {
        TFileHandle handle = OpenSubdirectory(Dir, Name);
        if (handle || (errno != EMFILE && errno != ENFILE) || !ReleaseHandle()) return handle;
    }
}

// What the sequence came to for an entry handled away from the run's thread (ProcessAway), for the
// run's thread to report (ReportAway).
struct TEntryResult {
    enum class TKind : unsigned char {
        Passed,      // vanished, replaced, or not wanted by the selection: no line
        Acted,       // selected, and what the action's act came to (Acted)
        Selected,    // a ranking's look (ExamineAway): selected, to be handled once its folder is ranked
        Unexamined,  // could not be examined (Error): refused with nothing tried
    };
    TSearchRec Rec;  // the entry's details when examined, else its name only
    TKind Kind = TKind::Passed;
    TActOutcome Acted;
    int Error = 0;
};

// The one sequence for a name the selection's name test passed: a stat only when the selection or
// the action needs the entry's details, the selection's test of them, the action; an entry that
// cannot be examined is refused and its folder reported once.
class TEntrySequence {
public:
    TEntrySequence(const TSelection& Selection, TAction& Action, const TWalkHooks& Hooks);
    TEntrySequence(const TEntrySequence&) = delete;
    TEntrySequence& operator=(const TEntrySequence&) = delete;

    bool NeedsDetails() const noexcept { return FNeedDetails; }
    // Handles the entry Name of the folder Dir, whose path is DirPath. True when the action
    // removed it. FolderReported: whether that folder was reported for an entry out of reach.
    // Known: the entry's details as the action read them (TAction::FolderDetails), which then
    // stand for its own look.
    bool Process(const TFileHandle& Dir, const std::string& DirPath, const char* Name, bool& FolderReported,
                 const TSearchRec* Known = nullptr);
    // An entry of the folder DirPath that could not be examined (Error): a matched one (Name, or
    // null) is refused with nothing tried on it; the folder is reported once, since its other
    // entries are likely out of reach too.
    void RefuseUnexamined(const std::string& DirPath, const char* Name, int Error, bool& FolderReported);

    // Whether the entries may be handled away from the run's thread: each is examined (the stat is
    // what a worker saves the run's thread) and the action's act may run there (TAction::ActsAway:
    // a plain delete, a preview, the totals rules around either).
    bool ActsAway() const noexcept { return FNeedDetails && FAction.ActsAway(); }
    // A plain preview that examines each entry: what it lists of an entry rests on the entry's
    // details alone, so that details another walk found may stand for its own look.
    bool PreviewExamines() const noexcept { return FPreviewExamines; }
    // Process in two halves (only where ActsAway): ProcessAway examines, selects and acts on the
    // entry Name of Dir on any thread (TAction::ActAway), reporting nothing; ReportAway reports
    // what it came to on the run's thread, for the folder whose path is DirPath, as Process would.
    // True when removed.
    TEntryResult ProcessAway(const TFileHandle& Dir, const std::string& Name) const;
    // For a ranking on the workers (TAction::RanksAway): a look at the entry Name of Dir on any
    // thread, whatever the action needs, and the selection's test: Selected or Passed with its
    // details, Passed with none (no name) when it vanished, or Unexamined.
    TEntryResult ExamineAway(const TFileHandle& Dir, const std::string& Name) const;
    bool ReportAway(const std::string& DirPath, const TEntryResult& Result, bool& FolderReported);

private:
    // Fills Rec for the entry Name of Dir: its details when Details, else its name. False
    // when there is none to act on; Error then holds why it could not be examined, 0 when it vanished.
    bool Examine(const TFileHandle& Dir, const char* Name, TSearchRec& Rec, int& Error, bool Details) const;
    TEntryResult LookAway(const TFileHandle& Dir, const std::string& Name, bool Details) const;

    const TSelection& FSelection;
    TAction& FAction;
    const TWalkHooks& FHooks;
    const bool FNeedDetails;
    const bool FPreviewExamines;
    TSearchRec FRec;  // reused for every matched entry
};

// A walk's pool of workers (FolderPool.h) for the entries handled away from the run's thread, each
// folder's names handed over with a handle of their own on it and the walk's notes (TNotes) of the
// folder. The outcomes come back on the run's thread, in the order handed over, to the walk's sink;
// a report that fails there (its line cannot be written) is kept, the workers begin no other
// entry, and the failure is raised once every outcome in their hands is delivered.
template <class TNotes>
class TWalkPool {
public:
    using TPool = TFolderPool<std::string, TEntryResult, std::shared_ptr<TNotes>>;
    static constexpr size_t PartEntries = TPool::PartEntries;

    // False, and no pool, when no worker could be started: the walk then acts alone.
    bool Start(unsigned Workers, typename TPool::TTask Task, typename TPool::TSink Sink, const std::atomic<bool>* Stop) {
        FPool = std::make_unique<TPool>(Workers, std::move(Task), std::move(Sink), Stop);
        if (!FPool->Running()) FPool.reset();
        return FPool != nullptr;
    }
    explicit operator bool() const noexcept { return FPool != nullptr; }
    // Whether entries were handed over since the last drain.
    bool Holds() const noexcept { return FHolds; }

    void Add(TFileHandle Dir, uint64_t Key, std::shared_ptr<TNotes> Notes, std::vector<std::string> Names) {
        FPool->Add(std::move(Dir), Key, std::move(Notes), std::move(Names));
        FHolds = true;
        if (FFailure) Drain();
    }
    // Whether every outcome handed over is reported (see TFolderPool::Idle); then raises a
    // report's failure, as DeliverReady does.
    bool Idle() {
        if (!FHolds) return true;
        const bool idle = FPool->Idle();
        if (FFailure) Drain();
        return idle;
    }
    // Acts on a small folder's names here, through its own handle, once the pool is Idle.
    void ActHere(const TFileHandle& Dir, const std::shared_ptr<TNotes>& Notes, const std::vector<std::string>& Names) {
        FPool->ActHere(Dir, Notes, Names);
        if (FFailure) Drain();
    }
    // Reports the outcomes that are ready, without waiting.
    void DeliverReady() {
        if (!FHolds) return;
        FPool->DeliverReady();
        if (FFailure) Drain();
    }
    // Reports every outcome of the entries handed over, in order; then raises a report's failure.
    void Drain() {
        if (FHolds) {
            FHolds = false;
            FPool->Drain();
        }
        if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
    }
    // Runs the sink's report of Result, which says whether the entry is gone. When it fails, the
    // failure is kept and the entry still counts: a delete that was done is gone (a report counts
    // before it writes), so that the run's result tells every file gone.
    template <class TReport>
    bool Report(const TEntryResult& Result, TReport&& ReportIt) {
        try {
            return ReportIt();
        } catch (...) {
            if (!FFailure) {
                FFailure = std::current_exception();
                FPool->StopBeginning();
            }
            return Result.Kind == TEntryResult::TKind::Acted && Result.Acted.Result == TDeleteResult::Deleted;
        }
    }

private:
    std::unique_ptr<TPool> FPool;
    bool FHolds = false;
    std::exception_ptr FFailure;
};

// The folders, by identity, in which this run removed an entry: the ones that may have been
// emptied. Kept across the masks' walks of one listed directory.
using TTouchedFolders = std::set<std::pair<dev_t, ino_t>>;

// Once a folder's subtree is done: remembers it in Touched when this walk removed an entry there
// (RemovedHere). True when it is to be removed now: in the removing walk (Remove), a folder where
// this run removed anything; the caller removes it if it is empty, which counts as a removal in its
// parent. A folder that was already empty is never in Touched, the listed folder never asks, and a
// folder that is listed itself (Hooks.ListedFolders) is kept.
bool FolderToRemove(TTouchedFolders& Touched, bool Remove, dev_t Device, ino_t Inode, bool RemovedHere,
                    const TWalkHooks& Hooks);
