#include "RunLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TRunLock::~TRunLock() {
    if (FFd >= 0) close(FFd);  // closing the only handle releases the lock
}

TRunLock::TResult TRunLock::Take(const std::string& JobFile, bool Wait, void (*OnWait)(const std::string&)) {
    FFd = open(JobFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (FFd < 0) return TResult::NotOpened;
    int result;
    while ((result = flock(FFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) return TResult::Held;
    if (errno != EWOULDBLOCK) return TResult::Held;  // a file system without locks: the run goes on as before
    if (!Wait) return TResult::Busy;
    OnWait(JobFile);
    while ((result = flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return TResult::Held;
}
