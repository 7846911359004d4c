#include "Listing.h"

#include "Action.h"
#include "DirSearch.h"
#include "PathChase.h"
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
// the walk's order and opens a folder only when it needs its handle. Handles are held open along
// the path to the folder in hand: the listed directory's and the deepest Hooks.HandleWindow
// ones; a folder whose handle was closed is opened again by name from the deepest one still open.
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

    // One folder on the path from the listed directory to the folder in hand.
    struct TStep {
        uint32_t Folder = 0;
        TFileHandle Handle;
        size_t PathLength = 0;
        bool Lost = false;  // no longer the folder that was listed, or cannot be opened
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
    bool OpenStep(size_t Index);
    void CloseExcessHandles();
    bool ReleaseHandle(size_t Below);
    bool CloseShallowestHandle(size_t Below);
    void ReportUnreadable(size_t Index, int Error) const;
    void StartPool();
    void HandOver(std::vector<std::string>& Names);

    const TListing& FListing;
    const std::string& FDir;
    const TSelection& FSelection;
    const TWalkHooks& FHooks;
    TAction& FAction;
    TEntrySequence FEntries;
    const bool FKnown;        // a preview that lists its files from the details the first walk found
    const bool FNeedFolder;   // the action or the stat needs the folder's handle
    TTouchedFolders* const FTouched;
    const bool FRemoveEmptied;
    std::vector<TStep> FChain;
    std::string FPath;  // the path of the deepest step
    size_t FOpenHandles = 0;
    size_t FShallowestOpen = 1;  // below it no step but the listed directory holds a handle
    const size_t FWindow = FHooks.HandleWindow;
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
    TFileHandle dir = DuplicateHandle(step.Handle);
    if (!dir) {
        FPool.Drain();
        dir = DuplicateHandle(step.Handle);
    }
    if (!dir) {
        for (const std::string& name : Names)
            if (FEntries.Process(step.Handle, FPath, name.c_str(), step.Notes().Unexaminable)) step.Notes().Removed = true;
        Names.clear();
        return;
    }
    step.Notes().Path = FPath;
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
    if (FChain.empty()) {
        FPath = FDir;
    } else {
        FPath.resize(FChain.back().PathLength);
        FPath += '/';
        FPath += FListing.FolderName(Folder);
        step.Lost = FChain.back().Lost;
    }
    step.PathLength = FPath.size();
    FChain.push_back(std::move(step));
    FShallowestOpen = std::max<size_t>(1, std::min(FShallowestOpen, FChain.size() - 1));
    return true;
}

// Pops the deepest step, whose subtree is done; never the listed directory's.
void TReplay::Leave() {
    if (FTouched) FPool.Drain();  // whether the folder is emptied rests on every outcome in it
    TStep finished = std::move(FChain.back());
    FChain.pop_back();
    if (finished.Handle) --FOpenHandles;
    if (FTouched) SettleEmptied(finished);
    FPath.resize(FChain.back().PathLength);
}

// Once a folder's subtree is done (FolderToRemove), with the folders on the way opened for its removal.
void TReplay::SettleEmptied(const TStep& Finished) {
    const TListing::TFolder& folder = FListing.Folder(Finished.Folder);
    // FPath is still the finished folder's.
    if (!FolderToRemove(*FTouched, FRemoveEmptied, folder.Device, folder.Inode, Finished.Removed(), FHooks) ||
        !OpenPath())
        return;
    if (FAction.RemoveEmptiedFolder(FChain.back().Handle, FPath, FListing.FolderName(Finished.Folder), folder.Device,
                                    folder.Inode))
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
        const TFileHandle& dir = FNeedFolder ? step.Handle : FNoHandle;
        if (FEntries.Process(dir, FPath, name, step.Notes().Unexaminable)) step.Notes().Removed = true;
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
            FEntries.RefuseUnexamined(FPath, Name, error, step.Notes().Unexaminable);
            return;
        case TListing::TDetails::TState::Examined:
            FEntries.Process(FNoHandle, FPath, Name, step.Notes().Unexaminable, &rec);
            return;
    }
}

// Opens the deepest step's folder, and any folder on the way to it whose handle is closed.
bool TReplay::OpenPath() {
    if (FChain.back().Handle) return true;
    size_t open = FChain.size() - 1;
    while (open > 0 && !FChain[open - 1].Handle) --open;
    for (size_t i = open; i < FChain.size(); ++i)
        if (!OpenStep(i)) return false;
    return true;
}

// Opens one step's folder relative to its parent's handle, links not followed, and checks that it
// is still the folder that was listed and not a mount point. A step that fails is lost, with every
// step below it.
bool TReplay::OpenStep(size_t Index) {
    TStep& step = FChain[Index];
    if (step.Lost) return false;
    const TListing::TFolder& folder = FListing.Folder(step.Folder);
    std::string refusal;
    // Out of handles: give up the shallowest one kept (reopened when needed) and try again.
    TFileHandle handle = Index == 0 ? OpenDirectoryChased(FDir, refusal)
                                    : OpenSubdirectoryReleasing(FChain[Index - 1].Handle, FListing.FolderName(step.Folder),
                                                                [&] { return ReleaseHandle(Index - 1); });
    dev_t device = 0;
    ino_t inode = 0;
    bool mountRoot = false;
    if (!handle) {
        // Gone, or swapped for a link or a file since the listing: a change, not a refusal.
        const int error = errno;
        FPool.Drain();  // a report follows the lines of the entries handed over before
        if (Index == 0) ReportUnopened(FHooks, FDir, error, refusal);
        else if (error != ENOENT && error != ELOOP && error != ENOTDIR) ReportUnreadable(Index, error);
    } else if (IdentifyDirectory(handle, device, inode, mountRoot) && device == folder.Device &&
               inode == folder.Inode && (Index == 0 || !mountRoot)) {
        step.Handle = std::move(handle);
        ++FOpenHandles;
        CloseExcessHandles();
        return true;
    }
    for (size_t i = Index; i < FChain.size(); ++i) FChain[i].Lost = true;
    return false;
}

// Keeps the listed directory's handle and those of the deepest steps; closes the shallowest other.
void TReplay::CloseExcessHandles() {
    if (FOpenHandles > FWindow + 1) CloseShallowestHandle(FChain.size() - 1);
}

// Gives up a handle for an open that found none left: the pool gives back the handles of the
// folders handed over, else the shallowest step's handle is closed.
bool TReplay::ReleaseHandle(size_t Below) {
    if (FPool.Holds()) {
        FPool.Drain();
        return true;
    }
    return CloseShallowestHandle(Below);
}

// Closes the shallowest open handle of a step below the listed directory and above step Below.
bool TReplay::CloseShallowestHandle(size_t Below) {
    while (FShallowestOpen < Below && !FChain[FShallowestOpen].Handle) ++FShallowestOpen;
    if (FShallowestOpen >= Below) return false;
    FChain[FShallowestOpen].Handle.Reset();
    --FOpenHandles;
    return true;
}

void TReplay::ReportUnreadable(size_t Index, int Error) const {
    if (FHooks.OnUnreadableDirectory) FHooks.OnUnreadableDirectory(FPath.substr(0, FChain[Index].PathLength), Error);
}

}  // namespace

void ReplayListing(const TListing& Listing, const std::string& Dir, const TSelection& Selection,
                   const TWalkHooks& Hooks, TAction& Action, TTouchedFolders* Touched,
                   bool RemoveEmptied) {
    TReplay(Listing, Dir, Selection, Hooks, Action, Touched, RemoveEmptied).Run();
}
