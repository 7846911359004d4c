// The signals that stop a run of the command line: every catchable signal whose default action
// would end the process ends the run after the file in hand instead, so that no file is ever
// deleted without its line and the summary is always written.
#pragma once

#include <csignal>
#include <string>
#include <vector>

class TPurgell;

// Hands the signals to Job for the life of the object, then restores what was there. A signal the
// process was started with ignored (nohup's SIGHUP, a shell's background SIGINT) stays ignored; a
// fault the kernel raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS from the program's own
// instruction) still ends the process as before.
class TStopOnSignals {
public:
    explicit TStopOnSignals(TPurgell& Job);
    ~TStopOnSignals();
    TStopOnSignals(const TStopOnSignals&) = delete;
    TStopOnSignals& operator=(const TStopOnSignals&) = delete;

    // The first signal that came (0 for none).
    static int Signal() noexcept;
    // Records Signal as if it had come, for a write that failed with EPIPE while SIGPIPE is ignored.
    static void Record(int Signal) noexcept;

private:
    struct TSaved {
        int Signal;
        struct sigaction Action;
    };
    std::vector<TSaved> FSaved;
};

// "SIGHUP", "SIGRTMIN+3", or "signal N".
std::string SignalName(int Signal);
