// --by-owner: what a run did with each owner's files, counted from the run's outcomes.
#pragma once

#include "RunMetrics.h"
#include "RunResult.h"

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class TOwnerTally {
public:
    // Counts an examined entry listed, deleted or trashed; anything else is passed over.
    void Count(const TEntryOutcome& Outcome);
    // Each owner met, the most space freed first, then the most files, then by uid.
    std::vector<TOwnerFigures> Figures() const;

private:
    struct TTotals {
        int64_t Files = 0;
        int64_t Freed = 0;
    };
    std::map<uid_t, TTotals> FOwners;
};

// "alice: 1,204 files, 3.2 GiB freed" (a preview's: "would free 3.2 GiB"; a trash run's: "moved
// to the trash").
std::string OwnerLine(const TOwnerFigures& Owner, bool Preview, bool Trash);
// 1204 as "1,204".
std::string GroupedCount(int64_t Count);
