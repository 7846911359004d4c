#include "HandleBudget.h"

#include "Job.h"
#include "ReadAhead.h"  // how many readers there are

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <sys/resource.h>

namespace {

constexpr size_t MaxWindow = 48;
// The walk besides its window: the listed folder's handle, a subfolder being opened and a parent
// reopened through ".." (the resolution of a listed folder's path keeps no more than these).
constexpr size_t WalkOwn = 3;
// The readers besides their share of the window: their copy of the listed folder's handle and one
// folder being opened by each of them.
constexpr size_t ReadersOwn = 1 + ReadAheadReaders;

// A trash run keeps files/ and info/ of each trash it uses, one info file at a time, and while it
// finds a trash the top of its file system, the folder above the trash and the trash itself; and
// the run's record (TrashRecord.h): its folder and the folder's lock from the start, the lock and
// the record from its first entry to its end (all three at that entry).
size_t TrashOwn(size_t Folders) { return Folders == 0 ? 0 : 2 * Folders + 5; }

size_t OpenHandles(size_t Limit) {
    DIR* fds = opendir("/proc/self/fd");
    // No handle is left even to list them: every one the limit allows is in use.
    if (!fds) return errno == EMFILE ? Limit : 3;
    size_t count = 0;
    while (const dirent* entry = readdir(fds))
        if (entry->d_name[0] != '.') ++count;
    closedir(fds);
    return count > 0 ? count - 1 : 0;  // not the listing's own
}

}  // namespace

size_t THandleBudget::Needed() const noexcept { return InUse + WalkOwn + 1 + TrashOwn(TrashFolders); }

size_t THandleBudget::Window() const noexcept {
    const size_t reserved = InUse + WalkOwn + ReadersOwn + TrashOwn(TrashFolders);
    if (Limit <= reserved + 2) return 1;
    return std::clamp<size_t>((Limit - reserved) / 2, 1, MaxWindow);
}

bool THandleBudget::ReadersFit() const noexcept {
    return Limit >= InUse + WalkOwn + ReadersOwn + TrashOwn(TrashFolders) + 2 * Window();
}

THandleBudget HandleBudgetNow(size_t TrashFolders) {
    struct rlimit limit;
    THandleBudget budget;
    budget.Limit = getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
                       ? SIZE_MAX
                       : static_cast<size_t>(limit.rlim_cur);
    budget.InUse = OpenHandles(budget.Limit);
    budget.TrashFolders = TrashFolders;
    return budget;
}

THandleBudget RunHandleBudget(const TJob& Job) {
    std::set<dev_t> devices;
    if (Job.Trash && !Job.Preview) {
        for (const std::string& dir : Job.Directories.Lines()) {
            struct stat st;
            if (dir.find('\0') == std::string::npos && stat(dir.c_str(), &st) == 0) devices.insert(st.st_dev);
        }
    }
    return HandleBudgetNow(devices.size());
}

std::string OpenFileShortage(const THandleBudget& Budget) {
    if (Budget.Limit >= Budget.Needed()) return "";
    return "the run needs at least " + std::to_string(Budget.Needed()) + " open files, and the limit of open files is " +
           std::to_string(Budget.Limit) + " (ulimit -n)";
}
