// window_vs_cli: a preview run through the real window into its result memo, offscreen, timed
// against the command line's preview of the same tree; then the memo's peak memory and how long
// scrolling and selecting take with all those lines in it.
//
//   window_vs_cli --tree DIR --cli PATH [--mask MASK] [--runs N]
//
// Runs alternate (window, command line, window, ...) so that both meet the same machine state.
// Nothing is deleted: the window's preview switch is on, and the command line gets -n.
#include "DirectoryListBox.h"
#include "Memo.h"
#include "testPurgell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawn, so the command line runs with the same environment as the benchmark.
extern char** environ;

namespace {

// Filled in by ReadOptions. Tree and Cli are required, and Mask and Runs keep these defaults when
// their options are not given.
struct TOptions {
    std::string Tree;
    std::string Cli;
    std::string Mask = "*.tmp";
    int Runs = 5;
};

using TClock = std::chrono::steady_clock;

// User plus system time in seconds: a user time of 1 s and 500000 µs with a system time of 0 s and
// 250000 µs gives 1.75.
double CpuSeconds(const struct rusage& Usage) {
    return Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_SELF counts this process and not its children, so the window's figure leaves out the
// command line it spawned.
double OwnCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

double SecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Values is taken by copy, so sorting leaves the caller's vector as it was. An even count averages
// the two middle values, so {3, 1, 2, 4} gives 2.5. Runs is at least 1, so the vectors passed in
// here are never empty.
double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

template <typename T>
T& Control(TfrmPurgellTest& Form, const char* Name) {
    // Controls are found by object name. A missing one, or one of another type, ends the program
    // with status 2 before anything is timed.
    T* control = Form.findChild<T*>(QString::fromLatin1(Name));
    if (control == nullptr) {
        std::fprintf(stderr, "window_vs_cli: the window has no control %s\n", Name);
        std::exit(2);
    }
    return *control;
}

// The job through the window's own controls: folder, "&Add", mask, "A&dd", recursion, preview.
void SetUpJob(TfrmPurgellTest& Form, const TOptions& Options) {
    Control<TDirectoryListBox>(Form, "dirListSelect").SetDirectory(QString::fromStdString(Options.Tree));
    Control<QAbstractButton>(Form, "btnAddDir").click();
    Control<QLineEdit>(Form, "edMask").setText(QString::fromStdString(Options.Mask));
    Control<QAbstractButton>(Form, "btnAddMask").click();
    // The boxes are clicked rather than set, so whatever the form does on a click runs. Testing
    // first keeps a box that is already ticked from being turned off.
    if (!Control<QCheckBox>(Form, "cbRecDirs").isChecked()) Control<QCheckBox>(Form, "cbRecDirs").click();
    if (!Control<QCheckBox>(Form, "cbPreview").isChecked()) Control<QCheckBox>(Form, "cbPreview").click();
}

// Wall-clock and processor seconds of one run.
struct TTiming {
    double Wall = 0;
    double Cpu = 0;
};

// One click of "D&elete" until the memo shows the last line.
TTiming TimeWindowRun(TfrmPurgellTest& Form, TMemo& Memo) {
    // The processor time is the change for the whole process over the run. The wall time covers
    // the click that runs the preview, Memo.SyncView and the events still pending after it.
    const double cpuBefore = OwnCpuSeconds();
    const auto start = TClock::now();
    Control<QAbstractButton>(Form, "btnDelete").click();
    Memo.SyncView();
    QApplication::processEvents();
    return {SecondsSince(start), OwnCpuSeconds() - cpuBefore};
}

TTiming TimeCliRun(const TOptions& Options) {
    // The same job for the command line: -n for preview, -r, the mask, then the tree. The pointers
    // into args stay valid while args lives, and argv ends with the null pointer posix_spawn
    // needs. Cli is used as a path, without a PATH search.
    const std::vector<std::string> args = {Options.Cli, "-n", "-r", "-m", Options.Mask, Options.Tree};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and standard error go to /dev/null, so its lines are still
    // written but do not mix with this report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so process start-up counts as part of the command line's
    // time.
    const auto start = TClock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "window_vs_cli: cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 blocks until the child ends and fills in the child's resource usage, whose processor
    // time is returned.
    wait4(pid, &status, 0, &usage);
    const double took = SecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    return {took, CpuSeconds(usage)};
}

// sendEvent delivers the key press at once, and repaint draws the viewport before it returns, so a
// step's time covers both handling the key and drawing the result. Only the press is sent, with no
// release.
void SendKey(TMemo& Memo, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(&Memo, &press);
    Memo.viewport()->repaint();
}

// The slowest of a few scrolling and selecting steps, each with its repaint.
void ReportResponsiveness(TMemo& Memo) {
    struct TStep {
        const char* Name;
        std::function<void()> Do;
    } steps[] = {
        {"Ctrl+Home", [&] { SendKey(Memo, Qt::Key_Home, Qt::ControlModifier); }},
        {"Page Down", [&] { SendKey(Memo, Qt::Key_PageDown); }},
        {"scroll to the middle", [&] {
             Memo.verticalScrollBar()->setValue(Memo.verticalScrollBar()->maximum() / 2);
             Memo.viewport()->repaint();
         }},
        {"Shift+Page Down", [&] { SendKey(Memo, Qt::Key_PageDown, Qt::ShiftModifier); }},
        {"Ctrl+End", [&] { SendKey(Memo, Qt::Key_End, Qt::ControlModifier); }},
        {"Ctrl+A", [&] { SendKey(Memo, Qt::Key_A, Qt::ControlModifier); }},
    };
    // Steps run in table order, so Ctrl+Home first puts the view at the top. Each step is repeated
    // five times in a row and the slowest time is printed; each repeat starts where the one before
    // left the view.
    for (const TStep& step : steps) {
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            const auto start = TClock::now();
            step.Do();
            worst = std::max(worst, SecondsSince(start));
        }
        std::printf("  %-22s slowest of 5: %.1f ms\n", step.Name, worst * 1000);
    }
}

bool ReadOptions(int Argc, char** Argv, TOptions& Options) {
    // Arguments are read as name and value pairs, and an unknown name makes the whole line fail. A
    // --runs value below 1, or one that is not a number, becomes 1.
    for (int i = 1; i + 1 < Argc; i += 2) {
        const std::string name = Argv[i];
        if (name == "--tree") Options.Tree = Argv[i + 1];
        else if (name == "--cli") Options.Cli = Argv[i + 1];
        else if (name == "--mask") Options.Mask = Argv[i + 1];
        else if (name == "--runs") Options.Runs = std::max(1, std::atoi(Argv[i + 1]));
        else return false;
    }
    return !Options.Tree.empty() && !Options.Cli.empty();
}

}  // namespace

int main(int Argc, char** Argv) {
    TOptions options;
    if (!ReadOptions(Argc, Argv, options)) {
        std::fprintf(stderr, "usage: window_vs_cli --tree DIR --cli PATH [--mask MASK] [--runs N]\n");
        return 2;
    }
    // As in the other benchmark, offscreen unless a platform is already set, and before the
    // QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(Argc, Argv);
    // The form is shown and its events handled before the job is set up through its controls. The
    // job and the memo are set up once and used for every window run.
    TfrmPurgellTest form;
    form.show();
    QApplication::processEvents();
    SetUpJob(form, options);
    TMemo& memo = Control<TMemo>(form, "meDeletedFiles");

    std::vector<double> window, cli, windowCpu, cliCpu;
    // Each round runs the window and then the command line, so the two alternate and meet the same
    // machine state.
    for (int i = 0; i < options.Runs; ++i) {
        const TTiming w = TimeWindowRun(form, memo);
        const TTiming c = TimeCliRun(options);
        window.push_back(w.Wall);
        windowCpu.push_back(w.Cpu);
        cli.push_back(c.Wall);
        cliCpu.push_back(c.Cpu);
    }
    // ru_maxrss is the peak of the process's whole life, so it covers every window run; on Linux
    // it is in kilobytes, and the division gives MiB.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window preview of %s (%s): %d lines in the memo\n", options.Tree.c_str(),
                options.Mask.c_str(), memo.Lines().Count());
    std::printf("  window median %.3f s, command line median %.3f s, ratio %.2f (%d runs each)\n",
                Median(window), Median(cli), Median(window) / Median(cli), options.Runs);
    std::printf("  processor time: window median %.3f s, command line median %.3f s, ratio %.2f\n",
                Median(windowCpu), Median(cliCpu), Median(windowCpu) / Median(cliCpu));
    std::printf("  window peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    // Measured after all runs, with whatever lines the memo holds after the last one.
    ReportResponsiveness(memo);
    return 0;
}
