#include "Walk.h"

#include "Action.h"
#include "DirSearch.h"
#include "FolderPath.h"
#include "FolderPool.h"
#include "Listing.h"
#include "ReadAhead.h"
#include "RunPlan.h"
#include "Selection.h"
#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <set>
#include <span>
#include <utility>

namespace {

enum class TWalkMode {
    Live,    // reads every folder
    Record,  // reads every folder and keeps what the later masks need in a listing
};

// Walks one listed directory for one mask without recursion: the folder core (TFolderPath) holds
// the handles from the listed directory down to the folder in hand, and beside it an explicit
// stack holds one level per folder on that path, with the names of the subdirectories still to
// visit. A folder on the way moved during the run is reported and left, and the walk goes on above
// it (FolderPath.h).
//
// A plain delete, or a preview that examines its files (or the totals rules around either: the
// names they do not pass over), with more than one worker (DeleteWorkers) hands each folder's
// matched names, with a handle of their own on the folder, to a pool (TWalkPool) that examines
// and deletes (or selects) them in several folders at once (TEntrySequence::ActsAway); their
// outcomes come back on this thread and are reported in the order the names were read, so that
// the lines are those of a walk on one thread. The pool is drained (every outcome reported)
// before anything that must follow the lines so far: an emptied folder's removal, a folder's
// report of unreadable or moved, an entry refused here, and the walk's end.
//
// An action that ranks each folder's files (TAction::RankedSet) is handed the folder's files of
// its set once the folder is read whole, and then the folder's selected entries, in the order
// read: the ranking needs no listing of its own. Where the workers may look at the set for it
// (TAction::RanksAway, a preview's), the folder's set goes to the pool, and the folder is ranked
// and its entries reported once the last of its results is back, in the order of the folders.
class TWalk {
public:
    TWalk(const TRunPlan& Plan, const TWalkHooks& Hooks, const std::string& Dir, const TSelection& Selection,
          TAction& Action, TListing* Listing = nullptr, TWalkMode Mode = TWalkMode::Live)
        : FPlan(Plan), FHooks(Hooks), FSelection(Selection), FAction(Action), FDir(Dir),
          FFolders(Hooks.HandleWindow, [this] { return ReleaseHandle(); },
                   // a trash folder, or one a skip path names
                   [this](dev_t Device, ino_t Inode) {
                       return FAction.MayEnter(Device, Inode) && !IsSkippedFolder(FSkipped, Device, Inode);
                   }),
          FEntries(Selection, Action, Hooks), FListing(Listing), FMode(Listing ? Mode : TWalkMode::Live),
          FRankedSet(Action.RankedSet()) {}

    // Keeps track of the folders in which this walk removes entries, in Touched; when Remove,
    // this walk also removes each folder of Touched once its subtree is done and it is empty.
    void RemoveEmptiedFolders(TTouchedFolders& Touched, bool Remove) {
        FTouched = &Touched;
        FRemoveEmptied = Remove;
    }

    void Run();

private:
    // An entry of a folder the action ranks, to handle once the folder is read and ranked.
    struct TDeferred {
        uint32_t Name = 0;   // its index in the set's names, or in the unexamined for an entry out of reach
        int Error = 0;       // an entry out of reach: why it could not be examined
        bool Matched = true; // an entry out of reach: whether the selection wants it
    };
    // A ranked folder whose set the pool examines (TAction::RanksAway): its names, its entries in
    // the order read, and the results gathered until the last comes back.
    struct TRankedFolder {
        std::vector<std::string> Names;
        std::vector<std::string> Unexamined;
        std::vector<TDeferred> Deferred;
        std::vector<TEntryResult> Results;
        bool Whole = true;
    };
    // What the outcomes of a folder's entries note in it. Shared with the pool, whose outcomes may
    // come after the walk has left the folder; read and written on the run's thread only.
    struct TFolderNotes {
        std::string Path;  // the folder's path, once its entries are handed to the pool
        dev_t Device = 0;
        ino_t Inode = 0;
        bool Removed = false;       // this walk removed an entry of this directory
        bool Unexaminable = false;  // an entry could not be examined; the directory is reported
        std::unique_ptr<TRankedFolder> Ranked;  // its set, while the pool examines it
        // Where the listing keeps what the pool finds of each entry handed over (FRecordDetails),
        // in the order handed over, and the next one to come back.
        std::vector<uint32_t> Slots;
        size_t NextSlot = 0;
    };
    using TDeletePool = TWalkPool<TFolderNotes>;
    // A folder with no more names than this to hand over, when the workers only look at entries
    // and the pool holds nothing, is looked at here (TFolderPool::ActHere). A removal pays its
    // hand-over even then: removals in different folders overlap.
    static constexpr size_t HereEntries = 2;

    // One folder on the path, beside its step of FFolders.
    struct TLevel {
        std::vector<std::string> Subdirectories;
        size_t NextSubdirectory = 0;
        uint32_t Folder = 0;  // this directory's place in the listing (Record)
        std::shared_ptr<TFolderNotes> Notes = std::make_shared<TFolderNotes>();
    };

    void Enter();
    bool EnterNextSubdirectory(TLevel& Level);
    void Leave();
    bool ReleaseHandle();
    void PlaceInListing(TLevel& Level);
    void ProcessDirectory(TLevel& Level);
    void ProcessListed(TLevel& Level, const TDirectoryReader& Reader, uint32_t Slot);
    void Batch(TLevel& Level, std::string_view Name, uint32_t Slot);
    void RecordHere(const TFileHandle& Dir, const char* Name, uint32_t Slot);
    void KeepDetails(uint32_t Slot, const TEntryResult& Look);
    void DeferRanked(std::string_view Name);
    void ActOnRanked(TLevel& Level, bool Whole);
    void HandOverRanked(TLevel& Level, bool Whole);
    void FinishRanked(TFolderNotes& Notes);
    void SettleEmptied(const TLevel& Finished, TFolderIdentity Identity, TLevel& Parent);
    void ReportUnreadable(const std::string& Path, int Error);
    void ReportMoved(const std::string& Path);
    void StartPool();
    void HandOver(TLevel& Level);
    TFileHandle SpareHandle();
    void NotePooled(TLevel& Level);
    void DrainPool();
    void ReportPooled(TFolderNotes& Notes, const TEntryResult& Result);
    bool RecordPooled(TFolderNotes& Notes, const std::string& Name, const TEntryResult& Result);

    const TRunPlan& FPlan;
    const TWalkHooks& FHooks;
    const TSelection& FSelection;
    TAction& FAction;
    const std::string FDir;
    TFolderPath FFolders;     // the handles of the levels, and the deepest level's path
    TEntrySequence FEntries;
    TListing* const FListing;
    const TWalkMode FMode;
    std::vector<TFolderIdentity> FSkipped;  // the folders the skip paths name, sorted: never entered
    std::vector<TLevel> FLevels;
    TTouchedFolders* FTouched = nullptr;
    bool FRemoveEmptied = false;
    std::unique_ptr<TReadAhead> FReadAhead;  // recursive walks: readers of the folders ahead
    TDeletePool FPool;                       // more than one worker (see TWalk)
    std::vector<std::string> FBatch;         // the deepest folder's names not yet handed over
    std::vector<uint32_t> FBatchSlots;       // their slots in the listing (FRecordDetails)
    // The first walk of several masks' preview examines the later masks' files too, for the
    // listing (TListing::KeepDetails).
    bool FRecordDetails = false;
    // The action ranks each folder's files of this set: the deepest folder's files of it as read,
    // and its entries to handle once it is ranked, in the order read.
    const TSelection* const FRankedSet;
    bool FRankedAway = false;  // the pool examines each ranked folder's set
    // The workers only look at entries, and the action changes no folder (a preview's).
    const bool FLooksOnly = !FAction.NeedsDirectory();
    std::vector<std::string> FSetNames;
    std::vector<std::string> FUnexamined;
    std::vector<TDeferred> FDeferred;
    // The walk's first matched entry is acted on here, before any is handed over, so that an output
    // that cannot take a line (a full disk) is found after one file, as on one thread.
    bool FActedHere = false;
};

}  // namespace

void TWalk::Run() {
    if (FFolders.Open(FDir) != TEntered::Entered) {
        ReportUnopened(FHooks, FDir, FFolders.Error(), FFolders.Refusal());  // missing, unreadable or unsafe: no lines
        return;
    }
    if (!FAction.BeginListed(FFolders.Handle(), FDir)) return;
    if (FPlan.Recursive) FSkipped = SkippedFolders(FFolders.Handle(), FDir, FPlan.SkipPaths);
    if (FPlan.Recursive && FHooks.ReadersAllowed && ReadAheadMode() != TReadAheadMode::Never)
        FReadAhead = std::make_unique<TReadAhead>([this](std::string_view Name) { return FPlan.EntersFolderNamed(Name); },
                                                  FFolders.Identity().Device, FHooks.HandleWindow);
    StartPool();
    Enter();
    while (!FLevels.empty() && !StopRequested(FHooks)) {
        TLevel& level = FLevels.back();
        if (level.NextSubdirectory < level.Subdirectories.size()) {
            EnterNextSubdirectory(level);
        } else {
            Leave();
        }
    }
    DrainPool();  // after a stop, the entries in the workers' hands are reported, the others dropped
    if (FMode == TWalkMode::Record && FLevels.empty()) FListing->MarkComplete();
}

void TWalk::StartPool() {
    FRankedAway = FRankedSet && FAction.RanksAway();
    if (!FEntries.ActsAway() && !FRankedAway) return;
    const unsigned workers = DeleteWorkers();
    if (workers <= 1) {
        FRankedAway = false;
        return;
    }
    const bool started = FPool.Start(
        workers,
        [this](const TFileHandle& Dir, const std::string& Name) {
            if (FRankedAway || (FRecordDetails && !FSelection.NameWanted(Name))) return FEntries.ExamineAway(Dir, Name);
            return FEntries.ProcessAway(Dir, Name);
        },
        [this](const std::shared_ptr<TFolderNotes>& Notes, const std::string& Name, TEntryResult& Result) {
            if (FRecordDetails && RecordPooled(*Notes, Name, Result)) return;
            ReportPooled(*Notes, Result);
        },
        FHooks.Stop);
    FRankedAway = FRankedAway && started;  // no thread to be had: this thread acts alone
    // A preview's later masks list from what the workers find here of their files.
    FRecordDetails = started && FMode == TWalkMode::Record && !FRankedSet && FEntries.PreviewExamines();
    if (FRecordDetails) FListing->KeepDetails();
}

// Hands the names gathered for the deepest folder over to the pool, with a handle of their own on
// it. They are acted on here instead, through the level's handle, by the pool's own task and sink
// (TFolderPool::ActHere), when the pool holds nothing: a preview's small folder (HereEntries), and
// any folder without a handle to spare even once the pool has given its own back.
void TWalk::HandOver(TLevel& Level) {
    if (FBatch.empty()) return;
    const bool small = FLooksOnly && FBatch.size() <= HereEntries && FPool.Idle();
    TFileHandle dir = small ? TFileHandle() : SpareHandle();  // none: the pool was drained
    NotePooled(Level);
    if (FRecordDetails) {
        std::vector<uint32_t>& slots = Level.Notes->Slots;
        slots.insert(slots.end(), FBatchSlots.begin(), FBatchSlots.end());
        FBatchSlots.clear();
    }
    if (dir)
        FPool.Add(std::move(dir), FFolders.Identity().Inode, Level.Notes, std::move(FBatch));
    else
        FPool.ActHere(FFolders.Handle(), Level.Notes, FBatch);
    FBatch.clear();
}

// Gathers a name for the pool; a large folder goes over in parts, so that the workers start on it
// early. Slot: where the listing keeps what a worker finds of it for the later masks.
void TWalk::Batch(TLevel& Level, std::string_view Name, uint32_t Slot) {
    FBatch.emplace_back(Name);
    if (FRecordDetails) FBatchSlots.push_back(Slot);
    if (FBatch.size() >= TDeletePool::PartEntries) HandOver(Level);
}

// Keeps in the listing's Slot what a look at the entry Name of Dir finds, on this thread.
void TWalk::RecordHere(const TFileHandle& Dir, const char* Name, uint32_t Slot) {
    if (Slot != TListing::NoSlot) KeepDetails(Slot, FEntries.ExamineAway(Dir, Name));
}

// Keeps in the listing what a worker found of an entry a later mask wants (in the order handed
// over, as the outcomes come); true when the entry was handed over for that alone.
bool TWalk::RecordPooled(TFolderNotes& Notes, const std::string& Name, const TEntryResult& Result) {
    const uint32_t slot = Notes.Slots[Notes.NextSlot++];
    if (slot != TListing::NoSlot) KeepDetails(slot, Result);
    return !FSelection.NameWanted(Name);
}

// A look's outcome, as the listing keeps it for a later mask.
void TWalk::KeepDetails(uint32_t Slot, const TEntryResult& Look) {
    FListing->SetDetails(Slot, Look.Rec, Look.Kind == TEntryResult::TKind::Unexamined ? Look.Error : 0);
}

// A handle of its own on the deepest folder for the pool; when the process has none left, the
// pool gives its own back first. Null when there is none to be had even then.
TFileHandle TWalk::SpareHandle() {
    TFileHandle dir = DuplicateHandle(FFolders.Handle());
    if (dir) return dir;
    DrainPool();
    return DuplicateHandle(FFolders.Handle());
}

// Notes the folder's path and identity for the outcomes the pool gives back.
void TWalk::NotePooled(TLevel& Level) {
    TFolderNotes& notes = *Level.Notes;
    if (!notes.Path.empty()) return;
    notes.Path = FFolders.Path();
    notes.Device = FFolders.Identity().Device;
    notes.Inode = FFolders.Identity().Inode;
}

// Reports every outcome of the entries handed over, in order; then raises a report's failure.
void TWalk::DrainPool() { FPool.Drain(); }

// An outcome from the pool, on this thread, in the order the names were read. A removal is noted
// in its folder, and among the touched folders, since the walk may have left that folder already.
// A report that fails is handled as TWalkPool says.
void TWalk::ReportPooled(TFolderNotes& Notes, const TEntryResult& Result) {
    const bool removed = FPool.Report(Result, [&] {
        if (!Notes.Ranked) return FEntries.ReportAway(Notes.Path, Result, Notes.Unexaminable);
        Notes.Ranked->Results.push_back(Result);
        if (Notes.Ranked->Results.size() == Notes.Ranked->Names.size()) FinishRanked(Notes);
        return false;
    });
    if (!removed) return;
    Notes.Removed = true;
    if (FTouched) FTouched->emplace(Notes.Device, Notes.Inode);
}

// Pushes a level for the folder FFolders just entered, and processes its files.
void TWalk::Enter() {
    TLevel level;
    std::vector<TFolderIdentity> FSkipped;  // the folders the skip paths name, sorted: never entered
    PlaceInListing(level);
    FLevels.push_back(std::move(level));
    ProcessDirectory(FLevels.back());
}

// Makes the listing's folder of a level about to be pushed (Record); its parent, if any, is the
// deepest level, whose current subdirectory it is.
void TWalk::PlaceInListing(TLevel& Level) {
    if (FMode != TWalkMode::Record) return;
    const TLevel* parent = FLevels.empty() ? nullptr : &FLevels.back();
    const TFolderIdentity identity = FFolders.Identity();
    Level.Folder = parent ? FListing->AddFolder(parent->Folder, parent->Subdirectories[parent->NextSubdirectory - 1],
                                                identity.Device, identity.Inode)
                          : FListing->AddFolder(TListing::NoParent, {}, identity.Device, identity.Inode);
}

bool TWalk::EnterNextSubdirectory(TLevel& Level) {
    const std::string& name = Level.Subdirectories[Level.NextSubdirectory++];
    const auto opening = FReadAhead ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    const TEntered entered = FFolders.Enter(name);
    if (FReadAhead) FReadAhead->Entered(FFolders.HandleAt(0), std::chrono::steady_clock::now() - opening);
    switch (entered) {
        case TEntered::Entered: Enter(); return true;
        case TEntered::Unreadable: ReportUnreadable(FFolders.PathBelow(name), FFolders.Error()); return false;
        case TEntered::Changed:          // gone, or swapped for a link or a file since the listing
        case TEntered::OtherFileSystem:  // mount points are not crossed
        case TEntered::MountPoint:
        case TEntered::Refused:          // a trash folder, or a skip path's
        case TEntered::Unsafe: return false;
    }
    return false;
}

// Pops the deepest level; its parent's handle, if it was closed, is reopened (FolderPath.h).
void TWalk::Leave() {
    const TFolderIdentity identity = FFolders.Identity();
    TLevel finished = std::move(FLevels.back());
    FLevels.pop_back();
    if (FFolders.Leave() == TFolderPath::TLeft::Moved) {
        // Moved away from its parent, or a folder above it was: the reconnected walk goes on.
        ReportMoved(FFolders.MovedPath());
        FLevels.resize(FFolders.Depth());
        return;
    }
    if (FLevels.empty() || !FTouched) return;
    if (FRemoveEmptied) DrainPool();  // whether the folder is emptied rests on every outcome in it
    SettleEmptied(finished, identity, FLevels.back());
}

// Gives up a handle for an open that found none left: first, the pool gives back the handles of
// the folders handed over; then the shallowest handle of the path below the listed directory is
// closed, never the deepest level's; last, the readers end and give back theirs (the walk then
// reads on alone), so that they never cost the walk a folder.
bool TWalk::ReleaseHandle() {
    if (FPool.Holds()) {
        DrainPool();
        return true;
    }
    if (FFolders.CloseShallowest()) return true;
    if (FReadAhead && FReadAhead->Started()) {
        FReadAhead.reset();
        return true;
    }
    return false;
}

// Once a folder's subtree is done (FFolders is back at its parent, the deepest level): remembers
// it when this walk removed an entry there; in the removing walk, a folder where this run removed
// anything is removed if it is now empty, which counts as a removal in its parent. A folder that
// was already empty is never in the set, the listed folder never reaches here, and a folder that
// is listed itself is kept.
void TWalk::SettleEmptied(const TLevel& Finished, TFolderIdentity Identity, TLevel& Parent) {
    if (!FolderToRemove(*FTouched, FRemoveEmptied, Identity.Device, Identity.Inode, Finished.Notes->Removed, FHooks))
        return;
    const std::string& name = Parent.Subdirectories[Parent.NextSubdirectory - 1];
    if (FAction.RemoveEmptiedFolder(FFolders.Handle(), FFolders.PathBelow(name), name.c_str(), Identity.Device,
                                    Identity.Inode))
        Parent.Notes->Removed = true;
}

// One pass over the directory: matched files are handled as they are read, subdirectories are
// collected for later when the job is recursive. When recording, the names the later masks need
// are kept too.
void TWalk::ProcessDirectory(TLevel& Level) {
    if (FHooks.OnProgress) FHooks.OnProgress();
    FPool.DeliverReady();
    const bool recursive = FPlan.Recursive;
    const bool recording = FMode == TWalkMode::Record;
    // A reader's listing of this very folder (the same device and inode) stands for reading it here.
    const TFileHandle& dir = FFolders.Handle();
    const std::string& path = FFolders.Path();
    const std::vector<char> listed =
        FReadAhead ? FReadAhead->Take(FFolders.Identity().Device, FFolders.Identity().Inode) : std::vector<char>();
    auto reader = listed.empty() ? std::make_unique<TDirectoryReader>(dir) : std::make_unique<TDirectoryReader>(dir, listed);
    size_t entries = 0;
    while (!StopRequested(FHooks) && reader->Next()) {
        ++entries;
        const char* name = reader->Name();
        if (FPlan.Hidden(reader->NameView())) continue;  // never listed nor entered
        // A file system that does not report types costs a stat only where the answer matters.
        if (!reader->TypeKnown() && !recursive && !FSelection.NameWanted(reader->NameView()) &&
            !(recording && FListing->Wanted(reader->NameView())) &&
            !(FRankedSet && FRankedSet->NameWanted(reader->NameView())))
            continue;
        // Hidden names are passed over above, by the plan's rule alone.
        switch (ClassifyEntry(dir, *reader, /*ShowHidden=*/true)) {
            case TEntryKind::File:  // a regular file
            case TEntryKind::Link: {  // a link is an entry of its own, never followed
                const uint32_t slot = recording ? FListing->AddFileIfWanted(reader->NameView()) : TListing::NoSlot;
                if (FRankedSet)
                    DeferRanked(reader->NameView());
                else if (FSelection.NameWanted(reader->NameView()))
                    ProcessListed(Level, *reader, slot);
                else if (slot != TListing::NoSlot)
                    Batch(Level, reader->NameView(), slot);  // examined for a later mask alone
                break;
            }
            case TEntryKind::Directory:  // entered after this directory's own files, unless skipped
                if (recursive && FPlan.EntersFolderNamed(reader->NameView()))
                    Level.Subdirectories.emplace_back(name);
                break;
            case TEntryKind::Unexaminable: {  // a match is refused, and the directory reported
                const int error = errno;
                const bool matched = FSelection.NameWanted(reader->NameView());
                if (FRankedSet) {  // in its place among the entries handled once the folder is ranked
                    FDeferred.push_back({static_cast<uint32_t>(FUnexamined.size()), error, matched});
                    FUnexamined.emplace_back(reader->NameView());
                    if (recording) FListing->AddFileIfWanted(reader->NameView());
                    break;
                }
                if (FPool) {  // after the lines of the entries read before it
                    HandOver(Level);
                    DrainPool();
                }
                FEntries.RefuseUnexamined(path, matched ? name : nullptr, error, Level.Notes->Unexaminable);
                if (recording) {  // refused there too
                    const uint32_t slot = FListing->AddFileIfWanted(reader->NameView());
                    if (slot != TListing::NoSlot) FListing->SetDetails(slot, TSearchRec(), error);
                }
                break;
            }
            case TEntryKind::Hidden:    // never: ClassifyEntry is not asked to tell
            case TEntryKind::System:    // devices, pipes, sockets: never listed
            case TEntryKind::Vanished:  // gone since the listing
                break;
        }
    }
    if (FReadAhead && listed.empty()) FReadAhead->ReadHere(entries);
    if (FPool) HandOver(Level);
    if (FRankedAway)
        HandOverRanked(Level, reader->Error() == 0);
    else if (FRankedSet)
        ActOnRanked(Level, reader->Error() == 0);
    if (reader->Error() != 0) ReportUnreadable(path, reader->Error());
}

// A selected file or link as the folder is read. The action may pass it over or lend its details
// by the inode the listing gives it (TAction::BeforeLook); else, with a pool, it is gathered for
// the workers, in parts so that they start on a large folder early. The walk's first entry, and
// one whose details are lent (after the lines of the entries handed over before it), are handled
// here.
void TWalk::ProcessListed(TLevel& Level, const TDirectoryReader& Reader, uint32_t Slot) {
    const TAction::TListed listed = FAction.BeforeLook(Reader.Inode(), Reader.Name());
    if (listed.What == TAction::TListed::TWhat::Pass) return;
    const TSearchRec* known = listed.What == TAction::TListed::TWhat::Known ? listed.Details : nullptr;
    if (FPool && FActedHere && !known) {
        Batch(Level, Reader.NameView(), Slot);
        return;
    }
    if (FPool && known) {
        HandOver(Level);
        DrainPool();
    }
    FActedHere = true;
    if (FEntries.Process(FFolders.Handle(), FFolders.Path(), Reader.Name(), Level.Notes->Unexaminable, known))
        Level.Notes->Removed = true;
    RecordHere(FFolders.Handle(), Reader.Name(), Slot);
}

// Hands the folder's set to the pool, to be ranked and its entries handled once every result is
// back (FinishRanked), in the order read. A folder with nothing to look at, or without a handle to
// spare, is handled here, after the lines of the folders before it.
void TWalk::HandOverRanked(TLevel& Level, bool Whole) {
    if (FDeferred.empty()) {  // nothing here for the selection: no line, no look
        FSetNames.clear();
        FUnexamined.clear();
        return;
    }
    const bool acts = std::any_of(FDeferred.begin(), FDeferred.end(), [](const TDeferred& E) { return E.Error == 0; });
    TFileHandle dir = acts ? SpareHandle() : TFileHandle();
    if (!dir) {
        DrainPool();
        ActOnRanked(Level, Whole);
        return;
    }
    NotePooled(Level);
    Level.Notes->Ranked = std::make_unique<TRankedFolder>();
    TRankedFolder& ranked = *Level.Notes->Ranked;
    ranked.Names = FSetNames;
    ranked.Unexamined = std::move(FUnexamined);
    ranked.Deferred = std::move(FDeferred);
    ranked.Whole = Whole;
    FPool.Add(std::move(dir), FFolders.Identity().Inode, Level.Notes, std::move(FSetNames));
    FSetNames.clear();
    FUnexamined.clear();
    FDeferred.clear();
}

// Every result of a ranked folder's set is back: the action ranks the set by them, then its
// entries are handled in the order read, as ActOnRanked does.
void TWalk::FinishRanked(TFolderNotes& Notes) {
    const std::unique_ptr<TRankedFolder> ranked = std::move(Notes.Ranked);
    std::vector<TAction::TExamined> examined(ranked->Results.size());
    for (size_t i = 0; i < examined.size(); ++i) {
        const TEntryResult& result = ranked->Results[i];
        examined[i].Failed = result.Kind == TEntryResult::TKind::Unexamined;
        if (!examined[i].Failed && !result.Rec.Name.empty()) examined[i].Details = &result.Rec;
    }
    if (!StopRequested(FHooks)) FAction.FolderExamined(Notes.Path, ranked->Names, examined, ranked->Whole);
    for (const TDeferred& entry : ranked->Deferred) {
        if (StopRequested(FHooks)) break;
        if (entry.Error != 0) {
            FEntries.RefuseUnexamined(Notes.Path, entry.Matched ? ranked->Unexamined[entry.Name].c_str() : nullptr,
                                      entry.Error, Notes.Unexaminable);
            continue;
        }
        const TEntryResult& result = ranked->Results[entry.Name];
        if (result.Kind == TEntryResult::TKind::Unexamined)
            FEntries.RefuseUnexamined(Notes.Path, ranked->Names[entry.Name].c_str(), result.Error, Notes.Unexaminable);
        else if (result.Kind == TEntryResult::TKind::Selected)
            FAction.ReportExamined(Notes.Path, result.Rec, FEntries.NeedsDetails());
    }
}

// A file or link of a folder the action ranks: a name of the set, and an entry to handle when the
// selection wants it (the selection's names are all of the set's).
void TWalk::DeferRanked(std::string_view Name) {
    if (!FRankedSet->NameWanted(Name)) return;
    if (FSelection.NameWanted(Name)) FDeferred.push_back({static_cast<uint32_t>(FSetNames.size())});
    FSetNames.emplace_back(Name);
}

// Once the folder is read (Whole when to its end): the action ranks its files of the set, where
// the selection wants any of them, then its entries are handled in the order read.
void TWalk::ActOnRanked(TLevel& Level, bool Whole) {
    const bool acts = std::any_of(FDeferred.begin(), FDeferred.end(), [](const TDeferred& E) { return E.Error == 0; });
    const TFileHandle& dir = FFolders.Handle();
    const std::string& path = FFolders.Path();
    if (acts && !StopRequested(FHooks)) FAction.FolderRead(dir, path, FSetNames, Whole);
    for (const TDeferred& entry : FDeferred) {
        if (StopRequested(FHooks)) break;
        if (entry.Error != 0) {
            FEntries.RefuseUnexamined(path, entry.Matched ? FUnexamined[entry.Name].c_str() : nullptr, entry.Error,
                                      Level.Notes->Unexaminable);
        } else if (FEntries.Process(dir, path, FSetNames[entry.Name].c_str(), Level.Notes->Unexaminable,
                                    FAction.FolderDetails(entry.Name))) {
            Level.Notes->Removed = true;
        }
    }
    FSetNames.clear();
    FUnexamined.clear();
    FDeferred.clear();
}

// The reports of a folder follow the lines of the entries handed over before them.
void TWalk::ReportUnreadable(const std::string& Path, int Error) {
    DrainPool();
    if (FHooks.OnUnreadableDirectory) FHooks.OnUnreadableDirectory(Path, Error);
}

void TWalk::ReportMoved(const std::string& Path) {
    DrainPool();
    if (FHooks.OnMovedDirectory) FHooks.OnMovedDirectory(Path);
}

// Every mask walks the whole tree of a listed directory before the next mask starts, and the
// lines come in that order. The folders are read from the file system once per listed directory:
// the first mask's walk records what the others need (see TListing).
// With emptied folders removed, every walk notes where it removed entries and the last mask's
// walk removes the folders that are then empty.
void WalkListedDirectory(const std::string& Dir, const std::vector<TSelection>& Selections, const TRunPlan& Plan,
                         const TWalkHooks& Hooks, TAction& Action) {
    TTouchedFolders touched;
    const auto run = [&](TWalk&& Walk, size_t Index) {
        if (Plan.RemoveEmptiedFolders) Walk.RemoveEmptiedFolders(touched, Index + 1 == Selections.size());
        Walk.Run();
    };
    if (Selections.size() == 1) {
        run(TWalk(Plan, Hooks, Dir, Selections.front(), Action), 0);
        return;
    }
    TListing listing(std::span<const TSelection>(Selections).subspan(1));
    run(TWalk(Plan, Hooks, Dir, Selections.front(), Action, &listing, TWalkMode::Record), 0);
    for (size_t i = 1; i < Selections.size() && !StopRequested(Hooks); ++i) {
        if (listing.Usable())
            ReplayListing(listing, Dir, Selections[i], Hooks, Action, Plan.RemoveEmptiedFolders ? &touched : nullptr,
                          i + 1 == Selections.size());
        else
            run(TWalk(Plan, Hooks, Dir, Selections[i], Action), i);
    }
}
