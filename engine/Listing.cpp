#include "Listing.h"

#include "Action.h"
#include "DirSearch.h"
#include "FolderPath.h"
#include "Selection.h"
#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

bool TListing::Wanted(std::string_view Name) const {
    for (const TSelection& selection : FLaterSelections)
        if (selection.NameWanted(Name)) return true;
    return false;
}

uint32_t TListing::AddFolder(uint32_t Parent, std::string_view Name, dev_t Device, ino_t Inode) {
    if (FOverflowed) return 0;
    TFolder folder;
    folder.Device = Device;
    folder.Inode = Inode;
    folder.Parent = Parent;
    folder.Depth = Parent == NoParent ? 0 : FFolders[Parent].Depth + 1;
    folder.Name = static_cast<uint32_t>(FNames.size());
    folder.FirstSlot = static_cast<uint32_t>(FDetails.size());
    FFolders.push_back(folder);
    Append(Name);
    if (FOverflowed) return 0;
    FFolders.back().Files = static_cast<uint32_t>(FNames.size());
    return static_cast<uint32_t>(FFolders.size() - 1);
}

uint32_t TListing::AddFileIfWanted(std::string_view Name) {
    if (FOverflowed || !Wanted(Name)) return NoSlot;
    if (FKeepDetails) AddDetailsSlot();
    const uint32_t slot = FKeepDetails ? static_cast<uint32_t>(FDetails.size() - 1) : NoSlot;
    Append(Name);
    return FOverflowed ? NoSlot : slot;
}

void TListing::SetDetails(uint32_t Slot, const TSearchRec& Rec, int Error) {
    if (!FKeepDetails || Slot >= FDetails.size()) return;
    TDetails& details = FDetails[Slot];
    if (details.State == TDetails::TState::Pending) ++FDetailsSet;
    if (Error != 0) {
        details.State = TDetails::TState::Unexamined;
        details.Error = static_cast<int16_t>(Error);
    } else if (Rec.Name.empty()) {
        details.State = TDetails::TState::Vanished;
    } else {
        details.State = TDetails::TState::Examined;
        details.Size = Rec.Size;
        details.UnixTime = Rec.UnixTime;
        details.AccessTime = Rec.AccessTime;
        details.ChangeTime = Rec.ChangeTime;
        details.Blocks = Rec.Blocks;
        details.Inode = Rec.Inode;
        details.Links = Rec.Links;
        details.Uid = Rec.Uid;
        details.Gid = Rec.Gid;
        details.AccessNsec = Rec.AccessNsec;
        details.ModifiedNsec = Rec.ModifiedNsec;
        details.ChangeNsec = Rec.ChangeNsec;
        details.ReadOnly = Rec.ReadOnly;
    }
}

TListing::TDetails::TState TListing::FileDetails(size_t Folder, size_t Nth, const char* Name, TSearchRec& Rec,
                                                int& Error) const {
    const TDetails& details = FDetails[FFolders[Folder].FirstSlot + Nth];
    Error = details.Error;
    if (details.State != TDetails::TState::Examined) return details.State;
    Rec.Name = Name;
    Rec.Size = details.Size;
    Rec.Time = UnixTimeToDateTime(static_cast<std::time_t>(details.UnixTime));
    Rec.UnixTime = details.UnixTime;
    Rec.ReadOnly = details.ReadOnly;
    Rec.Device = FFolders[Folder].Device;
    Rec.Inode = details.Inode;
    Rec.AccessTime = details.AccessTime;
    Rec.ChangeTime = details.ChangeTime;
    Rec.Blocks = details.Blocks;
    Rec.Links = details.Links;
    Rec.Uid = details.Uid;
    Rec.Gid = details.Gid;
    Rec.AccessNsec = details.AccessNsec;
    Rec.ModifiedNsec = details.ModifiedNsec;
    Rec.ChangeNsec = details.ChangeNsec;
    return details.State;
}

// A slot for the next file's details. The slots grow by doubling up to the budget and then to the
// budget exactly, so that the budget holds as many files as it says, not half as many.
void TListing::AddDetailsSlot() {
    constexpr size_t most = DetailsBudget / sizeof(TDetails);
    if (FDetails.size() == most) {
        DropDetails();
        return;
    }
    if (FDetails.size() == FDetails.capacity()) FDetails.reserve(std::min(most, std::max<size_t>(64, 2 * FDetails.size())));
    FDetails.emplace_back();
}

// Past their budget the details go, the names stay: the later masks then look at their files.
void TListing::DropDetails() {
    FKeepDetails = false;
    std::vector<TDetails>().swap(FDetails);
    FDetailsSet = 0;
}

std::string_view TListing::FolderFiles(size_t Index) const {
    const size_t end = Index + 1 < FFolders.size() ? FFolders[Index + 1].Name : FNames.size();
    return std::string_view(FNames.data() + FFolders[Index].Files, end - FFolders[Index].Files);
}

void TListing::Append(std::string_view Name) {
    FNames.insert(FNames.end(), Name.begin(), Name.end());
    FNames.push_back('\0');
    CheckBudget();
}

// Offsets are 32 bits: a budget above 4 GiB would need wider ones.
void TListing::CheckBudget() {
    if (Bytes() <= std::min<size_t>(FBudget, UINT32_MAX)) return;
    FOverflowed = true;
    std::vector<TFolder>().swap(FFolders);
    std::vector<char>().swap(FNames);
    DropDetails();
}

namespace {

// One later mask's walk over the listing (see ReplayListing): it goes through the listed folders in
// the walk's order and opens a folder only when it needs its handle. The folder core (TFolderPath)
// holds the handles along the path to the folder in hand, each folder known by the identity the
// listing gives it; a folder whose handle was closed is opened again by name from the deepest one
// still open. A folder that is no longer the one listed is left with everything below it.
//
// Where the entries may be handled away from the run's thread (TEntrySequence::ActsAway) and there
// is more than one worker, each folder's wanted names go to a pool (FolderPool.h) with a handle of
// their own on the folder, as in the first walk; their outcomes are reported on this thread in the
// order of the listing. The pool is drained before anything that must follow the lines so far: a
// folder's report, an emptied folder's removal and the walk's end.
class TReplay {
public:
    TReplay(const TListing& Listing, const std::string& Dir, const TSelection& Selection,
            const TWalkHooks& Hooks, TAction& Action, TTouchedFolders* Touched, bool RemoveEmptied)
        : FListing(Listing), FDir(Dir), FSelection(Selection), FHooks(Hooks), FAction(Action),
          FFolders(Hooks.HandleWindow, [this] { return ReleaseHandle(); }),
          FEntries(Selection, Action, Hooks), FKnown(Listing.HasDetails() && FEntries.PreviewExamines()),
          FNeedFolder((FEntries.NeedsDetails() && !FKnown) || Action.NeedsDirectory()),
          FTouched(Touched),
          FRemoveEmptied(RemoveEmptied) {}

    void Run();

private:
    // What the outcomes of a folder's entries note in it; shared with the pool, whose outcomes
    // may come after the walk has left the folder, and read and written on the run's thread only.
    struct TFolderNotes {
        std::string Path;           // the folder's path, once its names are handed to the pool
        bool Removed = false;       // this walk removed an entry of this folder
        bool Unexaminable = false;  // an entry could not be examined; the folder is reported
    };

    // One folder on the path from the listed directory to the folder in hand, beside its step of
    // FFolders.
    struct TStep {
        uint32_t Folder = 0;
        // Made when the folder first has something to note: most folders hold nothing for a
        // later mask.
        std::shared_ptr<TFolderNotes> SharedNotes;
        TFolderNotes& Notes() {
            if (!SharedNotes) SharedNotes = std::make_shared<TFolderNotes>();
            return *SharedNotes;
        }
        bool Removed() const noexcept { return SharedNotes && SharedNotes->Removed; }
    };

    bool MoveTo(uint32_t Folder);
    void Leave();
    void SettleEmptied(const TStep& Finished);
    void ReplayFolder(uint32_t Folder);
    void ReplayKnown(uint32_t Folder, size_t Nth, const char* Name);
    bool OpenPath();
    bool ReleaseHandle();
    void StartPool();
    void HandOver(std::vector<std::string>& Names);

    const TListing& FListing;
    const std::string& FDir;
    const TSelection& FSelection;
    const TWalkHooks& FHooks;
    TAction& FAction;
    TFolderPath FFolders;  // the handles of the steps, and the deepest step's path
    TEntrySequence FEntries;
    const bool FKnown;        // a preview that lists its files from the details the first walk found
    const bool FNeedFolder;   // the action or the stat needs the folder's handle
    TTouchedFolders* const FTouched;
    const bool FRemoveEmptied;
    std::vector<TStep> FChain;
    const TFileHandle FNoHandle;
    TWalkPool<TFolderNotes> FPool;  // more than one worker (see TReplay)
};

void TReplay::Run() {
    StartPool();
    for (uint32_t i = 0; i < FListing.FolderCount(); ++i) {
        if (StopRequested(FHooks)) break;  // the folders on the way are left as they are
        if (MoveTo(i)) ReplayFolder(i);
    }
    if (!StopRequested(FHooks))
        while (FChain.size() > 1) Leave();
    FPool.Drain();  // after a stop, the entries in the workers' hands are reported, the others dropped
}

void TReplay::StartPool() {
    if (!FEntries.ActsAway() || !FNeedFolder) return;
    const unsigned workers = DeleteWorkers();
    if (workers <= 1) return;
    FPool.Start(
        workers, [this](const TFileHandle& Dir, const std::string& Name) { return FEntries.ProcessAway(Dir, Name); },
        [this](const std::shared_ptr<TFolderNotes>& Notes, const std::string&, TEntryResult& Result) {
            // On this thread, in the order of the listing.
            if (FPool.Report(Result, [&] { return FEntries.ReportAway(Notes->Path, Result, Notes->Unexaminable); }))
                Notes->Removed = true;
        },
        FHooks.Stop);
}

// Hands the deepest step's names over to the pool, with a handle of its own on the folder. Without
// a handle to spare even once the pool has given its own back, they are handled here.
void TReplay::HandOver(std::vector<std::string>& Names) {
    if (Names.empty()) return;
    TStep& step = FChain.back();
    TFileHandle dir = DuplicateHandle(FFolders.Handle());
    if (!dir) {
        FPool.Drain();
        dir = DuplicateHandle(FFolders.Handle());
    }
    if (!dir) {
        for (const std::string& name : Names)
            if (FEntries.Process(FFolders.Handle(), FFolders.Path(), name.c_str(), step.Notes().Unexaminable))
                step.Notes().Removed = true;
        Names.clear();
        return;
    }
    step.Notes().Path = FFolders.Path();
    FPool.Add(std::move(dir), FListing.Folder(step.Folder).Inode, step.SharedNotes, std::move(Names));
    Names.clear();
}

// Makes Folder the deepest step; its parent is on the path already, since the listing is in the
// walk's order.
bool TReplay::MoveTo(uint32_t Folder) {
    const TListing::TFolder& folder = FListing.Folder(Folder);
    while (FChain.size() > folder.Depth) {
        if (FChain.size() == 1) return false;  // a second listed directory: never made by the walk
        Leave();
    }
    if (FChain.size() != folder.Depth || (!FChain.empty() && FChain.back().Folder != folder.Parent))
        return false;  // not in the walk's order: never made by the walk
    TStep step;
    step.Folder = Folder;
    if (FChain.empty())
        FFolders.Begin(FDir, {folder.Device, folder.Inode});
    else
        FFolders.Descend(FListing.FolderName(Folder), {folder.Device, folder.Inode});
    FChain.push_back(std::move(step));
    return true;
}

// Pops the deepest step, whose subtree is done; never the listed directory's.
void TReplay::Leave() {
    if (FTouched) FPool.Drain();  // whether the folder is emptied rests on every outcome in it
    TStep finished = std::move(FChain.back());
    FChain.pop_back();
    if (FFolders.Leave() == TFolderPath::TLeft::Moved) {  // no longer the folders listed: left
        FChain.resize(FFolders.Depth());
        return;
    }
    if (FTouched) SettleEmptied(finished);
}

// Once a folder's subtree is done (FolderToRemove), with the folders on the way opened for its removal.
void TReplay::SettleEmptied(const TStep& Finished) {
    const TListing::TFolder& folder = FListing.Folder(Finished.Folder);
    if (!FolderToRemove(*FTouched, FRemoveEmptied, folder.Device, folder.Inode, Finished.Removed(), FHooks) ||
        !OpenPath())
        return;
    const char* name = FListing.FolderName(Finished.Folder);
    if (FAction.RemoveEmptiedFolder(FFolders.Handle(), FFolders.PathBelow(name), name, folder.Device, folder.Inode))
        FChain.back().Notes().Removed = true;
}

void TReplay::ReplayFolder(uint32_t Folder) {
    if (FHooks.OnProgress) FHooks.OnProgress();
    const std::string_view files = FListing.FolderFiles(Folder);
    std::vector<std::string> handed;  // for the pool
    for (size_t at = 0, nth = 0; at < files.size() && !StopRequested(FHooks); ++nth) {
        const char* name = files.data() + at;
        const std::string_view nameView(name);
        at += nameView.size() + 1;
        if (!FSelection.NameWanted(nameView)) continue;
        if (FKnown) {
            ReplayKnown(Folder, nth, name);
            continue;
        }
        if (FNeedFolder && !OpenPath()) break;  // moved, swapped or unreadable: nothing more here
        if (FPool) {
            handed.emplace_back(nameView);
            continue;
        }
        TStep& step = FChain.back();
        const TFileHandle& dir = FNeedFolder ? FFolders.Handle() : FNoHandle;
        if (FEntries.Process(dir, FFolders.Path(), name, step.Notes().Unexaminable)) step.Notes().Removed = true;
    }
    if (FPool) HandOver(handed);
}

// The Nth kept file of Folder, as the first walk found it: listed from its details, with no look of
// its own, or refused when it could not be examined; no line when it had vanished.
void TReplay::ReplayKnown(uint32_t Folder, size_t Nth, const char* Name) {
    TSearchRec rec;
    int error;
    TStep& step = FChain.back();
    switch (FListing.FileDetails(Folder, Nth, Name, rec, error)) {
        case TListing::TDetails::TState::Pending:
        case TListing::TDetails::TState::Vanished: return;
        case TListing::TDetails::TState::Unexamined:
            FEntries.RefuseUnexamined(FFolders.Path(), Name, error, step.Notes().Unexaminable);
            return;
        case TListing::TDetails::TState::Examined:
            FEntries.Process(FNoHandle, FFolders.Path(), Name, step.Notes().Unexaminable, &rec);
            return;
    }
}

// Opens the deepest step's folder, and any folder on the way to it whose handle is closed, each
// checked to be the folder listed. A folder that cannot be opened is reported, after the lines of
// the entries handed over before; one that is gone or changed is left without a word.
bool TReplay::OpenPath() {
    const TEntered reached = FFolders.Reach();
    if (reached == TEntered::Entered) return true;
    if (reached == TEntered::Unsafe || reached == TEntered::Unreadable) {
        FPool.Drain();
        if (FFolders.FailedDepth() == 0)
            ReportUnopened(FHooks, FDir, FFolders.Error(), FFolders.Refusal());
        else if (FHooks.OnUnreadableDirectory)
            FHooks.OnUnreadableDirectory(FFolders.FailedPath(), FFolders.Error());
    }
    FChain.resize(FFolders.Depth());
    return false;
}

// Gives up a handle for an open that found none left: the pool gives back the handles of the
// folders handed over, else the shallowest step's handle is closed.
bool TReplay::ReleaseHandle() {
    if (FPool.Holds()) {
        FPool.Drain();
        return true;
    }
    return FFolders.CloseShallowest();
}

}  // namespace

void ReplayListing(const TListing& Listing, const std::string& Dir, const TSelection& Selection,
                   const TWalkHooks& Hooks, TAction& Action, TTouchedFolders* Touched,
                   bool RemoveEmptied) {
    TReplay(Listing, Dir, Selection, Hooks, Action, Touched, RemoveEmptied).Run();
}
