#include "ListedFiles.h"

#include "DirSearch.h"
#include "FolderPath.h"
#include "HandleBudget.h"
#include "RunReport.h"
#include "Sys.h"
#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

int64_t ModifiedNs(const struct stat& St) {
    return static_cast<int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
}

constexpr size_t OffsetLimit = UINT32_MAX;

}  // namespace

// ---- The kept list --------------------------------------------------------------------------

void TListedFiles::Clear() {
    // Gives the memory back: a large preview's list is not kept after its act.
    std::vector<TFolder>().swap(FFolders);
    std::string().swap(FFolderNames);
    std::vector<TFile>().swap(FFiles);
    std::string().swap(FFileNames);
    FComplete = false;
    FOverflow = false;
}

std::string_view TListedFiles::FolderName(uint32_t Folder) const {
    const size_t begin = Folder == 0 ? 0 : FFolders[Folder - 1].NameEnd;
    return std::string_view(FFolderNames).substr(begin, FFolders[Folder].NameEnd - begin);
}

std::string_view TListedFiles::FileName(size_t File) const {
    const size_t begin = File == 0 ? 0 : FFiles[File - 1].NameEnd;
    return std::string_view(FFileNames).substr(begin, FFiles[File].NameEnd - begin);
}

uint32_t TListedFiles::AddFolder(uint32_t Parent, std::string_view Name, dev_t Device, ino_t Inode) {
    if (FFolders.size() >= OffsetLimit - 1 || FFolderNames.size() + Name.size() > OffsetLimit) {
        FOverflow = true;
        return NoFolder;
    }
    FFolderNames.append(Name);
    FFolders.push_back({Parent, static_cast<uint32_t>(FFolderNames.size()), Device, Inode});
    return static_cast<uint32_t>(FFolders.size() - 1);
}

void TListedFiles::AddFile(uint32_t Folder, std::string_view Name, ino_t Inode, int64_t Size, int64_t ModifiedNs) {
    if (Folder == NoFolder || FFiles.size() >= OffsetLimit || FFileNames.size() + Name.size() > OffsetLimit) {
        FOverflow = true;
        return;
    }
    FFileNames.append(Name);
    FFiles.push_back({Folder, static_cast<uint32_t>(FFileNames.size()), Inode, Size, ModifiedNs});
}

// ---- Keeping what a preview lists -----------------------------------------------------------

// Wraps the preview's action. Each folder is kept once, with the identity of the walk's own
// handle; the folders on the way to it that hold no listed file are identified through "..".
class TRecordListedAction final : public TAction {
public:
    TRecordListedAction(std::unique_ptr<TAction> Inner, TListedFiles& Listed, TRunReport& Report, bool LongLines)
        : TAction(Report, LongLines), FInner(std::move(Inner)), FListed(Listed) {}

    bool NeedsDetails() const noexcept override { return FInner->NeedsDetails(); }
    bool NeedsDirectory() const noexcept override { return true; }  // the file's identity
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override { return FInner->MayEnter(Device, Inode); }

    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override {
        if (Path != FRootPath || FRoot == TListedFiles::NoFolder) {
            dev_t device = 0;
            ino_t inode = 0;
            IdentifyHandle(Dir, device, inode);
            FRootPath = Path;
            FRoot = FListed.AddFolder(TListedFiles::NoFolder, Path, device, inode);
            FIndex.clear();
            FLastPath.clear();
        }
        return FInner->BeginListed(Dir, Path);
    }

    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name, const TSearchRec& Rec,
               bool Examined) override {
        Keep(Dir, DirPath, Name);
        return FInner->Apply(Dir, DirPath, Name, Rec, Examined);
    }

private:
    void Keep(const TFileHandle& Dir, const std::string& DirPath, const char* Name);
    uint32_t FolderOf(const TFileHandle& Dir, const std::string& DirPath);

    std::unique_ptr<TAction> FInner;
    TListedFiles& FListed;
    std::string FRootPath;  // the listed directory being walked
    uint32_t FRoot = TListedFiles::NoFolder;
    std::unordered_map<std::string, uint32_t> FIndex;  // its folders by path, while the preview runs
    std::string FLastPath;
    uint32_t FLastFolder = TListedFiles::NoFolder;
};

void TRecordListedAction::Keep(const TFileHandle& Dir, const std::string& DirPath, const char* Name) {
    const uint32_t folder = FolderOf(Dir, DirPath);
    struct stat st;
    const bool examined = folder != TListedFiles::NoFolder &&
                          Sys().FStatAt(Dir.Fd(), Name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          st.st_dev == FListed.FFolders[folder].Device;
    if (examined)
        FListed.AddFile(folder, Name, st.st_ino, static_cast<int64_t>(st.st_size), ModifiedNs(st));
    else
        FListed.AddFile(folder, Name, 0, 0, 0);  // left by the act, with its line
}

uint32_t TRecordListedAction::FolderOf(const TFileHandle& Dir, const std::string& DirPath) {
    if (FRoot == TListedFiles::NoFolder || DirPath.compare(0, FRootPath.size(), FRootPath) != 0)
        return TListedFiles::NoFolder;
    if (DirPath == FLastPath) return FLastFolder;
    uint32_t folder = FRoot;
    if (DirPath.size() > FRootPath.size()) {
        if (const auto found = FIndex.find(DirPath); found != FIndex.end()) {
            folder = found->second;
        } else {
            // The folders not kept yet, deepest first, each with its identity.
            struct TMissing {
                size_t End;
                dev_t Device = 0;
                ino_t Inode = 0;
            };
            std::vector<TMissing> missing;
            size_t end = DirPath.size();
            while (end > FRootPath.size() && !FIndex.contains(DirPath.substr(0, end))) {
                missing.push_back({end});
                end = DirPath.rfind('/', end - 1);
            }
            uint32_t parent = end > FRootPath.size() ? FIndex[DirPath.substr(0, end)] : FRoot;
            TFileHandle up;
            const TFileHandle* at = &Dir;
            for (size_t i = 0; i < missing.size(); ++i) {
                if (i > 0) {
                    TFileHandle next = *at ? OpenParentDirectory(*at) : TFileHandle();
                    up = std::move(next);
                    at = &up;
                }
                if (*at) IdentifyHandle(*at, missing[i].Device, missing[i].Inode);
            }
            size_t parentEnd = end;
            for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
                const std::string_view name = std::string_view(DirPath).substr(parentEnd + 1, step->End - parentEnd - 1);
                parent = FListed.AddFolder(parent, name, step->Device, step->Inode);
                if (parent == TListedFiles::NoFolder) return parent;
                FIndex.emplace(DirPath.substr(0, step->End), parent);
                parentEnd = step->End;
            }
            folder = parent;
        }
    }
    FLastPath = DirPath;
    FLastFolder = folder;
    return folder;
}

std::unique_ptr<TAction> RecordListed(std::unique_ptr<TAction> Inner, TListedFiles& Listed, TRunReport& Report,
                                      bool LongLines) {
    return std::make_unique<TRecordListedAction>(std::move(Inner), Listed, Report, LongLines);
}

// ---- Acting on the kept list ----------------------------------------------------------------

namespace {

// Why a kept file is left.
enum class TLeft { None, Changed, Gone, FolderChanged, FolderGone, FolderUnreadable, FolderUnsafe, InTrash };

std::string LeftText(TLeft Why, int Error, const std::string& Refusal, const char* Since) {
    switch (Why) {
        case TLeft::Changed: return std::string(" (changed since it was ") + Since + ")";
        case TLeft::Gone: return std::string(" (gone since it was ") + Since + ")";
        case TLeft::FolderChanged: return std::string(" (its folder changed since it was ") + Since + ")";
        case TLeft::FolderGone: return std::string(" (its folder is gone since it was ") + Since + ")";
        case TLeft::FolderUnreadable: return std::string(" (its folder cannot be opened: ") + std::strerror(Error) + ")";
        case TLeft::FolderUnsafe: return " (its folder is not reached: " + Refusal + ")";
        case TLeft::InTrash: return " (it lies in a trash folder)";
        case TLeft::None: break;
    }
    return "";
}

// Why a folder's kept files are left, from what came of entering it.
TLeft LeftFor(TEntered Entered, int Error) {
    switch (Entered) {
        case TEntered::Entered: return TLeft::None;
        case TEntered::Changed: return Error == ENOENT ? TLeft::FolderGone : TLeft::FolderChanged;
        case TEntered::OtherFileSystem:  // the preview entered no such folder
        case TEntered::MountPoint: return TLeft::FolderChanged;
        case TEntered::Refused: return TLeft::InTrash;
        case TEntered::Unreadable:  // a listed directory gone, or swapped, is a change too
            if (!IsTreeChange(Error)) return TLeft::FolderUnreadable;
            return Error == ENOENT ? TLeft::FolderGone : TLeft::FolderChanged;
        case TEntered::Unsafe: return TLeft::FolderUnsafe;
    }
    return TLeft::FolderChanged;
}

void CountLeft(TLeft Why, TListedCounts* Counts) {
    if (Counts == nullptr) return;
    if (Why == TLeft::Gone || Why == TLeft::FolderGone) ++Counts->Gone;
    else if (Why != TLeft::None) ++Counts->Changed;
}

}  // namespace

// Reaches each kept file's folder through the folder core, known by the identity the preview
// kept, reusing the way in hand: open handles stay within the walk's window under the limit, and
// a lack of handles costs reopening folders, never a file.
class TListedAct {
public:
    TListedAct(const TListedFiles& Listed, TAction& Action, TRunReport& Report, const TListedActOptions& Options)
        : FListed(Listed), FAction(Action), FReport(Report), FOptions(Options),
          FFolders(HandleBudgetNow(0).Window(), {},
                   [this](dev_t Device, ino_t Inode) { return FAction.MayEnter(Device, Inode); }),  // a trash folder
          FLeft(Listed.FFolders.size(), TLeft::None) {}

    void Run() {
        for (size_t i = 0; i < FListed.FFiles.size(); ++i) {
            if (FOptions.Stop && FOptions.Stop->load(std::memory_order_relaxed)) return;
            ActOn(i);
        }
    }

private:
    void ActOn(size_t Index);
    TLeft Reach(uint32_t Folder);
    TLeft EnterStep(size_t Depth);
    void LeaveTo(size_t Depth);
    const std::string& DirPath(uint32_t Folder);

    const TListedFiles& FListed;
    TAction& FAction;
    TRunReport& FReport;
    const TListedActOptions& FOptions;
    TFolderPath FFolders;
    std::vector<uint32_t> FChain;  // the kept folder of each step of FFolders
    std::vector<TLeft> FLeft;  // per folder: why its files are left, once found
    std::unordered_map<uint32_t, std::string> FLeftNote;  // the note of a folder left as unreadable or unsafe
    std::vector<uint32_t> FWay;  // the folders from a listed directory down to the one sought
    std::string FDirPath;
    uint32_t FDirPathFolder = TListedFiles::NoFolder;
    std::string FName;
    TSearchRec FRec;
};

void TListedAct::ActOn(size_t Index) {
    const TListedFiles::TFile& file = FListed.FFiles[Index];
    FName.assign(FListed.FileName(Index));
    TLeft why = Reach(file.Folder);
    struct stat st;
    if (why == TLeft::None) {
        const TFileHandle& dir = FFolders.Handle();
        if (!ReadEntryDetails(dir, FName.c_str(), FRec, st))
            why = errno == ENOENT ? TLeft::Gone : TLeft::Changed;
        else if (file.Inode == 0 || st.st_ino != file.Inode || st.st_dev != FListed.FFolders[file.Folder].Device ||
                 static_cast<int64_t>(st.st_size) != file.Size || ModifiedNs(st) != file.ModifiedNs)
            why = TLeft::Changed;
        else {
            FAction.Apply(dir, DirPath(file.Folder), FName.c_str(), FRec, true);
            return;
        }
    }
    FRec = TSearchRec();
    FRec.Name = FName;
    const auto note = FLeftNote.find(file.Folder);
    const std::string text = note != FLeftNote.end() ? note->second : LeftText(why, 0, {}, FOptions.Since);
    CountLeft(why, FOptions.Counts);
    FReport.Entry(TOutcome::Refused, DirPath(file.Folder), FRec, false, 0, text);
}

// Enters the folders from the kept file's listed directory down to Folder, reusing the steps of
// the way in hand, and checks each against what the preview kept.
TLeft TListedAct::Reach(uint32_t Folder) {
    if (!FChain.empty() && FChain.back() == Folder) return TLeft::None;
    FWay.clear();
    for (uint32_t at = Folder; at != TListedFiles::NoFolder; at = FListed.FFolders[at].Parent) {
        if (FLeft[at] != TLeft::None) return FLeft[at];
        FWay.push_back(at);
    }
    std::reverse(FWay.begin(), FWay.end());
    size_t common = 0;
    while (common < FChain.size() && common < FWay.size() && FChain[common] == FWay[common]) ++common;
    LeaveTo(common);
    for (size_t depth = FChain.size(); depth < FWay.size(); ++depth) {
        const TLeft why = EnterStep(depth);
        if (why != TLeft::None) {
            FLeft[FWay[depth]] = why;
            return why;
        }
    }
    return TLeft::None;
}

// Leaves the steps below Depth; a folder on the way found moved is left with the steps below it.
void TListedAct::LeaveTo(size_t Depth) {
    while (FChain.size() > Depth) {
        FChain.pop_back();
        if (FFolders.Leave() == TFolderPath::TLeft::Moved) FChain.resize(FFolders.Depth());
    }
}

TLeft TListedAct::EnterStep(size_t Depth) {
    const uint32_t folder = FWay[Depth];
    const TListedFiles::TFolder& kept = FListed.FFolders[folder];
    const TFolderIdentity known{kept.Device, kept.Inode};
    const std::string_view name = FListed.FolderName(folder);
    const TEntered entered = Depth == 0 ? FFolders.Open(std::string(name), &known) : FFolders.Enter(name, &known);
    TLeft why = LeftFor(entered, FFolders.Error());
    // The trash's own rule for a listed directory: none inside a trash.
    if (why == TLeft::None && Depth == 0 && !FAction.BeginListed(FFolders.Handle(), std::string(name))) {
        FFolders.Leave();
        why = TLeft::InTrash;
    }
    if (why == TLeft::FolderUnreadable || why == TLeft::FolderUnsafe)
        FLeftNote[folder] = LeftText(why, FFolders.Error(), FFolders.Refusal(), FOptions.Since);
    if (why != TLeft::None) return why;
    if (FOptions.OnProgress) FOptions.OnProgress();
    FChain.push_back(folder);
    return TLeft::None;
}

const std::string& TListedAct::DirPath(uint32_t Folder) {
    if (Folder == FDirPathFolder) return FDirPath;
    std::vector<uint32_t> way;
    for (uint32_t at = Folder; at != TListedFiles::NoFolder; at = FListed.FFolders[at].Parent) way.push_back(at);
    FDirPath.clear();
    for (auto at = way.rbegin(); at != way.rend(); ++at) {
        if (at != way.rbegin()) FDirPath += '/';
        FDirPath.append(FListed.FolderName(*at));
    }
    FDirPathFolder = Folder;
    return FDirPath;
}

void ActOnListed(const TListedFiles& Listed, TAction& Action, TRunReport& Report, const TListedActOptions& Options) {
    TListedAct(Listed, Action, Report, Options).Run();
}
