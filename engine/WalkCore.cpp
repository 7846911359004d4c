#include "WalkCore.h"

#include <algorithm>
#include <sys/resource.h>

size_t HandleWindow() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 48;
    return std::clamp<size_t>(limit.rlim_cur / 4, 1, 48);
}
