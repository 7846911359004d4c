// Hands each outcome of a run to the window's views for the life of the object: the space of each
// file taken to the tree of where the space goes, and the reason of each file not deleted to its
// line's tool tip and to a tally by reason, which the status bar's count gives.
#pragma once

#include "RunResult.h"
#include "SpaceTree.h"

#include <QString>

#include <array>

class TMemo;
class TPurgell;

// Why a file (or an emptied folder) was not deleted, as the user tells the cases apart.
enum class TRefusal { ReadOnly, Permission, Changed, Gone, FolderChanged, InTrash, Other, Count };

// The reason of a refused outcome in a few words: "read-only", "changed since it was listed", or
// the system's own words.
QString RefusalText(const TEntryOutcome& Outcome);

class TOutcomeFeed {
public:
    TOutcomeFeed(TPurgell& Engine, TSpaceView& Space, TSpaceModel::TKind Kind, TMemo& Lines);
    // Shows the tree of where the space went.
    ~TOutcomeFeed();
    TOutcomeFeed(const TOutcomeFeed&) = delete;
    TOutcomeFeed& operator=(const TOutcomeFeed&) = delete;

    // The files not deleted by reason, "1 read-only, 2 changed since they were listed"; empty
    // when none was refused.
    QString RefusalTally() const;

private:
    void Take(const TEntryOutcome& Outcome);

    TPurgell& FEngine;
    TSpaceView& FSpace;
    TMemo& FLines;
    std::array<long, static_cast<size_t>(TRefusal::Count)> FRefused{};
};
