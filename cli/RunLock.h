// One run of a job file at a time: a run holds an exclusive flock on a lock file of the job's
// name, in a folder only the caller may write, until it ends.
//
// Policies:
// - The lock is on the job's name (the real path of its folder and its file name), never on the
//   job file itself: a user who may only read the job file cannot hold it, and a job file that is
//   replaced (a copy renamed over it) keeps its lock.
// - The folder: /run/purgell for root; for another user $XDG_RUNTIME_DIR/purgell, else
//   /run/user/UID/purgell, else .local/state/purgell/locks in the account's home: the first whose
//   folders are trusted (TrustedFolder.h), each made (mode 0700) when missing.
// - The lock file's name is the job's path without its first "/", each "/" as "-" and each byte
//   other than a letter, a digit, "." or "_" (a first "." too) as %XX, so that two paths never
//   share a lock, then ".lock"; a name that would pass 200 bytes keeps its first 180 and a hash
//   of the whole path.
// - The lock file is created with O_NOFOLLOW (mode 0600) and removed, while still locked, by the
//   run that holds it as the run ends; a run that took the lock of a file removed meanwhile takes
//   the lock of the new one instead.
#pragma once

#include "TrustedFolder.h"

#include <optional>
#include <string>

class TRunLock {
public:
    enum class TResult { Held, Busy, Unavailable };

    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Takes the lock of JobFile. Busy when another run holds it and Wait is false; with Wait,
    // OnWait is called once and the lock is waited for. Unavailable when no folder for the lock
    // could be had or its file could not be made: Reason() says why. A file system without locks
    // gives Held, as a run went on without them before.
    TResult Take(const std::string& JobFile, bool Wait, void (*OnWait)(const std::string& JobFile));
    const std::string& Reason() const noexcept { return FReason; }

private:
    std::optional<TTrustedFolder> FFolder;
    std::string FName;
    int FFd = -1;
    std::string FReason;
};

// The folder that holds the locks of the caller's runs, by the policies above; made when missing.
// Throws EInOutError naming why when there is none.
TTrustedFolder RunLockFolder();

// The name of JobFile's lock file in that folder, by the policies above.
std::string RunLockName(const std::string& JobFile);
