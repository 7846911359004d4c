#include "Walk.h"

#include "Action.h"
#include "DirSearch.h"
#include "Selection.h"

#include <cerrno>
#include <memory>
#include <set>
#include <span>
#include <utility>

namespace {

// What the first mask's walk of a listed directory saw, kept so that the later masks need not read
// every folder again: for each folder it entered, its identity, the names of its files and links
// that a later mask matches, and the folders it entered below, in listing order. The later masks
// still open every folder through its parent's handle and stat or delete each file there, so a
// file that an earlier mask deleted is simply not found again. Names are kept up to a budget; past
// it the listing is dropped and the later masks read the folders again.
class TListing {
public:
    struct TFolder {
        dev_t Device = 0;
        ino_t Inode = 0;
        std::string Files;  // names, each ended by '\0'
        std::vector<std::pair<std::string, size_t>> Subfolders;  // name, index in the listing
    };

    explicit TListing(std::span<const TSelection> LaterSelections) : FLaterSelections(LaterSelections) {}

    bool Usable() const noexcept { return FComplete && !FOverflowed; }
    void MarkComplete() noexcept { FComplete = true; }
    const TFolder& Folder(size_t Index) const { return FFolders[Index]; }

    // True when a later mask matches Name, so that it must be kept.
    bool Wanted(std::string_view Name) const {
        for (const TSelection& selection : FLaterSelections)
            if (selection.NameWanted(Name)) return true;
        return false;
    }

    size_t AddFolder(dev_t Device, ino_t Inode) {
        if (FOverflowed) return 0;
        FFolders.emplace_back();
        FFolders.back().Device = Device;
        FFolders.back().Inode = Inode;
        return FFolders.size() - 1;
    }

    void AddSubfolder(size_t Parent, const std::string& Name, size_t Child) {
        if (FOverflowed) return;
        FFolders[Parent].Subfolders.emplace_back(Name, Child);
        Charge(Name.size() + sizeof(std::pair<std::string, size_t>));
    }

    void AddFileIfWanted(size_t Folder, std::string_view Name) {
        if (FOverflowed || !Wanted(Name)) return;
        FFolders[Folder].Files.append(Name).push_back('\0');
        Charge(Name.size() + 1);
    }

private:
    static constexpr size_t Budget = size_t(32) << 20;  // about a million and a half names

    void Charge(size_t Bytes) {
        FBytes += Bytes;
        if (FBytes <= Budget) return;
        FOverflowed = true;
        std::vector<TFolder>().swap(FFolders);
    }

    std::span<const TSelection> FLaterSelections;
    std::vector<TFolder> FFolders;  // FFolders[0] is the listed directory
    size_t FBytes = 0;
    bool FComplete = false;
    bool FOverflowed = false;
};

// The folders, by identity, in which this run removed an entry: the ones that may have been
// emptied. Kept across the masks' walks of one listed directory.
using TTouchedFolders = std::set<std::pair<dev_t, ino_t>>;

enum class TWalkMode {
    Live,    // reads every folder
    Record,  // reads every folder and keeps what the later masks need in a listing
    Replay,  // takes the folders' names from the listing made by the first mask
};

// Walks one listed directory for one mask without recursion: an explicit stack holds one level per
// directory on the current path, with the names of the subdirectories still to visit. Only the
// deepest MaxOpenHandles levels (and the listed directory) keep their handle open; a level whose
// handle was closed is reopened through ".." of its child and checked to be the same directory.
class TWalk {
public:
    TWalk(const TWalkOptions& Options, const std::string& Dir, const TSelection& Selection,
          TAction& Action, TListing* Listing = nullptr, TWalkMode Mode = TWalkMode::Live)
        : FOptions(Options), FSelection(Selection), FAction(Action), FPath(Dir),
          FNeedDetails(Selection.NeedsDetails() || Action.NeedsDetails()),
          FListing(Listing), FMode(Listing ? Mode : TWalkMode::Live) {}

    // Keeps track of the folders in which this walk removes entries, in Touched; when Remove,
    // this walk also removes each folder of Touched once its subtree is done and it is empty.
    void RemoveEmptiedFolders(TTouchedFolders& Touched, bool Remove) {
        FTouched = &Touched;
        FRemoveEmptied = Remove;
    }

    void Run();

private:
    static constexpr size_t MaxOpenHandles = 48;

    struct TLevel {
        TFileHandle Handle;
        dev_t Device = 0;
        ino_t Inode = 0;
        size_t PathLength = 0;
        std::vector<std::string> Subdirectories;
        size_t NextSubdirectory = 0;
        size_t Folder = 0;  // this directory's place in the listing (Record and Replay)
        bool Removed = false;  // this walk removed an entry of this directory
    };

    bool Enter(TFileHandle Handle);
    bool EnterNextSubdirectory(TLevel& Level);
    bool Leave();
    bool PlaceInListing(TLevel& Level);
    void ProcessDirectory(TLevel& Level);
    void ReplayDirectory(TLevel& Level);
    void ProcessMatch(TLevel& Level, const char* Name);
    void SettleEmptied(const TLevel& Finished, TLevel& Parent);
    void CloseExcessHandles();
    void ReportUnreadable(const std::string& Path, int Error) const;

    const TWalkOptions& FOptions;
    const TSelection& FSelection;
    TAction& FAction;
    std::string FPath;        // the path of the deepest level
    const bool FNeedDetails;  // the selection or the action needs a stat
    TListing* const FListing;
    const TWalkMode FMode;
    dev_t FRootDevice = 0;
    std::vector<TLevel> FLevels;
    TSearchRec FRec;  // reused for every matched file
    TTouchedFolders* FTouched = nullptr;
    bool FRemoveEmptied = false;
};

}  // namespace

void TWalk::Run() {
    TFileHandle root = OpenListedDirectory(FPath);
    if (!root) {
        ReportUnreadable(FPath, errno);  // missing or unreadable: no lines
        return;
    }
    dev_t device;
    ino_t inode;
    if (!IdentifyHandle(root, device, inode)) return;
    FRootDevice = device;
    if (!Enter(std::move(root))) return;
    while (!FLevels.empty()) {
        TLevel& level = FLevels.back();
        if (level.NextSubdirectory < level.Subdirectories.size()) {
            EnterNextSubdirectory(level);
        } else if (!Leave()) {
            return;
        }
    }
    if (FMode == TWalkMode::Record) FListing->MarkComplete();
}

// Pushes a level for an open directory handle whose path is FPath, and processes its files.
bool TWalk::Enter(TFileHandle Handle) {
    TLevel level;
    if (!IdentifyHandle(Handle, level.Device, level.Inode)) return false;
    if (level.Device != FRootDevice) return false;  // another file system: a mount point
    // A bind mount keeps the device: below the listed folder, any mount root is a mount point.
    if (!FLevels.empty() && IsMountRoot(Handle)) return false;
    if (!PlaceInListing(level)) return false;
    level.Handle = std::move(Handle);
    level.PathLength = FPath.size();
    FLevels.push_back(std::move(level));
    CloseExcessHandles();
    if (FMode == TWalkMode::Replay)
        ReplayDirectory(FLevels.back());
    else
        ProcessDirectory(FLevels.back());
    return true;
}

// Finds (Replay) or makes (Record) the listing's folder of a level about to be pushed; its parent,
// if any, is the deepest level, whose current subdirectory it is. False when a replayed folder is
// no longer the one that was listed: it is then not entered.
bool TWalk::PlaceInListing(TLevel& Level) {
    if (FMode == TWalkMode::Live) return true;
    TLevel* parent = FLevels.empty() ? nullptr : &FLevels.back();
    if (FMode == TWalkMode::Record) {
        Level.Folder = FListing->AddFolder(Level.Device, Level.Inode);
        if (parent)
            FListing->AddSubfolder(parent->Folder, parent->Subdirectories[parent->NextSubdirectory - 1],
                                   Level.Folder);
        return true;
    }
    Level.Folder = parent ? FListing->Folder(parent->Folder).Subfolders[parent->NextSubdirectory - 1].second : 0;
    const TListing::TFolder& folder = FListing->Folder(Level.Folder);
    return folder.Device == Level.Device && folder.Inode == Level.Inode;
}

bool TWalk::EnterNextSubdirectory(TLevel& Level) {
    const std::string& name = Level.Subdirectories[Level.NextSubdirectory++];
    // O_NOFOLLOW: a subdirectory swapped for a link since the listing is not opened.
    TFileHandle child = OpenSubdirectory(Level.Handle, name.c_str());
    if (!child) {
        // Gone, or swapped for a link or a file since the listing: a change, not a refusal.
        const int error = errno;
        if (error != ENOENT && error != ELOOP && error != ENOTDIR)
            ReportUnreadable(FPath.substr(0, Level.PathLength) + "/" + name, error);
        return false;
    }
    FPath.resize(Level.PathLength);
    FPath += '/';
    FPath += name;
    if (Enter(std::move(child))) return true;
    FPath.resize(Level.PathLength);
    return false;
}

// Pops the deepest level. Returns false when the parent, reopened through "..", is no longer the
// directory it was (the tree was moved during the run): the walk then stops.
bool TWalk::Leave() {
    TLevel finished = std::move(FLevels.back());
    FLevels.pop_back();
    if (FLevels.empty()) return true;
    TLevel& parent = FLevels.back();
    if (!parent.Handle) {
        TFileHandle reopened = OpenParentDirectory(finished.Handle);
        dev_t device;
        ino_t inode;
        if (!reopened || !IdentifyHandle(reopened, device, inode) || device != parent.Device ||
            inode != parent.Inode) {
            FLevels.clear();
            return false;
        }
        parent.Handle = std::move(reopened);
    }
    if (FTouched) SettleEmptied(finished, parent);
    FPath.resize(parent.PathLength);
    return true;
}

// Once a folder's subtree is done (FPath is still its path): remembers it when this walk removed
// an entry there; in the removing walk, a folder where this run removed anything is removed if it
// is now empty, which counts as a removal in its parent. A folder that was already empty is never
// in the set, and the listed folder never reaches here.
void TWalk::SettleEmptied(const TLevel& Finished, TLevel& Parent) {
    const auto identity = std::make_pair(Finished.Device, Finished.Inode);
    if (Finished.Removed) FTouched->insert(identity);
    if (!FRemoveEmptied || !FTouched->contains(identity)) return;
    const std::string& name = Parent.Subdirectories[Parent.NextSubdirectory - 1];
    if (FAction.RemoveEmptiedFolder(Parent.Handle, FPath, name.c_str())) Parent.Removed = true;
}

// Keeps the listed directory's handle and those of the deepest levels; closes the one that just
// fell out of that window.
void TWalk::CloseExcessHandles() {
    if (FLevels.size() <= MaxOpenHandles + 1) return;
    FLevels[FLevels.size() - 1 - MaxOpenHandles].Handle.Reset();
}

// One pass over the directory: matched files are handled as they are read, subdirectories are
// collected for later when the job is recursive. When recording, the names the later masks need
// are kept too.
void TWalk::ProcessDirectory(TLevel& Level) {
    if (FOptions.OnProgress) FOptions.OnProgress();
    const bool recursive = FOptions.Recursive;
    const bool recording = FMode == TWalkMode::Record;
    auto reader = std::make_unique<TDirectoryReader>(Level.Handle);
    while (reader->Next()) {
        const char* name = reader->Name();
        if (name[0] == '.' && !FSelection.ShowsHidden()) continue;  // hidden
        // A file system that does not report types costs a stat only where the answer matters.
        if (!reader->TypeKnown() && !recursive && !FSelection.NameWanted(reader->NameView()) &&
            !(recording && FListing->Wanted(reader->NameView())))
            continue;
        switch (ClassifyEntry(Level.Handle, *reader, FSelection.ShowsHidden())) {
            case TEntryKind::File:  // a regular file
            case TEntryKind::Link:  // a link is an entry of its own, never followed
                if (FSelection.NameWanted(reader->NameView())) ProcessMatch(Level, name);
                if (recording) FListing->AddFileIfWanted(Level.Folder, reader->NameView());
                break;
            case TEntryKind::Directory:  // entered after this directory's own files, unless skipped
                if (recursive && FSelection.FolderWanted(reader->NameView()))
                    Level.Subdirectories.emplace_back(name);
                break;
            case TEntryKind::Hidden:    // never listed nor entered, unless asked for
            case TEntryKind::System:    // devices, pipes, sockets: never listed
            case TEntryKind::Vanished:  // gone since the listing
                break;
        }
    }
    if (reader->Error() != 0) ReportUnreadable(FPath, reader->Error());
}

void TWalk::ReportUnreadable(const std::string& Path, int Error) const {
    if (FOptions.OnUnreadableDirectory) FOptions.OnUnreadableDirectory(Path, Error);
}

// The same pass for a later mask, over the names the first mask's walk kept for this directory.
void TWalk::ReplayDirectory(TLevel& Level) {
    if (FOptions.OnProgress) FOptions.OnProgress();
    const TListing::TFolder& folder = FListing->Folder(Level.Folder);
    const char* const end = folder.Files.data() + folder.Files.size();
    for (const char* name = folder.Files.data(); name < end;) {
        const std::string_view nameView(name);
        if (FSelection.NameWanted(nameView)) ProcessMatch(Level, name);
        name += nameView.size() + 1;
    }
    if (!FOptions.Recursive) return;
    for (const auto& subfolder : folder.Subfolders) Level.Subdirectories.push_back(subfolder.first);
}

void TWalk::ProcessMatch(TLevel& Level, const char* Name) {
    if (FNeedDetails) {
        if (!ReadEntryDetails(Level.Handle, Name, FRec)) return;  // vanished since the listing
    } else {
        FRec.Name = Name;
    }
    if (FSelection.EntryWanted(FRec) && FAction.Apply(Level.Handle, FPath, Name, FRec)) Level.Removed = true;
}

// Every mask walks the whole tree of a listed directory before the next mask starts, and the
// lines come in that order. The folders are read from the file system once per listed directory:
// the first mask's walk records what the others need (see TListing).
// With emptied folders removed, every walk notes where it removed entries and the last mask's
// walk removes the folders that are then empty.
void WalkListedDirectory(const std::string& Dir, const std::vector<TSelection>& Selections,
                         const TWalkOptions& Options, TAction& Action) {
    TTouchedFolders touched;
    const auto run = [&](TWalk&& Walk, size_t Index) {
        if (Options.RemoveEmptiedFolders) Walk.RemoveEmptiedFolders(touched, Index + 1 == Selections.size());
        Walk.Run();
    };
    if (Selections.size() == 1) {
        run(TWalk(Options, Dir, Selections.front(), Action), 0);
        return;
    }
    TListing listing(std::span<const TSelection>(Selections).subspan(1));
    run(TWalk(Options, Dir, Selections.front(), Action, &listing, TWalkMode::Record), 0);
    for (size_t i = 1; i < Selections.size(); ++i) {
        if (listing.Usable())
            run(TWalk(Options, Dir, Selections[i], Action, &listing, TWalkMode::Replay), i);
        else
            run(TWalk(Options, Dir, Selections[i], Action), i);
    }
}
