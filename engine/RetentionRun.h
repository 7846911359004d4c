// The run's side of the retention rules (Retention.h): a first walk of each listed directory that
// gathers its set as compact records and decides, and the action that then acts only on what was
// decided, and only while each file is still the one decided on.
#pragma once

#include "Action.h"
#include "RunPlan.h"
#include "Retention.h"
#include "RunResult.h"
#include "Selection.h"

#include <functional>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct TWalkHooks;

// The newest-N rule within one folder: each entry of the folder's set as it was ranked, so that
// the act touches a file only while it is still the file ranked. Memory: the folder's names.
class TFolderRanking {
public:
    struct TRanked {
        std::string Name;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t Time = 0;    // by the age basis
        uint32_t Links = 1;  // the inode's link count
        bool Link = false;   // a symbolic link: never ranked, never a kept place
        bool Gone = false;   // vanished, or no longer a file or link, when the folder was ranked
        bool Kept = false;   // one of the newest
    };
    // Marks the Keep newest regular files of Entries kept and holds them all, by name.
    void Rank(std::vector<TRanked> Entries, size_t Keep);
    // The entry of that name as it was ranked, or null.
    const TRanked* Find(std::string_view Name) const;
    void Clear() { FEntries.clear(); }

private:
    std::vector<TRanked> FEntries;  // in byte order of the names
};

// Wraps the job's own action (list, delete, trash): each entry the walk hands over is first
// checked against the rules, and only then given to that action. Decide must be called for each
// listed directory before its walk.
class TRetentionAction final : public TAction {
public:
    // Set: the job's set (TSelection::SetOf); Filters: a selection whose bounds are the job's
    // (any mask's). OnChanged: a file that changed since the decision, as a line shows its path.
    TRetentionAction(TAction& Inner, TRunReport& Report, const TRunPlan& Rules, const TSelection& Set,
                     const TSelection& Filters, std::function<void(const std::string& Path)> OnChanged);

    // The first walk of the listed directory Dir when a totals rule is in use: gathers the set,
    // measures the free space and decides. The free space a decision frees is counted for the
    // listed directories after it on the same file system, so that a preview agrees with the run.
    void Decide(const std::string& Dir, const TWalkHooks& Hooks);

    // The totals rules check each file's identity against the decision; the newest-N rule alone
    // goes by name (its ranking reads the times itself), so a preview of short lines stats a file
    // only once, in the ranking.
    bool NeedsDetails() const noexcept override { return FRules.TotalsInUse() || FInner.NeedsDetails(); }
    bool NeedsDirectory() const noexcept override { return true; }  // the folder's ranking
    // The newest-N rule alone ranks the folders as the first walk reads them; a later mask's walk
    // (which reads no folder) has them ranked from a listing of their own.
    const TSelection* RankedSet() const noexcept override { return FRules.TotalsInUse() ? nullptr : &FSet; }
    void FolderRead(const TFileHandle& Dir, const std::string& DirPath, std::span<const std::string> Names,
                    bool Whole) override;
    const TSearchRec* FolderDetails(size_t Index) const noexcept override;
    // A preview's ranking looks on the workers when the preview lists plainly (no record of it).
    bool RanksAway() const noexcept override;
    void FolderExamined(const std::string& DirPath, std::span<const std::string> Names,
                        std::span<const TExamined> Files, bool Whole) override;
    void ReportExamined(const std::string& DirPath, const TSearchRec& Rec, bool Examined) override;
    TListed BeforeLook(ino_t ListedInode, const char* Name) override;
    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override;
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override;
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override;
    // The totals rules' acting walk hands the files to the workers where the inner action acts
    // away (a plain delete, a preview): each worker checks its file against the decision and
    // acts, and a file kept or changed is told on the run's thread. Not where a preview's lines
    // are made from the decision (that walk looks at no file), nor for the newest-N rule alone,
    // whose ranking has a path of its own.
    bool ActsAway() const noexcept override;
    TActOutcome ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const override;
    bool ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                     const TActOutcome& Outcome) override;

private:
    // Why the rules keep the entry, TKeptBy::None when they send it on.
    TKeptBy KeptBy(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
                   bool Examined);
    TKeptBy KeptByTotals(const std::string& DirPath, const char* Name, const TSearchRec& Rec);
    TKeptBy TotalsVerdict(const TSearchRec& Rec) const;
    bool LendsDetails() const noexcept;
    void RankFolder(const TFileHandle& Dir, const std::string& DirPath);
    void RankNames(const TFileHandle& Dir, const std::string& DirPath, std::span<const std::string> Names, bool Whole);
    bool BeginRanking(const std::string& DirPath, size_t Files, bool Whole);
    void AddRanked(const std::string& Name, const TSearchRec* Details);
    void EndRanking();
    TKeptBy KeptByRanking(const TSearchRec& Rec, bool Examined) const;
    bool StillTheFile(int64_t Size, int64_t Time, uint32_t Links, const TSearchRec& Rec) const;
    void ReportChanged(const std::string& DirPath, const char* Name) const;
    const TSetFile* FindDecided(uint64_t Inode) const;

    TAction& FInner;
    const TRunPlan& FRules;
    const TSelection& FSet;
    const TSelection& FFilters;
    std::function<void(const std::string&)> FOnChanged;
    // The totals rules' decision for the listed directory being walked, sorted by inode.
    std::vector<TSetFile> FDecided;
    bool FDecidedValid = false;
    // The decision holds each file's identity and time as its stat gave them, on a file system whose
    // listing gives each file the inode a stat gives: the acting walk may know a file by that inode.
    bool FListedHold = false;
    dev_t FDevice = 0;       // the listed directory's
    TSearchRec FListedRec;   // a preview's details made from the decision, reused

    std::map<dev_t, int64_t> FShortfalls;  // what each file system still lacks, as decided so far
    // The newest-N rule alone: the folder ranked last.
    TFolderRanking FRanking;
    std::string FRankedPath;
    bool FRanked = false;
    // Every file of it is kept: its set could not be read whole (it might hide its newest files:
    // Unranked), or it holds no more files than the rule keeps (KeepNewest); None when ranked.
    TKeptBy FKeepAll = TKeptBy::Unranked;
    std::vector<TFolderRanking::TRanked> FRankedEntries;  // the folder being ranked, reused
    std::vector<std::string> FNames;  // a folder's set read by the ranking itself
    // The details the ranking read of each name of the folder's set, for a preview's lines (a
    // delete or a trash looks again at the moment it acts); FKnown[i] when FDetails[i] holds them.
    std::vector<TSearchRec> FDetails;
    std::vector<bool> FKnown;
};
