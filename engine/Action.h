// What a run does with each entry its walk selected: list it (a preview) or delete it, and add
// its line to the run's output.
#pragma once

#include "DirSearch.h"
#include "EntryText.h"
#include "Strings.h"

#include <memory>
#include <string>

class TPurgell;

// One action serves a whole run. A new kind of action derives from TAction, says whether it needs
// the entry's details and is chosen in MakeAction.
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
    // Acts on the entry Name of the directory Dir, whose path is DirPath. Rec holds the entry's
    // details when NeedsDetails (or the selection) asked for them, else only its name. True when
    // the entry is gone from Dir.
    virtual bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
                       const TSearchRec& Rec) = 0;
    // Removes the folder Name of Parent, whose path is Path, once the run has emptied it; its line
    // is the path and "/". True when it is gone; no line when it is no longer empty.
    bool RemoveEmptiedFolder(const TFileHandle& Parent, const std::string& Path, const char* Name);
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
    using TAction::TAction;
    bool NeedsDetails() const noexcept override { return true; }  // the read-only test
    bool Apply(const TFileHandle& Dir, const std::string& DirPath, const char* Name,
               const TSearchRec& Rec) override;
};

// The action the job asks for, adding its lines to Output.
std::unique_ptr<TAction> MakeAction(const TPurgell& Job, TStrings& Output);
