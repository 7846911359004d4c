// What the first walk of a listed directory and the later masks' walk over its listing share: the
// caller's hooks, the stop request and the bounded window of open folder handles.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

// The run's callbacks and its stop request, the same for every walk of a run.
struct TWalkHooks {
    std::function<void()> OnProgress;  // each directory entered
    std::function<void(const std::string& Path, int Error)> OnUnreadableDirectory;
    // A folder moved away (or replaced) during the run while the walk was below it.
    std::function<void(const std::string& Path)> OnMovedDirectory;
    const std::atomic<bool>* Stop = nullptr;  // once set, the walk ends after the entry in hand
    // A listed folder whose path has a step another user could redirect (PathChase.h): not walked.
    std::function<void(const std::string& Path, const std::string& Reason)> OnUnsafeDirectory;
    // The identities of every listed folder: never removed as an emptied folder of another one.
    std::set<std::pair<dev_t, ino_t>> ListedFolders;
    // How many of the deepest folders a walk keeps open, and whether the readers of a cold cache
    // may keep as many again (HandleBudget.h), so that a low limit of open files costs reopening
    // folders, never a subtree.
    size_t HandleWindow = 48;
    bool ReadersAllowed = true;
};

// Reports a listed folder that could not be opened: Refusal (an unsafe step) when it holds one,
// else the system's Error.
void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal);

// True once the run was asked to stop; checked before each entry and each folder.
inline bool StopRequested(const TWalkHooks& Hooks) {
    return Hooks.Stop && Hooks.Stop->load(std::memory_order_relaxed);
}
