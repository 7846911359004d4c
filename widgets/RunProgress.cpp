#include "RunProgress.h"

#include "Purgell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>

namespace {

int& RepaintInterval() {
    static int interval = 100;
    return interval;
}

bool IsInput(const QEvent& Event) {
    switch (Event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// Eats mouse, key and wheel events while it is installed on the application.
class TInputSwallower final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* Event) override { return IsInput(*Event); }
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

// Input reaches only a modal box shown meanwhile.
class TModalInputOnly final : public QObject {
protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        if (!IsInput(*Event) || !Receiver->isWidgetType()) return false;
        const QWidget* modal = QApplication::activeModalWidget();
        return !(modal && modal->isAncestorOf(static_cast<QWidget*>(Receiver)));
    }
};

// A count in the locale's digits, with its digit grouping: "200,000".
QString Number(long N) { return QLocale().toString(static_cast<qlonglong>(N)); }
QString Files(long N) { return N == 1 ? QStringLiteral("1 file") : Number(N) + QStringLiteral(" files"); }

}  // namespace

// Installed on the application for the run: input reaches only the stop button and a modal box
// shown during the run; Escape anywhere else asks for the stop. Events to a window (rather than a
// widget) pass, since Qt hands them on to the widget they are for, which is judged then.
class TRunInputFilter final : public QObject {
public:
    TRunInputFilter(TPurgell& Engine, QAbstractButton& StopButton) : FEngine(Engine), FStopButton(StopButton) {}

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        if (!IsInput(*Event) || !Receiver->isWidgetType()) return false;
        const QWidget* widget = static_cast<QWidget*>(Receiver);
        if (widget == &FStopButton) return false;
        if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal->isAncestorOf(widget))
            return false;
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape)
            FEngine.RequestStop();
        return true;
    }

private:
    TPurgell& FEngine;
    const QAbstractButton& FStopButton;
};

TRunProgress::TRunProgress(TPurgell& Engine, TStrings& Target, QLabel& Status, QAbstractButton& StopButton)
    : TRunProgress(Engine, Target, Status, StopButton, Engine.GetPreview()) {}

namespace {

TRunProgress::TRunKind KindOf(const TPurgell& Engine, bool Preview) {
    if (Preview) return TRunProgress::TRunKind::Preview;
    return Engine.GetTrash() ? TRunProgress::TRunKind::Trash : TRunProgress::TRunKind::Delete;
}

}  // namespace

TRunProgress::TRunProgress(TPurgell& Engine, TStrings& Target, QLabel& Status, QAbstractButton& StopButton,
                           bool Preview)
    : FEngine(Engine), FTarget(Target), FStatus(Status), FKind(KindOf(Engine, Preview)), FStopButton(StopButton),
      FStopButtonText(StopButton.text()), FInputFilter(std::make_unique<TRunInputFilter>(Engine, StopButton)) {
    FEngine.SetOnProgress([this] { Tick(); });
    FStopButton.setText(StopCaption());
    QObject::connect(&FStopButton, &QAbstractButton::clicked, FInputFilter.get(), [this] { FEngine.RequestStop(); });
    QCoreApplication::instance()->installEventFilter(FInputFilter.get());
    FSincePaint.start();
    Show(RunningText(FKind, 0, 0));
}

TRunProgress::~TRunProgress() {
    FEngine.SetOnProgress({});
    QCoreApplication::instance()->removeEventFilter(FInputFilter.get());
    FInputFilter.reset();  // and with it the stop button's connection
    FStopButton.setText(FStopButtonText);
    if (!FFinished) FStatus.setText(StoppedText(FKind, Done(), NotDone()));
    DropInputGivenDuringTheRun();
}

void TRunProgress::SetRepaintInterval(int Milliseconds) { RepaintInterval() = Milliseconds; }

int TRunProgress::Add(const std::string& S) {
    const int index = FTarget.Add(S);
    Tick();
    return index;
}

void TRunProgress::Clear() { FTarget.Clear(); }

// The counts come from the engine's run result, never from the lines.
long TRunProgress::Done() const { return FEngine.GetRunResult().Done(); }
long TRunProgress::NotDone() const { return FEngine.GetRunResult().NotDone(); }

void TRunProgress::Finish(const QString& RefusalTally) {
    FFinished = true;
    FStatus.setText(FEngine.Stopped() ? StoppedByUserText(FKind, Done(), NotDone(), RefusalTally)
                                      : FinishedText(FKind, Done(), NotDone(), RefusalTally));
}

void TRunProgress::Tick() {
    if (FSincePaint.elapsed() < RepaintInterval()) return;
    Show(RunningText(FKind, Done(), NotDone()));
}

void TRunProgress::Show(const QString& Text) {
    FStatus.setText(Text);
    // Paints and answers the window system; input goes through TRunInputFilter.
    QCoreApplication::processEvents();
    FSincePaint.restart();
}

namespace {

// "3 not deleted", and why when the tally says it: "3 not deleted: 1 read-only, 2 ...".
QString NotDeleted(long Refused, const QString& RefusalTally) {
    return Number(Refused) + QStringLiteral(" not deleted") +
           (RefusalTally.isEmpty() || Refused == 0 ? QString() : QStringLiteral(": ") + RefusalTally);
}

// What the run did with its files: "5 files deleted", "5 files moved to the trash", "5 files listed".
QString DoneText(TRunProgress::TRunKind Kind, long Files_) {
    switch (Kind) {
        case TRunProgress::TRunKind::Preview: return Files(Files_) + QStringLiteral(" listed");
        case TRunProgress::TRunKind::Delete: return Files(Files_) + QStringLiteral(" deleted");
        case TRunProgress::TRunKind::Trash: return Files(Files_) + QStringLiteral(" moved to the trash");
    }
    return {};
}

}  // namespace

QString TRunProgress::RunningText(TRunKind Kind, long Files_, long Refused) {
    switch (Kind) {
        case TRunKind::Preview: return QStringLiteral("Preview: ") + Files(Files_) + QStringLiteral(" listed so far...");
        case TRunKind::Delete:
            return QStringLiteral("Deleting: ") + Files(Files_) + QStringLiteral(" deleted, ") + Number(Refused) +
                   QStringLiteral(" not deleted so far...");
        case TRunKind::Trash:
            return QStringLiteral("Moving to the trash: ") + Files(Files_) + QStringLiteral(" so far, ") +
                   Number(Refused) + QStringLiteral(" not deleted...");
    }
    return {};
}

QString TRunProgress::FinishedText(TRunKind Kind, long Files_, long Refused, const QString& RefusalTally) {
    if (Kind == TRunKind::Preview) return QStringLiteral("Preview: ") + Files(Files_) + QStringLiteral(" listed, nothing deleted.");
    return DoneText(Kind, Files_) + QStringLiteral(", ") + NotDeleted(Refused, RefusalTally) + u'.';
}

QString TRunProgress::StoppedText(TRunKind Kind, long Files_, long Refused) {
    if (Kind == TRunKind::Preview) return QStringLiteral("Preview stopped by an error: ") + Files(Files_) + QStringLiteral(" listed.");
    return QStringLiteral("Run stopped by an error: ") + DoneText(Kind, Files_) + QStringLiteral(", ") +
           NotDeleted(Refused, {}) + u'.';
}

QString TRunProgress::StoppedByUserText(TRunKind Kind, long Files_, long Refused, const QString& RefusalTally) {
    if (Kind == TRunKind::Preview) return QStringLiteral("Stopped: ") + Files(Files_) + QStringLiteral(" listed, nothing deleted.");
    return QStringLiteral("Stopped: ") + DoneText(Kind, Files_) + QStringLiteral(", ") + NotDeleted(Refused, RefusalTally) + u'.';
}

QString TRunProgress::StopCaption() { return QStringLiteral("&Stop"); }

TUndoProgress::TUndoProgress(TStrings& Target, QLabel& Status, bool Preview)
    : FTarget(Target), FPreview(Preview), FInputFilter(std::make_unique<TModalInputOnly>()) {
    QCoreApplication::instance()->installEventFilter(FInputFilter.get());
    Status.setText(Preview ? QStringLiteral("Listing what the undo would restore...")
                           : QStringLiteral("Putting back the files of the last trash run..."));
    QCoreApplication::processEvents();
    FSincePaint.start();
}

TUndoProgress::~TUndoProgress() {
    QCoreApplication::instance()->removeEventFilter(FInputFilter.get());
    DropInputGivenDuringTheRun();
}

int TUndoProgress::Add(const std::string& S) {
    static constexpr std::string_view notRestored = "NOT RESTORED: ";
    const bool restore = FPreview && S.compare(0, notRestored.size(), notRestored) != 0;
    const int index = FTarget.Add(restore ? std::string(WouldRestorePrefix) + S : S);
    if (FSincePaint.elapsed() >= RepaintInterval()) {
        QCoreApplication::processEvents();
        FSincePaint.restart();
    }
    return index;
}
