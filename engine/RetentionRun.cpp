#include "RetentionRun.h"

#include "DirSearch.h"
#include "FileSystemKind.h"
#include "PathChase.h"
#include "RunReport.h"
#include "Walk.h"
#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>

void TFolderRanking::Rank(std::vector<TRanked> Entries, size_t Keep) {
    std::vector<TNamedTime> files;
    std::vector<size_t> places;  // the index in Entries of each file ranked
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (Entries[i].Link || Entries[i].Gone) continue;
        files.push_back({Entries[i].Time, Entries[i].Name});
        places.push_back(i);
    }
    for (size_t index : NewestIndices(files, Keep)) Entries[places[index]].Kept = true;
    FEntries = std::move(Entries);
    std::sort(FEntries.begin(), FEntries.end(), [](const TRanked& A, const TRanked& B) { return A.Name < B.Name; });
}

const TFolderRanking::TRanked* TFolderRanking::Find(std::string_view Name) const {
    const auto entry = std::lower_bound(FEntries.begin(), FEntries.end(), Name,
                                        [](const TRanked& A, std::string_view B) { return A.Name < B; });
    return entry == FEntries.end() || entry->Name != Name ? nullptr : &*entry;
}

namespace {

// The first walk of a listed directory for the totals rules: every file of the set becomes a
// record. The walk is a preview's that examines each file (on the workers, where there are
// several), whose outcomes come here in the walk's order. A folder's files are held with their
// names until the walk leaves the folder (the walk hands over all of a folder's files before any
// of its subfolders), then ordered by name, and the newest N of them stop being candidates.
class TSetGatherer {
public:
    // Device: the listed directory's.
    TSetGatherer(const TRunPlan& Rules, const TSelection& Filters, dev_t Device, std::vector<TSetFile>& Files)
        : FRules(Rules), FFilters(Filters), FDevice(Device), FFiles(Files) {}

    // A file of the set in the folder whose path is Folder.
    void Add(std::string_view Folder, const TSearchRec& Rec) {
        if (Rec.Link) return;  // no file of the set: never ranked, counted nor sent
        if (Folder != FFolderPath) {
            Flush();
            FFolderPath = Folder;
        }
        const int64_t time = BasisTime(Rec, FRules.AgeBy);
        FKeptExactly = FKeptExactly && Rec.Device == FDevice && TSetFile::TimeFits(time);
        TSetFile file(Rec.Inode, Rec.Size, time, Rec.Blocks, Rec.Links, 0, FFilters.EntryWanted(Rec));
        if (Rec.ReadOnly) file.SetReadOnly();
        FFolder.push_back({Rec.Name, time, file});
    }

    // Adds the last folder's files, and ranks the files dated beyond the records' range.
    void Finish() {
        Flush();
        OrderBeyondRange();
    }

    // Whether each file's record holds its identity and time as its stat gave them.
    bool KeptExactly() const noexcept { return FKeptExactly; }

private:
    struct TNamedFile {
        std::string Name;
        int64_t Time;  // in full: the record keeps it within its range
        TSetFile File;
    };

    void Flush() {
        std::sort(FFolder.begin(), FFolder.end(),
                  [](const TNamedFile& A, const TNamedFile& B) { return A.Name < B.Name; });
        for (TNamedFile& named : FFolder) named.File.SetOrder(FNextOrder++);
        if (FRules.KeepNewest > 0) ProtectNewest();
        for (const TNamedFile& named : FFolder) {
            if (!TSetFile::TimeFits(named.Time)) FBeyond.push_back({named.Time, FFiles.size()});
            FFiles.push_back(named.File);
        }
        FFolder.clear();
    }

    // The records of files dated beyond their range share its end as their time: among them, the
    // orders go by the full times (then by the orders given), so that they rank as those times do.
    void OrderBeyondRange() {
        for (const bool late : {false, true}) {
            std::vector<std::pair<int64_t, size_t>> group;
            for (const auto& beyond : FBeyond)
                if ((beyond.first > TSetFile::MaxTime) == late) group.push_back(beyond);
            std::vector<uint32_t> orders;
            for (const auto& [time, index] : group) orders.push_back(FFiles[index].Order());
            std::sort(orders.begin(), orders.end());
            std::sort(group.begin(), group.end(), [this](const auto& A, const auto& B) {
                return A.first != B.first ? A.first < B.first : FFiles[A.second].Order() < FFiles[B.second].Order();
            });
            for (size_t i = 0; i < group.size(); ++i) FFiles[group[i].second].SetOrder(orders[i]);
        }
        FBeyond.clear();
    }

    void ProtectNewest() {
        std::vector<TNamedTime> ranked(FFolder.size());
        for (size_t i = 0; i < FFolder.size(); ++i) ranked[i] = {FFolder[i].Time, FFolder[i].Name};
        for (size_t index : NewestIndices(ranked, static_cast<size_t>(FRules.KeepNewest)))
            FFolder[index].File.ClearCandidate();
    }

    const TRunPlan& FRules;
    const TSelection& FFilters;
    const dev_t FDevice;
    std::vector<TSetFile>& FFiles;
    std::vector<TNamedFile> FFolder;
    std::vector<std::pair<int64_t, size_t>> FBeyond;  // the files beyond the records' range: time, index
    std::string FFolderPath;
    uint32_t FNextOrder = 0;
    bool FKeptExactly = true;
};

// The gathering walk's lines, which nobody reads: dropped as they come, so that they cost no memory.
class TDroppedLines final : public TStrings {
public:
    int Count() const override { return 0; }
    std::string Get(int) const override { return {}; }
    int Add(const std::string&) override { return 0; }
    void Clear() override {}
    void Delete(int) override {}
};

// The listed directory Dir as the gathering walk will find it: its device, and the space on its
// file system (Measured); whether its file system's listing gives each file the inode a stat of
// it gives.
struct TListedPlace {
    TFileHandle Handle;  // kept open to measure the space once the set is gathered
    bool Opened = false;
    dev_t Device = 0;
    bool Measured = false;
    int64_t Size = 0;
    int64_t Available = 0;
    bool ListingGivesInodes = false;
};

TListedPlace ExamineListed(const std::string& Dir) {
    TListedPlace place;
    std::string refusal;
    place.Handle = OpenDirectoryChased(Dir, refusal);
    ino_t inode;
    if (!place.Handle || !IdentifyHandle(place.Handle, place.Device, inode)) return place;
    place.Opened = true;
    place.ListingGivesInodes = ListingGivesInodes(place.Handle);
    return place;
}

// What the free-space rule asks of a file system of Size bytes with Available bytes available.
int64_t Shortfall(const TRunPlan& Rules, int64_t Size, int64_t Available) {
    const int64_t wanted =
        Rules.MinFreePercent >= 0
            ? static_cast<int64_t>((static_cast<__int128>(Size) * Rules.MinFreePercent + 99) / 100)
            : Rules.MinFree;
    return std::max<int64_t>(0, wanted - Available);
}

bool ByInode(const TSetFile& A, const TSetFile& B) { return A.Inode() < B.Inode(); }

}  // namespace

TRetentionAction::TRetentionAction(TAction& Inner, TRunReport& Report, const TRunPlan& Rules, const TSelection& Set,
                                   const TSelection& Filters, std::function<void(const std::string& Path)> OnChanged)
    : TAction(Report, false), FInner(Inner), FRules(Rules), FSet(Set),
      FFilters(Filters), FOnChanged(std::move(OnChanged)) {}

void TRetentionAction::Decide(const std::string& Dir, const TWalkHooks& Hooks) {
    FDecided.clear();
    FDecidedValid = false;
    FListedHold = false;
    if (!FRules.TotalsInUse()) return;
    TListedPlace place = ExamineListed(Dir);
    std::vector<TSetFile> files;
    TSetGatherer gatherer(FRules, FFilters, place.Device, files);
    // The gathering walk gives no line and counts nothing in the run's result: it is a preview
    // whose outcomes become the records. It walks what the acting walk can reach: not a trash
    // folder, when that walk is a trash run's or its preview's.
    TDroppedLines lines;
    TRunResult counts;
    TRunReport sink(lines, false, counts, [&gatherer](const TEntryOutcome& Outcome) {
        if (Outcome.Kind == TOutcome::Listed && Outcome.Examined) gatherer.Add(Outcome.Folder, *Outcome.Rec);
    });
    TListAction lister(sink, false, /*CountSpace=*/true, FRules.Action == TActionKind::Trash || FRules.PreviewOfTrash);
    TWalkHooks gathering;  // it gives no progress and reports nothing: the acting walk does
    gathering.Stop = Hooks.Stop;
    // It keeps to the run's budget of open files, as the acting walk after it does.
    gathering.HandleWindow = Hooks.HandleWindow;
    gathering.ReadersAllowed = Hooks.ReadersAllowed;
    WalkListedDirectory(Dir, {FSet}, FRules, gathering, lister);
    gatherer.Finish();
    TTotalsRules rules{FRules.MaxTotal, 0, FRules.MinFreeInUse(), !FRules.DeleteReadOnly};
    int64_t* shortfall = nullptr;
    // The space is measured once the set is gathered, just before the decision, so that what a
    // long gathering walk saw others write or remove is counted.
    if (rules.MinFree && place.Opened && !FShortfalls.contains(place.Device))
        place.Measured = FileSystemSpace(place.Handle, place.Size, place.Available);
    if (rules.MinFree && (place.Measured || FShortfalls.contains(place.Device))) {
        // The first listed directory of a file system measures it; the later ones take what the
        // earlier decisions left, as the run will have changed it.
        shortfall = &FShortfalls.try_emplace(place.Device, Shortfall(FRules, place.Size, place.Available)).first->second;
        rules.Shortfall = *shortfall;
    }
    const int64_t freed = DecideTotals(files, rules);
    if (shortfall) *shortfall = std::max<int64_t>(0, *shortfall - freed);
    std::sort(files.begin(), files.end(), ByInode);
    FDecided = std::move(files);
    FDecidedValid = true;
    FListedHold = place.ListingGivesInodes && gatherer.KeptExactly();
    FDevice = place.Device;
}

const TSetFile* TRetentionAction::FindDecided(uint64_t Inode) const {
    const TSetFile probe(Inode, 0, 0, 0, 1, 0, false);
    const auto decided = std::lower_bound(FDecided.begin(), FDecided.end(), probe, ByInode);
    return decided == FDecided.end() || decided->Inode() != Inode ? nullptr : &*decided;
}

// The totals rules' acting walk goes by the decision: a file it keeps is passed over unseen
// (unless kept files are reported), and a preview's line of a file that goes is made from what
// the decision saw (a delete or a trash looks at the file as it acts, to check it is the same).
// A file the decision did not see is looked at.
TAction::TListed TRetentionAction::BeforeLook(ino_t ListedInode, const char* Name) {
    if (!FRules.TotalsInUse() || !FDecidedValid || !FListedHold) return {};
    const TSetFile* decided = FindDecided(ListedInode);
    if (!decided) return {};
    if (!decided->Goes() && !FReport.ReportsKept()) return {TListed::TWhat::Pass};
    if (!LendsDetails() || decided->Links() >= TSetFile::MaxLinks) return {};
    FListedRec.Name = Name;
    FListedRec.Size = decided->Size();
    FListedRec.UnixTime = decided->Time();
    FListedRec.Time = UnixTimeToDateTime(static_cast<std::time_t>(decided->Time()));
    FListedRec.ReadOnly = decided->ReadOnly();
    FListedRec.Device = FDevice;
    FListedRec.Inode = static_cast<ino_t>(decided->Inode());
    FListedRec.AccessTime = 0;  // no age basis of a preview that lends needs them
    FListedRec.ChangeTime = 0;
    FListedRec.Blocks = decided->Usage() / 512;
    FListedRec.Links = decided->Links();
    return {TListed::TWhat::Known, &FListedRec};
}

// A preview's line and the space it frees need the last write, which the decision holds only
// when it is the age basis.
bool TRetentionAction::LendsDetails() const noexcept {
    return FListedHold && FRules.Action == TActionKind::List && FRules.AgeBy == TAgeBasis::Mtime && !FRules.FullDetails;
}

bool TRetentionAction::BeginListed(const TFileHandle& Dir, const std::string& Path) {
    FRanked = false;
    FRanking.Clear();
    return FInner.BeginListed(Dir, Path);
}

bool TRetentionAction::MayEnter(dev_t Device, ino_t Inode) const noexcept { return FInner.MayEnter(Device, Inode); }

bool TRetentionAction::Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                             const TSearchRec& Rec, bool Examined) {
    const TKeptBy kept = KeptBy(Dir, DirPath, Name, Rec, Examined);
    if (kept == TKeptBy::None) return FInner.Apply(Dir, DirPath, Name, Rec, Examined);
    FReport.Kept(DirPath, Rec, Examined, kept);
    return false;
}

TKeptBy TRetentionAction::KeptBy(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                                 const TSearchRec& Rec, bool Examined) {
    if (FRules.TotalsInUse()) return KeptByTotals(DirPath, Name, Rec);
    if (!FRanked || DirPath != FRankedPath) RankFolder(Dir, DirPath);
    const TKeptBy kept = KeptByRanking(Rec, Examined);
    if (kept == TKeptBy::Changed) ReportChanged(DirPath, Name);
    return kept;
}

// The ranking's word on the entry Rec (examined, or its name alone in a preview that looks at
// nothing): a link is never a file of the set; a file goes only while it is the file ranked.
TKeptBy TRetentionAction::KeptByRanking(const TSearchRec& Rec, bool Examined) const {
    if (Examined && Rec.Link) return TKeptBy::Link;
    if (FKeepAll != TKeptBy::None) return FKeepAll;
    const TFolderRanking::TRanked* ranked = FRanking.Find(Rec.Name);
    if (!ranked || ranked->Gone) return TKeptBy::Changed;  // not there when the folder was ranked
    if (ranked->Link) return TKeptBy::Link;
    if (ranked->Kept) return TKeptBy::KeepNewest;
    if (!Examined) return TKeptBy::None;
    if (Rec.Inode != ranked->Inode || !StillTheFile(ranked->Size, ranked->Time, ranked->Links, Rec))
        return TKeptBy::Changed;
    return TKeptBy::None;
}

// Whether the file Rec (of the inode decided on) is still as it was decided on: its size, and its
// time by the age basis as the decision kept it. A change time may have moved on where the file
// has lost a link since (as the run's own delete of another of its links does): that changes the
// inode, not the file.
bool TRetentionAction::StillTheFile(int64_t Size, int64_t Time, uint32_t Links, const TSearchRec& Rec) const {
    if (Rec.Size != Size) return false;
    const int64_t time = TSetFile::KeptTime(BasisTime(Rec, FRules.AgeBy));
    if (time == Time) return true;
    const bool byChange = FRules.AgeBy == TAgeBasis::Ctime || FRules.AgeBy == TAgeBasis::Newest;
    return byChange && Rec.Links < Links && time > Time && TSetFile::KeptTime(Rec.UnixTime) <= Time;
}

// The decision of the first walk, for the file it saw: the same inode, size and time, else the
// file is kept and reported.
TKeptBy TRetentionAction::KeptByTotals(const std::string& DirPath, const char* Name, const TSearchRec& Rec) {
    if (!FDecidedValid) return TKeptBy::Changed;
    const TKeptBy kept = TotalsVerdict(Rec);
    if (kept == TKeptBy::Changed) ReportChanged(DirPath, Name);
    return kept;
}

// What the decision says of the file Rec, on any thread: Changed when it is not a file decided on
// (not on the listed directory's file system, or not there when the run decided) or not as it
// was then.
TKeptBy TRetentionAction::TotalsVerdict(const TSearchRec& Rec) const {
    if (Rec.Link) return TKeptBy::Link;
    const TSetFile* decided = Rec.Device == FDevice ? FindDecided(Rec.Inode) : nullptr;
    if (!decided) return TKeptBy::Changed;
    if (!decided->Goes()) {
        // Protected by the newest-N rule, or sent by neither totals rule.
        if (!decided->Candidate()) return TKeptBy::KeepNewest;
        if (decided->FreesNothing()) return TKeptBy::FreesNothing;
        if (FRules.MaxTotal >= 0 && FRules.MinFreeInUse()) return TKeptBy::Totals;
        return FRules.MaxTotal >= 0 ? TKeptBy::MaxTotal : TKeptBy::MinFree;
    }
    if (!StillTheFile(decided->Size(), decided->Time(), decided->Links(), Rec)) return TKeptBy::Changed;
    return TKeptBy::None;
}

bool TRetentionAction::ActsAway() const noexcept {
    return FRules.TotalsInUse() && FDecidedValid && !LendsDetails() && FInner.ActsAway();
}

// On a worker: the decision is only read while the walk acts.
TActOutcome TRetentionAction::ActAway(const TFileHandle& Dir, const char* Name, const TSearchRec& Rec) const {
    TActOutcome outcome;
    outcome.Kept = TotalsVerdict(Rec);
    return outcome.Kept == TKeptBy::None ? FInner.ActAway(Dir, Name, Rec) : outcome;
}

bool TRetentionAction::ReportActed(const std::string& DirPath, const TSearchRec& Rec, bool Examined,
                                   const TActOutcome& Outcome) {
    // A file a limit held back is the inner action's to pass over (it sits inside this one).
    if (Outcome.Kept == TKeptBy::None || Outcome.Kept == TKeptBy::Limit)
        return FInner.ReportActed(DirPath, Rec, Examined, Outcome);
    if (Outcome.Kept == TKeptBy::Changed) ReportChanged(DirPath, Rec.Name.c_str());
    FReport.Kept(DirPath, Rec, Examined, Outcome.Kept);
    return false;
}

void TRetentionAction::FolderRead(const TFileHandle& Dir, const std::string& DirPath,
                                  std::span<const std::string> Names, bool Whole) {
    RankNames(Dir, DirPath, Names, Whole);
}

const TSearchRec* TRetentionAction::FolderDetails(size_t Index) const noexcept {
    return Index < FKnown.size() && FKnown[Index] ? &FDetails[Index] : nullptr;
}

// Reads the folder's set (as the walk reads a folder: hidden names, masks, exclusions, only
// files and links) for a walk that did not hand it over, and ranks it.
void TRetentionAction::RankFolder(const TFileHandle& Dir, const std::string& DirPath) {
    FNames.clear();
    // A handle of its own: the walk may be in the middle of reading Dir, and a handle's reading
    // position is shared by everything that reads through it.
    const TFileHandle own = OpenSubdirectory(Dir, ".");
    if (!own) {
        RankNames(Dir, DirPath, {}, false);
        return;
    }
    auto reader = std::make_unique<TDirectoryReader>(own);
    while (reader->Next()) {
        if (FRules.Hidden(reader->NameView())) continue;
        if (!FSet.NameWanted(reader->NameView())) continue;
        const TEntryKind kind = ClassifyEntry(own, *reader, FRules.ShowHidden);
        if (kind == TEntryKind::File || kind == TEntryKind::Link) FNames.emplace_back(reader->NameView());
    }
    RankNames(own, DirPath, FNames, reader->Error() == 0);
    FKnown.clear();  // read through its own handle, for a walk that looks itself
}

// The folder's set Names, read Whole: when it holds more entries than the rule keeps, each one's
// details are read and the newest files are kept. A set not read whole might hide its newest
// files: every file of it is kept.
void TRetentionAction::RankNames(const TFileHandle& Dir, const std::string& DirPath,
                                 std::span<const std::string> Names, bool Whole) {
    if (!BeginRanking(DirPath, Names.size(), Whole)) return;
    if (FDetails.size() < Names.size()) FDetails.resize(Names.size());
    // A preview changes nothing: the ranking's look at a file stands for the walk's.
    const bool lend = FRules.Action == TActionKind::List;
    for (size_t i = 0; i < Names.size(); ++i) {
        TSearchRec& rec = FDetails[i];
        if (ReadEntryDetails(Dir, Names[i].c_str(), rec)) {
            AddRanked(Names[i], &rec);
            FKnown[i] = lend;
        } else if (errno == 0 || errno == ENOENT) {
            AddRanked(Names[i], nullptr);
        } else {
            FKnown.assign(Names.size(), false);
            return;
        }
    }
    EndRanking();
}

bool TRetentionAction::RanksAway() const noexcept {
    return !FRules.TotalsInUse() && FRules.Action == TActionKind::List && FInner.ListsFromDetails();
}

// The folder's set Names as the workers looked at them (Files, one for each name), ranked as
// RankNames ranks.
void TRetentionAction::FolderExamined(const std::string& DirPath, std::span<const std::string> Names,
                                      std::span<const TExamined> Files, bool Whole) {
    if (!BeginRanking(DirPath, Names.size(), Whole)) return;
    for (size_t i = 0; i < Files.size(); ++i) {
        if (Files[i].Failed) return;
        AddRanked(Names[i], Files[i].Details);
    }
    EndRanking();
}

void TRetentionAction::ReportExamined(const std::string& DirPath, const TSearchRec& Rec, bool Examined) {
    const TKeptBy kept = KeptByRanking(Rec, Examined);
    if (kept == TKeptBy::None)
        FInner.ReportActed(DirPath, Rec, Examined, TActOutcome());  // a preview's act is its line
    else
        FReport.Kept(DirPath, Rec, Examined, kept);
}

// Begins the ranking of the folder DirPath's set of Files entries, every one of them kept until
// it is ranked; false when it is not to be: a set not read Whole might hide its newest files
// (Unranked), and one of no more entries than the rule keeps is kept whole (KeepNewest: its
// files are all among the newest, and a link is kept in any case).
bool TRetentionAction::BeginRanking(const std::string& DirPath, size_t Files, bool Whole) {
    FRanking.Clear();
    FRankedPath = DirPath;
    FRanked = true;
    FKeepAll = TKeptBy::Unranked;
    FKnown.assign(Files, false);
    FRankedEntries.clear();
    if (!Whole) return false;
    if (Files > static_cast<size_t>(FRules.KeepNewest)) return true;
    FKeepAll = TKeptBy::KeepNewest;
    return false;
}

// The entry Name of the folder being ranked, as a look found it: Details, or null when it
// vanished or is no longer a file or link (it then takes no place of a file that is there).
void TRetentionAction::AddRanked(const std::string& Name, const TSearchRec* Details) {
    TFolderRanking::TRanked& entry = FRankedEntries.emplace_back();
    entry.Name = Name;
    entry.Gone = !Details;
    if (!Details) return;
    entry.Inode = Details->Inode;
    entry.Size = Details->Size;
    entry.Time = BasisTime(*Details, FRules.AgeBy);
    entry.Links = Details->Links;
    entry.Link = Details->Link;
}

// Ranks the entries gathered by AddRanked.
void TRetentionAction::EndRanking() {
    FRanking.Rank(std::move(FRankedEntries), static_cast<size_t>(FRules.KeepNewest));
    FRankedEntries.clear();
    FKeepAll = TKeptBy::None;
}

void TRetentionAction::ReportChanged(const std::string& DirPath, const char* Name) const {
    if (FOnChanged) FOnChanged(DirPath + "/" + Name);
}
