#include "StopSignals.h"

#include "Purgell.h"

#include <cstring>

namespace {

// The job that the signals stop, and the first signal that came. The handler only sets flags, so
// that a signal never ends the process between a file's delete and the write of its line.
TPurgell* StoppableJob = nullptr;
volatile std::sig_atomic_t FirstSignal = 0;

// Signals whose default action ends the process (with or without a core dump), SIGKILL aside; the
// real-time signals follow.
constexpr int TerminatingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                      SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                      SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

std::vector<int> StopSignals() {
    std::vector<int> signals(std::begin(TerminatingSignals), std::end(TerminatingSignals));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

// A fault of the program's own instruction: carrying on would run it again (or past it).
bool IsOwnFault(int Signal, const siginfo_t* Info) {
    switch (Signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGTRAP:
        case SIGSYS:
            return Info != nullptr && Info->si_code > 0;  // raised by the kernel, not sent with kill
        default:
            return false;
    }
}

extern "C" void OnStopSignal(int Signal, siginfo_t* Info, void*) {
    if (IsOwnFault(Signal, Info)) {
        // The default action, once the handler returns: the process ends as it would have.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(Signal, &fallback, nullptr);
        raise(Signal);
        return;
    }
    if (FirstSignal == 0) FirstSignal = Signal;
    if (StoppableJob) StoppableJob->RequestStop();
}

}  // namespace

TStopOnSignals::TStopOnSignals(TPurgell& Job) {
    StoppableJob = &Job;
    const std::vector<int> signals = StopSignals();
    struct sigaction action = {};
    action.sa_sigaction = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : signals) sigaddset(&action.sa_mask, s);  // one handler at a time: the first signal is kept
    action.sa_flags = SA_SIGINFO | SA_RESTART;             // a write of a line in progress goes on
    for (int s : signals) {
        struct sigaction before = {};
        if (sigaction(s, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        if (sigaction(s, &action, nullptr) == 0) FSaved.push_back({s, before});
    }
}

TStopOnSignals::~TStopOnSignals() {
    for (const TSaved& saved : FSaved) sigaction(saved.Signal, &saved.Action, nullptr);
    StoppableJob = nullptr;
}

int TStopOnSignals::Signal() noexcept { return FirstSignal; }

void TStopOnSignals::Record(int Signal) noexcept {
    if (FirstSignal == 0) FirstSignal = Signal;
}

std::string SignalName(int Signal) {
    if (Signal >= SIGRTMIN && Signal <= SIGRTMAX)
        return Signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(Signal - SIGRTMIN);
    if (const char* abbreviation = sigabbrev_np(Signal)) return std::string("SIG") + abbreviation;
    return "signal " + std::to_string(Signal);
}
