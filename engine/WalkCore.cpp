#include "WalkCore.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal) {
    if (Error == ENOLINK && !Refusal.empty()) {
        if (Hooks.OnUnsafeDirectory) Hooks.OnUnsafeDirectory(Path, Refusal);
    } else if (Hooks.OnUnreadableDirectory) {
        Hooks.OnUnreadableDirectory(Path, Error);
    }
}

size_t HandleWindow() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 48;
    return std::clamp<size_t>(limit.rlim_cur / 4, 1, 48);
}
