// One run of a job file at a time: a run holds an exclusive flock on the job file until it ends.
#pragma once

#include <string>

class TRunLock {
public:
    enum class TResult { Held, Busy, NotOpened };

    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Takes the lock on JobFile (opened for reading only: a read-only file locks too). Busy when
    // another run holds it and Wait is false; with Wait, OnWait is called once and the lock is
    // waited for. NotOpened when the file cannot be opened: its loading then says why.
    TResult Take(const std::string& JobFile, bool Wait, void (*OnWait)(const std::string& JobFile));

private:
    int FFd = -1;
};
