// The run's walk of one listed directory: handles, order, links, mount points, and the listing
// that lets several masks read each folder once (the policies are stated in Purgell.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TAction;
class TSelection;

// How a run walks, the same for every listed directory.
struct TWalkOptions {
    bool Recursive = false;
    std::function<void()> OnProgress;                                  // each directory entered
    std::function<void(const std::string& Path, int Error)> OnUnreadableDirectory;
    bool RemoveEmptiedFolders = false;  // after the last mask's walk of a folder this run emptied
    const std::atomic<bool>* Stop = nullptr;  // once set, the walk ends after the entry in hand
    // A folder moved away (or replaced) during the run while the walk was below it.
    std::function<void(const std::string& Path)> OnMovedDirectory;
};

// How many of the deepest folders a walk keeps open: 48, or fewer under a low limit of open files
// (a quarter of it, leaving the rest to the caller), so that a low limit costs reopening folders,
// never a subtree. The readers of a cold cache keep to it too.
size_t HandleWindow();

// True once the run was asked to stop; checked before each entry and each folder.
inline bool StopRequested(const TWalkOptions& Options) {
    return Options.Stop && Options.Stop->load(std::memory_order_relaxed);
}

// Walks Dir once per selection (one for each mask, in the masks' order) and hands each selected
// entry to Action. The folders are read from the file system once: the first selection's walk
// records what the later ones need.
void WalkListedDirectory(const std::string& Dir, const std::vector<TSelection>& Selections,
                         const TWalkOptions& Options, TAction& Action);
