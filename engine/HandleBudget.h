// The open files a run keeps, counted against the process's limit (RLIMIT_NOFILE), so that no run
// fails for want of a handle: it starts only when the least it needs fits under the limit, and its
// walk's window of folders and the readers of the folders ahead share what is left.
#pragma once

#include <cstddef>
#include <string>

struct THandleBudget {
    size_t Limit = 0;         // the soft limit of open files (SIZE_MAX when there is none)
    size_t InUse = 0;         // handles open before the run: standard streams, the caller's own
    size_t TrashFolders = 0;  // trash folders a trash run may keep open (one per file system); 0 without the trash

    // The least limit the run can do its work with: a window of one folder, no readers.
    size_t Needed() const noexcept;
    // How many of the deepest folders the walk keeps open (at most 48), leaving as many again for
    // the readers and what the run's other handles need.
    size_t Window() const noexcept;
    // Whether the readers' handles fit beside the walk's.
    bool ReadersFit() const noexcept;
};

// The budget under the limit in force, with the handles open now.
THandleBudget HandleBudgetNow(size_t TrashFolders);

struct TJob;
// The budget of a run of Job now: a trash run may keep a trash open for each file system its listed
// folders lie on.
THandleBudget RunHandleBudget(const TJob& Job);
// Why a run with this budget cannot start, in the user's words ("the run needs at least N open
// files, ..."); empty when it can. TPurgell::Run raises EInOutError with this text before it
// touches anything, rather than leave a folder or a file undone for want of a handle.
std::string OpenFileShortage(const THandleBudget& Budget);
