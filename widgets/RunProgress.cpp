#include "RunProgress.h"

#include "Purgell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace {

int& RepaintInterval() {
    static int interval = 100;
    return interval;
}

const std::string RefusedPrefix = "NOT DELETED: ";

// Eats mouse, key and wheel events while it is installed on the application.
class TInputSwallower final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
                return true;
            default:
                return false;
        }
    }
};

// Clicks and keys given during the run were held back by the window system; acting on them now
// would be acting late (a second click on "D&elete" would start another run and empty the result
// lines), so they are delivered to nobody.
void DropInputGivenDuringTheRun() {
    TInputSwallower swallower;
    QCoreApplication::instance()->installEventFilter(&swallower);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

QString Files(long N) { return N == 1 ? QStringLiteral("1 file") : QString::number(N) + QStringLiteral(" files"); }

}  // namespace

TRunProgress::TRunProgress(TPurgell& Engine, TStrings& Target, QLabel& Status)
    : FEngine(Engine), FTarget(Target), FStatus(Status), FPreview(Engine.GetPreview()) {
    FEngine.SetOnProgress([this] { Tick(); });
    FSincePaint.start();
    Show(RunningText(FPreview, 0, 0));
}

TRunProgress::~TRunProgress() {
    FEngine.SetOnProgress({});
    if (!FFinished) FStatus.setText(StoppedText(FPreview, FFiles, FRefused));
    DropInputGivenDuringTheRun();
}

void TRunProgress::SetRepaintInterval(int Milliseconds) { RepaintInterval() = Milliseconds; }

int TRunProgress::Add(const std::string& S) {
    const int index = FTarget.Add(S);
    if (S.compare(0, RefusedPrefix.size(), RefusedPrefix) == 0)
        ++FRefused;
    else
        ++FFiles;
    Tick();
    return index;
}

void TRunProgress::Clear() {
    FTarget.Clear();
    FFiles = FRefused = 0;
}

void TRunProgress::Finish() {
    FFinished = true;
    FStatus.setText(FinishedText(FPreview, FFiles, FRefused));
}

void TRunProgress::Tick() {
    if (FSincePaint.elapsed() < RepaintInterval()) return;
    Show(RunningText(FPreview, FFiles, FRefused));
}

void TRunProgress::Show(const QString& Text) {
    FStatus.setText(Text);
    // Paints and answers the window system; mouse and keys stay queued until the run has ended.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FSincePaint.restart();
}

QString TRunProgress::RunningText(bool Preview, long Files_, long Refused) {
    if (Preview) return QStringLiteral("Preview: ") + Files(Files_) + QStringLiteral(" listed so far...");
    return QStringLiteral("Deleting: ") + Files(Files_) + QStringLiteral(" deleted, ") + QString::number(Refused) +
           QStringLiteral(" not deleted so far...");
}

QString TRunProgress::FinishedText(bool Preview, long Files_, long Refused) {
    if (Preview) return QStringLiteral("Preview: ") + Files(Files_) + QStringLiteral(" listed, nothing deleted.");
    return Files(Files_) + QStringLiteral(" deleted, ") + QString::number(Refused) + QStringLiteral(" not deleted.");
}

QString TRunProgress::StoppedText(bool Preview, long Files_, long Refused) {
    if (Preview) return QStringLiteral("Preview stopped by an error: ") + Files(Files_) + QStringLiteral(" listed.");
    return QStringLiteral("Run stopped by an error: ") + Files(Files_) + QStringLiteral(" deleted, ") +
           QString::number(Refused) + QStringLiteral(" not deleted.");
}
