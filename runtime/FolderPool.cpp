#include "FolderPool.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <system_error>

unsigned DeleteWorkers() {
    if (const char* value = std::getenv("PURGELL_DELETE_WORKERS")) {
        char* end = nullptr;
        const long count = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && count >= 1 && count <= 16) return static_cast<unsigned>(count);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : std::min(cores, MaxWorkers);
}

std::vector<std::thread> StartWorkers(unsigned Count, const std::function<void()>& Body) {
    std::vector<std::thread> workers;
    // Signals stay with the thread that asked: a worker never runs a handler.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    try {
        for (unsigned i = 0; i < Count; ++i) workers.emplace_back(Body);
    } catch (const std::system_error&) {
        // No more threads to be had: the pool works with those it has.
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return workers;
}
