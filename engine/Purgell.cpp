#include "Purgell.h"

#include "DirSearch.h"
#include "Wildcard.h"

#include <cmath>
#include <memory>
#include <vector>

TPurgell::TPurgell() { Reset(); }

void TPurgell::Reset() {
    FMasks.Clear();
    FDirectories.Clear();
    FRecursive = false;
    FPreview = false;
    FFileName.clear();
    FAdvanced = false;
    // The use flags and bounds stay: hidden while the advanced switch is off.
}

int TPurgell::AddDirectory(const std::string& Dir) {
    if (!DirectoryExists(Dir)) return 1;
    if (FDirectories.IndexOf(Dir) >= 0) return 2;
    FDirectories.Add(Dir);
    return 0;
}

int TPurgell::AddMask(const std::string& Mask) {
    FMasks.Add(Mask);
    return 0;
}

int TPurgell::ClearDirectories() {
    if (FDirectories.Count() == 0) return 1;
    FDirectories.Clear();
    return 0;
}

int TPurgell::ClearMasks() {
    if (FMasks.Count() == 0) return 1;
    FMasks.Clear();
    return 0;
}

void TPurgell::GetDirectories(TStrings& Target) const { Target.Assign(FDirectories); }
void TPurgell::GetMasks(TStrings& Target) const { Target.Assign(FMasks); }

void TPurgell::SetRecursive(bool Value) { FRecursive = Value; }
bool TPurgell::GetRecursive() const { return FRecursive; }
void TPurgell::SetPreview(bool Value) { FPreview = Value; }
bool TPurgell::GetPreview() const { return FPreview; }

int TPurgell::SetFileName(const std::string& Name) {
    FFileName = Name;
    return 0;
}

void TPurgell::SetAdvanced(bool Value) { FAdvanced = Value; }
bool TPurgell::GetAdvanced() const { return FAdvanced; }

void TPurgell::SetUseFromDate(bool Value) {
    if (GetAdvanced()) FUseFromDate = Value;
}

void TPurgell::SetUseToDate(bool Value) {
    if (GetAdvanced()) FUseToDate = Value;
}

bool TPurgell::GetUseFromDate() const { return GetAdvanced() && FUseFromDate; }
bool TPurgell::GetUseToDate() const { return GetAdvanced() && FUseToDate; }

void TPurgell::SetFromDate(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FFromDate = DatePart(Value);
}

void TPurgell::SetFromTime(TDateTime Value) {
    if (GetAdvanced() && GetUseFromDate()) FFromTime = TimePart(Value);
}

void TPurgell::SetToDate(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FToDate = DatePart(Value);
}

void TPurgell::SetToTime(TDateTime Value) {
    if (GetAdvanced() && GetUseToDate()) FToTime = TimePart(Value);
}

TDateTime TPurgell::GetFromDate() const { return GetUseFromDate() ? DatePart(FFromDate) : -1.0; }
TDateTime TPurgell::GetFromTime() const { return GetUseFromDate() ? TimePart(FFromTime) : -1.0; }
TDateTime TPurgell::GetToDate() const { return GetUseToDate() ? DatePart(FToDate) : -1.0; }
TDateTime TPurgell::GetToTime() const { return GetUseToDate() ? TimePart(FToTime) : -1.0; }

TDateTime TPurgell::DatePart(TDateTime X) { return std::trunc(X); }
TDateTime TPurgell::TimePart(TDateTime X) { return X - DatePart(X); }

// ---------------------------------------------------------------------------------------------
// The run

void TPurgell::Run(TStrings& Output) {
    Output.Clear();
    if (FDirectories.Count() == 0 || FMasks.Count() == 0) return;
    for (const std::string& dir : FDirectories.Lines())
        for (const std::string& mask : FMasks.Lines()) ProcessTree(dir, mask, Output);
}

// Walks one listed directory for one mask without recursion: an explicit stack holds one level per
// directory on the current path, with the names of the subdirectories still to visit. Only the
// deepest MaxOpenHandles levels (and the listed directory) keep their handle open; a level whose
// handle was closed is reopened through ".." of its child and checked to be the same directory.
class TPurgell::TWalk {
public:
    TWalk(const TPurgell& Job, const std::string& Dir, const std::string& Mask, TStrings& Output)
        : FJob(Job), FMask(Mask), FOutput(Output), FPath(Dir),
          FShow(Job.GetAdvanced()), FNeedDetails(Job.GetAdvanced() || !Job.GetPreview()) {}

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
    };

    bool Enter(TFileHandle Handle);
    bool EnterNextSubdirectory(TLevel& Level);
    bool Leave();
    void ProcessDirectory(TLevel& Level);
    void ProcessMatch(const TFileHandle& Dir, const char* Name);
    void CloseExcessHandles();

    const TPurgell& FJob;
    const TWildcard FMask;
    TStrings& FOutput;
    std::string FPath;        // the path of the deepest level
    const bool FShow;         // long lines: date, time and size
    const bool FNeedDetails;  // the line, the date range or the read-only test needs a stat
    dev_t FRootDevice = 0;
    std::vector<TLevel> FLevels;
};

void TPurgell::ProcessTree(const std::string& Dir, const std::string& Mask, TStrings& Output) {
    TWalk(*this, Dir, Mask, Output).Run();
}

void TPurgell::TWalk::Run() {
    TFileHandle root = OpenListedDirectory(FPath);
    if (!root) return;  // missing or unreadable: no lines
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
}

// Pushes a level for an open directory handle whose path is FPath, and processes its files.
bool TPurgell::TWalk::Enter(TFileHandle Handle) {
    TLevel level;
    if (!IdentifyHandle(Handle, level.Device, level.Inode)) return false;
    if (level.Device != FRootDevice) return false;  // another file system: a mount point
    level.Handle = std::move(Handle);
    level.PathLength = FPath.size();
    FLevels.push_back(std::move(level));
    CloseExcessHandles();
    ProcessDirectory(FLevels.back());
    return true;
}

bool TPurgell::TWalk::EnterNextSubdirectory(TLevel& Level) {
    const std::string& name = Level.Subdirectories[Level.NextSubdirectory++];
    // O_NOFOLLOW: a subdirectory swapped for a link since the listing is not opened.
    TFileHandle child = OpenSubdirectory(Level.Handle, name.c_str());
    if (!child) return false;
    FPath.resize(Level.PathLength);
    FPath += '/';
    FPath += name;
    if (Enter(std::move(child))) return true;
    FPath.resize(Level.PathLength);
    return false;
}

// Pops the deepest level. Returns false when the parent, reopened through "..", is no longer the
// directory it was (the tree was moved during the run): the walk then stops.
bool TPurgell::TWalk::Leave() {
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
    FPath.resize(parent.PathLength);
    return true;
}

// Keeps the listed directory's handle and those of the deepest levels; closes the one that just
// fell out of that window.
void TPurgell::TWalk::CloseExcessHandles() {
    if (FLevels.size() <= MaxOpenHandles + 1) return;
    FLevels[FLevels.size() - 1 - MaxOpenHandles].Handle.Reset();
}

// One pass over the directory: matched files are handled as they are read, subdirectories are
// collected for later when the job is recursive.
void TPurgell::TWalk::ProcessDirectory(TLevel& Level) {
    if (FJob.FOnProgress) FJob.FOnProgress();
    const bool recursive = FJob.GetRecursive();
    auto reader = std::make_unique<TDirectoryReader>(Level.Handle);
    while (reader->Next()) {
        const char* name = reader->Name();
        if (name[0] == '.') continue;  // hidden
        // A file system that does not report types costs a stat only where the answer matters.
        if (!reader->TypeKnown() && !recursive && !FMask.Matches(reader->NameView())) continue;
        switch (ClassifyEntry(Level.Handle, *reader)) {
            case TEntryKind::File:  // a regular file
            case TEntryKind::Link:  // a link is an entry of its own, never followed
                if (FMask.Matches(reader->NameView())) ProcessMatch(Level.Handle, name);
                break;
            case TEntryKind::Directory:  // entered after this directory's own files
                if (recursive) Level.Subdirectories.emplace_back(name);
                break;
            case TEntryKind::Hidden:    // never listed nor entered
            case TEntryKind::System:    // devices, pipes, sockets: never listed
            case TEntryKind::Vanished:  // gone since the listing
                break;
        }
    }
}

void TPurgell::TWalk::ProcessMatch(const TFileHandle& Dir, const char* Name) {
    TSearchRec rec;
    if (FNeedDetails) {
        if (!ReadEntryDetails(Dir, Name, rec)) return;  // vanished since the listing
    } else {
        rec.Name = Name;
    }
    if (FJob.GetAdvanced() && !FJob.MatchesDateRange(rec)) return;

    std::string line = FPath;
    line += '/';
    line += FormatEntry(rec, FShow, FShow);
    if (FJob.GetPreview()) {
        FOutput.Add(line);
        return;
    }
    // A read-only file is refused without trying; one that vanished since the listing gives no line.
    const TDeleteResult result = rec.ReadOnly ? TDeleteResult::Refused : DeleteEntry(Dir, Name);
    if (result == TDeleteResult::Deleted) FOutput.Add(line);
    if (result == TDeleteResult::Refused) FOutput.Add("NOT DELETED: " + line);
}

std::string TPurgell::FormatEntry(const TSearchRec& SR, bool ShowDate, bool ShowSize) {
    std::string entry = SR.Name;
    if (ShowDate) {
        entry += '-';
        entry += DateToStr(DatePart(SR.Time));
        entry += '-';
        entry += TimeToStr(TimePart(SR.Time));
    }
    if (ShowSize) {
        entry += '-';
        entry += std::to_string(SR.Size);
        entry += 'b';
    }
    return entry;
}

// Both bounds are inclusive; the time of day counts only when the dates are equal.
bool TPurgell::MatchesDateRange(const TSearchRec& SR) const {
    const TDateTime fileDate = DatePart(SR.Time);
    const TDateTime fileTime = SR.Time - DatePart(SR.Time);
    if (GetUseFromDate()) {
        if (GetFromDate() > fileDate) return false;
        if (GetFromDate() == fileDate && GetFromTime() > fileTime) return false;
    }
    if (!GetUseToDate()) return true;
    if (GetToDate() < fileDate) return false;
    if (GetToDate() != fileDate) return true;
    return GetToTime() >= fileTime;
}
