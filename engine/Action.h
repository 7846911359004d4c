// What a run does with each entry its walk selected: list it (a preview), delete it or move it to
// the trash, and add its line to the run's output.
#pragma once

#include "DirSearch.h"
#include "EntryText.h"
#include "Strings.h"
#include "Trash.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct TRunPlan;

// One action serves a whole run. A new kind of action derives from TAction, says whether it needs
// the entry's details and is chosen in MakeAction by the plan's action kind.
class TAction {
public:
    TAction(TStrings& Output, bool LongLines) : FOutput(Output), FLongLines(LongLines) {}
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;
    virtual ~TAction() = default;

    // Whether Apply needs the entry's details (a stat) beyond its name.
    virtual bool NeedsDetails() const noexcept { return FLongLines; }
    // Whether Apply needs the entry's directory handle (a later mask's walk then opens the folder).
    virtual bool NeedsDirectory() const noexcept { return true; }
    // Called before each walk of the listed directory Dir, whose path is Path; false when it must
    // not be walked at all.
    virtual bool BeginListed(const TFileHandle&, const std::string&) { return true; }
    // Whether the walk may enter the folder with this identity below a listed directory.
    virtual bool MayEnter(dev_t, ino_t) const noexcept { return true; }
    // Acts on the entry Name of the directory Dir, whose path is DirPath. Rec holds the entry's
    // details when NeedsDetails (or the selection) asked for them, else only its name. True when
    // the entry is gone from Dir.
    virtual bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                       const TSearchRec& Rec) = 0;
    // Removes the folder Name of Parent, whose path is Path, once the run has emptied it, when it is
    // still the folder with that identity; its line is the path and "/". True when it is gone; no
    // line when it is no longer empty or no longer that folder.
    bool RemoveEmptiedFolder(const TFileHandle& Parent, const std::string& Path, const char* Name, dev_t Device,
                             ino_t Inode);
    // Gives the "NOT DELETED: " line of the entry Name of the directory whose path is DirPath,
    // which the walk could not examine: nothing is tried on it.
    void RefuseUnexamined(const std::string& DirPath, const char* Name);

protected:
    // The entry's line: its path, and with long lines its date, time and size. Reused for every
    // entry, so that a line costs no allocation of its own.
    const std::string& Line(const std::string& DirPath, const TSearchRec& Rec);

    TStrings& FOutput;

private:
    const bool FLongLines;
    std::string FLine;
    TEntryText FEntryText;
};

// A preview: every selected entry gives its line and nothing is changed.
class TListAction final : public TAction {
public:
    using TAction::TAction;
    bool NeedsDirectory() const noexcept override { return false; }
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
               const TSearchRec& Rec) override;
};

// Deletes every selected entry; a refusal gives a "NOT DELETED: " line.
class TDeleteAction final : public TAction {
public:
    TDeleteAction(TStrings& Output, bool LongLines, bool DeleteReadOnly)
        : TAction(Output, LongLines), FDeleteReadOnly(DeleteReadOnly) {}
    bool NeedsDetails() const noexcept override { return true; }  // the read-only test
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
               const TSearchRec& Rec) override;

private:
    const bool FDeleteReadOnly;  // a read-only file is deleted too
};

// What a run that moves files to the trash tells its job.
struct TTrashReport {
    // Once for each listed directory whose files cannot go to a trash, with the reason.
    std::function<void(const std::string& Dir, const std::string& Reason)> OnUnusable;
    // For a file refused for a reason of its own (not its folder's trash), with the reason.
    std::function<void(const std::string& Path, const std::string& Reason)> OnRefused;
    TStrings* Locations = nullptr;  // receives each trash folder used, once, in the order of first use
};

// Moves every selected entry to the trash of its own file system (Trash.h), with the same line as
// a delete; an entry that cannot be trashed gives a "NOT DELETED: " line and is never deleted
// instead. No trash folder is walked: a listed directory inside one is passed over, and one below
// a listed directory is not entered.
class TTrashAction final : public TAction {
public:
    TTrashAction(TStrings& Output, bool LongLines, TTrashReport Report, bool TrashReadOnly);
    ~TTrashAction() override;
    bool NeedsDetails() const noexcept override { return true; }  // the read-only test
    bool BeginListed(const TFileHandle& Dir, const std::string& Path) override;
    bool MayEnter(dev_t Device, ino_t Inode) const noexcept override;
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
               const TSearchRec& Rec) override;

private:
    void ReportUnusable(const std::string& Path, const std::string& Reason);
    void NoteUsed(const TTrashCan& Can);

    std::unique_ptr<TTrash> FTrash;
    TTrashReport FReport;
    const bool FTrashReadOnly;        // a read-only file is trashed too
    const TTrashCan* FCan = nullptr;  // the trash of the listed directory being walked
    std::string FListedPath;          // that directory as the lines show it
    std::string FRealListed;          // and its real path, as the trash records it
    std::string FReported;            // the last listed directory reported unusable
    std::vector<const TTrashCan*> FUsed;
    std::string FRealPath;            // reused for every entry
};

// The action the plan asks for, adding its lines to Output.
std::unique_ptr<TAction> MakeAction(const TRunPlan& Plan, TStrings& Output, const TTrashReport& Report);
