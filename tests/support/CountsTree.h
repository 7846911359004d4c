// One small tree whose recursive run with emptied-folder removal gives every count a front end
// shows: files deleted, a refusal, an emptied folder removed and a folder kept.
#pragma once

#include "TempTree.h"

struct TCountsTree {
    static constexpr const char* Mask = "*.tmp";
    static constexpr long Deleted = 3;         // a.tmp, sub/x.tmp, kept/y.tmp
    static constexpr long Refused = 1;         // ro.tmp, read-only
    static constexpr long FoldersRemoved = 1;  // sub, which the run emptied; kept still holds keep.txt

    static void Make(TTempTree& Tree) {
        Tree.File("a.tmp");
        Tree.File("ro.tmp");
        Tree.MakeReadOnly("ro.tmp");
        Tree.File("sub/x.tmp");
        Tree.File("kept/y.tmp");
        Tree.File("kept/keep.txt");
    }
};
