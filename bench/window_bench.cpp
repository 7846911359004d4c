// Measures the window during long runs, offscreen: a preview of 200,000 files through the real
// form into its result memo (run time, how often the memo was painted, the longest gap between
// paints), and the memo's time and memory for 1,000,000 lines, next to a QPlainTextEdit filled in
// batches for comparison. Usage: window_bench [files] [lines]
#include "DirectoryListBox.h"
#include "Memo.h"
#include "testPurgell.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the resident set size from /proc/self/status. The "VmRSS:" line holds a number of
// kibibytes, and std::stol skips the spaces before it and stops at the " kB" after it. When the
// file or the line is missing the result is 0, so a difference of two readings then shows no
// memory used.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Timestamps every paint of a widget.
class TPaintClock : public QObject {
public:
    // Installing the filter makes every event sent to the widget pass through eventFilter first.
    // The clock starts here, so each recorded paint is in milliseconds since this object was made.
    explicit TPaintClock(QWidget& Widget) { Widget.installEventFilter(this); FClock.start(); }
    std::vector<qint64> Paints;

protected:
    // Returning false lets every event, paints included, go on to the widget as usual, so
    // recording paints does not change what is drawn.
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Paints.push_back(FClock.elapsed());
        return false;
    }

private:
    QElapsedTimer FClock;
};

// mkdtemp replaces the trailing XXXXXX of root in place and creates the folder, and a failure ends
// the program with status 1. A folder is made when its first file comes up, so this relies on
// files being made in rising order: 2500 files give folder0 and folder1 with 1000 each and folder2
// with 500. Each temporary std::ofstream creates an empty file and closes it at the end of its
// statement.
std::string MakeTree(int Files) {
    std::string root = (fs::temp_directory_path() / "purgell-window-bench-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) std::exit(1);
    const int perFolder = 1000;
    for (int i = 0; i < Files; ++i) {
        const std::string folder = root + "/folder" + std::to_string(i / perFolder);
        if (i % perFolder == 0) fs::create_directory(folder);
        std::ofstream(folder + "/file" + std::to_string(i) + ".tmp");
    }
    return root;
}

void PreviewThroughTheForm(int Files) {
    const std::string root = MakeTree(Files);
    TfrmPurgellTest form;
    form.show();
    // The events processed after show, and again after the setup, let the form lay itself out and
    // handle the changes before timing starts.
    QCoreApplication::processEvents();
    form.findChild<TDirectoryListBox*>("dirListSelect")->SetDirectory(QString::fromStdString(root));
    form.findChild<QPushButton*>("btnAddDir")->click();
    form.findChild<QLineEdit*>("edMask")->setText("*.tmp");
    form.findChild<QPushButton*>("btnAddMask")->click();
    form.findChild<QCheckBox*>("cbRecDirs")->setChecked(true);
    form.findChild<QCheckBox*>("cbPreview")->setChecked(true);
    auto* memo = form.findChild<TMemo*>("meDeletedFiles");
    QCoreApplication::processEvents();

    // The paint clock is installed only after the setup, so paints caused by the setup are not
    // counted. The click runs the whole preview before it returns, so runMs covers the run.
    TPaintClock paints(*memo->viewport());
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton*>("btnDelete")->click();
    const qint64 runMs = clock.elapsed();
    // The first gap runs from the clock's start to the first paint, or is the whole run when
    // nothing was painted; after that, each gap between two neighbouring paints is compared.
    // Paints at 40, 90 and 300 ms give a longest gap of 210 ms. Time after the last paint is not
    // counted.
    qint64 longestGap = paints.Paints.empty() ? runMs : paints.Paints.front();
    for (size_t i = 1; i < paints.Paints.size(); ++i)
        longestGap = std::max(longestGap, paints.Paints[i] - paints.Paints[i - 1]);
    std::printf("preview of %d files into the form: %lld ms, %d lines, %zu paints, longest gap %lld ms\n", Files,
                static_cast<long long>(runMs), memo->Lines().Count(), paints.Paints.size(),
                static_cast<long long>(longestGap));
    fs::remove_all(root);
}

// Paths shaped like the tree's files, 1000 to a folder, so the memo gets lines of realistic length
// without touching the disk.
std::string Line(int I) { return "/home/user/work/folder" + std::to_string(I / 1000) + "/file" + std::to_string(I) + ".tmp"; }

void MemoLines(int Lines) {
    const long before = ResidentKiB();
    QElapsedTimer clock;
    clock.start();
    {
        // The TMemo lives in its own block, so it is destroyed before between is read for the
        // QPlainTextEdit. The processEvents after the loop lets it lay out and paint before time
        // and memory are read.
        TMemo memo;
        memo.resize(400, 300);
        memo.show();
        for (int i = 0; i < Lines; ++i) memo.Lines().Add(Line(i));
        QCoreApplication::processEvents();
        std::printf("TMemo, %d lines: %lld ms, %ld MiB more memory\n", Lines, static_cast<long long>(clock.elapsed()),
                    (ResidentKiB() - before) / 1024);
    }
    const long between = ResidentKiB();
    clock.restart();
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(400, 300);
    edit.show();
    // Lines are gathered into batches of 10,000 joined by line breaks, one appendPlainText call
    // per batch, and the shorter last batch is appended after the loop. 25,000 lines take three
    // calls: 10,000, 10,000 and 5,000.
    QStringList batch;
    for (int i = 0; i < Lines; ++i) {
        batch << QString::fromStdString(Line(i));
        if (batch.size() == 10000) {
            edit.appendPlainText(batch.join(QLatin1Char('\n')));
            batch.clear();
        }
    }
    if (!batch.isEmpty()) edit.appendPlainText(batch.join(QLatin1Char('\n')));
    QCoreApplication::processEvents();
    std::printf("QPlainTextEdit in batches of 10,000, %d lines: %lld ms, %ld MiB more memory\n", Lines,
                static_cast<long long>(clock.elapsed()), (ResidentKiB() - between) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    // offscreen is set only when QT_QPA_PLATFORM is unset or empty, so a platform chosen by the
    // caller is kept. It must be set before the QApplication that reads it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // std::atoi gives 0 for text that is not a number.
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 1000000;
    PreviewThroughTheForm(files);
    MemoLines(lines);
    return 0;
}
