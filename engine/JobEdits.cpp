// Taking one directory or mask out of the job, by its place in the list.
#include "Purgell.h"

namespace {

int RemoveLine(TStringList& List, int Index) {
    if (Index < 0 || Index >= List.Count()) return 1;
    List.Delete(Index);
    return 0;
}

}  // namespace

int TPurgell::RemoveDirectory(int Index) { return RemoveLine(FJob.Directories, Index); }
int TPurgell::RemoveMask(int Index) { return RemoveLine(FJob.Masks, Index); }
