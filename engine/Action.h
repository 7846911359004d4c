// What a run does with each entry its walk selected: list it (a preview), delete it or move it to
// the trash, and report the outcome (RunReport.h), which counts it and makes its line.
#pragma once

#include "DirSearch.h"
#include "RunResult.h"
#include "Trash.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

class TRunReport;
class TSelection;
struct TRunPlan;

// What an act away from the run's thread came to (TAction::ActAway), for its report.
struct TActOutcome {
    TDeleteResult Result = TDeleteResult::Vanished;  // a delete's (a preview's act is its line)
    int Error = 0;                                   // the system's reason for a refusal
    TKeptBy Kept = TKeptBy::None;                    // a rule kept the entry: nothing was tried
};

// One action serves a whole run. A new kind of action derives from TAction, says whether it needs
// the entry's details and is chosen in MakeAction by the plan's action kind.
class TAction {
public:
    TAction(TRunReport& Report, bool LongLines) : FReport(Report), FLongLines(LongLines) {}
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;
    virtual ~TAction() = default;

    // Whether Apply needs the entry's details (a stat) beyond its name: for long lines, or a test.
    virtual bool NeedsDetails() const noexcept { return FLongLines; }
    // Whether Apply needs the entry's directory handle (a later mask's walk then opens the folder).
    virtual bool NeedsDirectory() const noexcept { return true; }
    // Called before each walk of the listed directory Dir, whose path is Path; false when it must
    // not be walked at all.
    virtual bool BeginListed(const TFileHandle&, const std::string&) { return true; }
    // Whether the walk may enter the folder with this identity below a listed directory.
    virtual bool MayEnter(dev_t, ino_t) const noexcept { return true; }
    // The set whose files the action ranks within each folder, or null. With one, the first walk
    // of a listed directory reads each folder whole, hands its files and links of that set to
    // FolderRead, and only then hands the folder's selected entries to Apply.
    virtual const TSelection* RankedSet() const noexcept { return nullptr; }
    // The names of RankedSet in the folder Dir, whose path is DirPath, in the order read; Whole
    // false when the folder could not be read to its end.
    virtual void FolderRead(const TFileHandle&, const std::string&, std::span<const std::string>, bool) {}
    // The details FolderRead read of its Names[Index] that may stand for the walk's own look at
    // that entry, or null when the walk is to look itself.
    virtual const TSearchRec* FolderDetails(size_t) const noexcept { return nullptr; }
    // Whether the workers may look at the files of RankedSet (a preview's ranking): the walk then
    // hands each folder's files of the set to the pool, and once every look is back, on the run's
    // thread, FolderExamined ranks the folder and ReportExamined takes each selected entry, in
    // the order read, in place of FolderRead and Apply.
    virtual bool RanksAway() const noexcept { return false; }
    // What a look at one file of the set found: its details, or none when it vanished or is no
    // longer a file; Failed when it could not be examined.
    struct TExamined {
        const TSearchRec* Details = nullptr;
        bool Failed = false;
    };
    virtual void FolderExamined(const std::string&, std::span<const std::string>, std::span<const TExamined>, bool) {}
    // A selected entry of the folder ranked last, examined (Examined: its details are wanted).
    virtual void ReportExamined(const std::string&, const TSearchRec&, bool) {}
    // Told, before the first walk of a listed directory looks at its selected entry Name, the
    // inode the folder's listing gives that entry: Pass when the action keeps the entry without a
    // look and without a word (the walk then passes it over); Known, with Details, when details
    // the action holds stand for the walk's look; else Look.
    struct TListed {
        enum class TWhat : unsigned char { Look, Pass, Known } What = TWhat::Look;
        const TSearchRec* Details = nullptr;
    };
    virtual TListed BeforeLook(ino_t, const char*) { return {}; }
    // Acts on the entry Name of the directory Dir, whose path is DirPath, and reports its outcome.
    // Rec holds the entry's details when Examined (NeedsDetails or the selection asked for them),
    // else only its name. True when the entry is gone from Dir.
    virtual bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
                       bool Examined) = 0;
    // Apply in two halves, for an examined entry handled on a worker (TEntrySequence::ProcessAway)
    // while the run's thread reports, where ActsAway: ActAway acts on the entry Name of Dir on any
    // thread and reports nothing; ReportActed reports what it came to, on the run's thread, and
    // is true when the entry is gone.
    virtual bool ActsAway() const noexcept { return false; }
    virtual TActOutcome ActAway(const TFileHandle&, const char*, const TSearchRec&) const { return {}; }
    virtual bool ReportActed(const std::string&, const TSearchRec&, bool, const TActOutcome&) { return false; }
    // Whether what the action does with an examined entry rests on the entry's details alone (a
    // plain preview's line), so that details another walk found may stand for its own look.
    virtual bool ListsFromDetails() const noexcept { return false; }
    // Removes the folder Name of Parent, whose path is Path, once the run has emptied it, when it is
    // still the folder with that identity, and reports it. True when it is gone; nothing is reported
    // when it is no longer empty or no longer that folder.
    bool RemoveEmptiedFolder(const TFileHandle& Parent, const std::string& Path, const char* Name, dev_t Device,
                             ino_t Inode);
    // Reports the refusal of the entry Rec (its name only) of the directory whose path is DirPath,
    // which the walk could not examine (Error): nothing is tried on it.
    void RefuseUnexamined(const std::string& DirPath, const TSearchRec& Rec, int Error);

protected:
    TRunReport& FReport;

private:
    const bool FLongLines;
};

// A preview: every selected entry is listed and nothing is changed. The preview of a trash run
// walks what that run walks: no trash folder (as TTrashAction), found without making any.
class TListAction final : public TAction {
public:
    // CountSpace: each listed entry is examined, for the space a run would free. OfTrash: the
    // preview of a trash run, whose OnInTrash (when set) is told of each listed directory that
    // lies in a trash folder.
    TListAction(TRunReport& Report, bool LongLines, bool CountSpace, bool OfTrash = false,
                std::function<void(const std::string& Dir, const std::string& Reason)> OnInTrash = {});
    ~TListAction() override;
    bool NeedsDetails() const noexcept override { return FCountSpace || TAction::NeedsDetails(); }
    bool NeedsDirectory() const noexcept override { return false; }
    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override;
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override;
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override;
    // A preview's act is its line: a worker only examines (FolderPool.h), the line is made here.
    bool ActsAway() const noexcept override { return true; }
    bool ListsFromDetails() const noexcept override { return true; }
    bool ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined, const TActOutcome&) override;

private:
    // The entry's line: what Apply does, and ReportActed for an entry a worker examined.
    void Report(const std::string& DirPath, const TSearchRec& Rec, bool Examined);

    const bool FCountSpace;
    std::unique_ptr<TTrash> FTrash;  // the preview of a trash run: the trash folders it passes over
    std::function<void(const std::string&, const std::string&)> FOnInTrash;
};

// Deletes every selected entry; a refusal is reported with the system's reason.
class TDeleteAction final : public TAction {
public:
    TDeleteAction(TRunReport& Report, bool LongLines, bool DeleteReadOnly)
        : TAction(Report, LongLines), FDeleteReadOnly(DeleteReadOnly) {}
    bool NeedsDetails() const noexcept override { return true; }  // the read-only test
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override;
    // Its act touches no state: it may run on a worker (FolderPool.h).
    bool ActsAway() const noexcept override { return true; }
    TActOutcome ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const override;
    bool ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                     const TActOutcome& Outcome) override;

private:
    const bool FDeleteReadOnly;  // a read-only file is deleted too
};

// What a run that moves files to the trash tells its job besides the outcomes.
struct TTrashReport {
    // Once for each listed directory whose files cannot go to a trash, with the reason.
    std::function<void(const std::string& Dir, const std::string& Reason)> OnUnusable;
    // For a file refused for a reason of its own (not its folder's trash), with the reason.
    std::function<void(const std::string& Path, const std::string& Reason)> OnRefused;
    // Told of each entry before its file moves in: the run's record (TrashRecord.h); none when null.
    TTrashWitness* Record = nullptr;
};

// Moves every selected entry to the trash of its own file system (Trash.h), reported as a delete
// is; an entry that cannot be trashed is refused and never deleted instead. No trash folder is
// walked: a listed directory inside one is passed over, and one below a listed directory is not
// entered.
class TTrashAction final : public TAction {
public:
    TTrashAction(TRunReport& Report, bool LongLines, TTrashReport TrashReport, bool TrashReadOnly);
    ~TTrashAction() override;
    bool NeedsDetails() const noexcept override { return true; }  // the read-only test
    // Why a listed directory in a trash folder is not walked (TTrashReport::OnUnusable).
    static constexpr const char* InTrashReason = "it lies in a trash folder, which is not walked";

    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override;
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override;
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override;

private:
    void ReportUnusable(const std::string& Path, const std::string& Reason);
    void NoteUsed(const TTrashCan& Can);

    std::unique_ptr<TTrash> FTrash;
    TTrashReport FTrashReport;
    const bool FTrashReadOnly;        // a read-only file is trashed too
    const TTrashCan* FCan = nullptr;  // the trash of the listed directory being walked
    std::string FListedPath;          // that directory as the lines show it
    std::string FRealListed;          // and its real path, as the trash records it
    std::string FReported;            // the last listed directory reported unusable
    std::vector<const TTrashCan*> FUsed;
    std::string FRealPath;            // reused for every entry
};

// The action the plan asks for, reporting to Report.
std::unique_ptr<TAction> MakeAction(const TRunPlan& Plan, TRunReport& Report, const TTrashReport& TrashReport);
