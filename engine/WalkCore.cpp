#include "WalkCore.h"

#include <cerrno>

void ReportUnopened(const TWalkHooks& Hooks, const std::string& Path, int Error, const std::string& Refusal) {
    if (Error == ENOLINK && !Refusal.empty()) {
        if (Hooks.OnUnsafeDirectory) Hooks.OnUnsafeDirectory(Path, Refusal);
    } else if (Hooks.OnUnreadableDirectory) {
        Hooks.OnUnreadableDirectory(Path, Error);
    }
}
