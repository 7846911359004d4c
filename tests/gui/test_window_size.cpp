// The window's size changes only when the user changes it: a long or many-line status message is
// shown on one line, elided, with the whole text in its tool tip and in "Details", at every size
// down to 800 by 600.
#include "FormFixture.h"

#include "StatusLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

namespace {

class WindowSize : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }
    TStatusLabel& Status() { return Find<TStatusLabel>(QStringLiteral("lbStatus")); }
    // Three passes let posted layout and resize events, and those they post in turn, run before
    // any size is read.
    void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

// The path is repeated 40 times, which makes a message far wider than any tested window, so it
// must be elided.
const QString LongMessage = QStringLiteral("Moved to the trash: 1 file. Trash: ") +
                            QString(40, u'x').replace(u'x', QStringLiteral("/home/user/.local/share/Trash")) +
                            QStringLiteral(". File > Undo Last Run puts them back.");
const QString FourLines = QStringLiteral("first line\nsecond line\nthird line\nfourth line");

}  // namespace

TEST_F(WindowSize, ALongOrManyLineMessageLeavesTheWindowAndItsListsAsTheyWere) {
    // 640 by 480 lies below 800 by 600, and the window may not shrink to it, so each baseline is
    // the size read back after resizing, not the size asked for.
    for (const QSize size : {QSize(1280, 800), QSize(1024, 700), QSize(800, 600), QSize(640, 480)}) {
        Form().resize(size);
        Settle();
        const QSize before = Form().size();
        const int memoHeight = Find<QWidget>(QStringLiteral("meDeletedFiles")).height();
        for (const QString& message : {LongMessage, FourLines}) {
            Status().setText(message);
            Settle();
            EXPECT_EQ(Form().size(), before) << "at " << size.width() << "x" << size.height();
            EXPECT_LE(Form().minimumSizeHint().width(), 800) << "the window still fits 800 by 600";
            EXPECT_EQ(Find<QWidget>(QStringLiteral("meDeletedFiles")).height(), memoHeight)
                << "the result lines keep their room";
            // At most twice the font's line height means the label did not grow to hold several
            // lines.
            EXPECT_LE(Status().height(), Status().fontMetrics().height() * 2) << "one line";
            // 0x2026 is the ellipsis that ShownText ends with when it cuts the text to the label's
            // content width.
            if (message == LongMessage)
                EXPECT_TRUE(Status().ShownText(Status().contentsRect().width()).endsWith(QChar(0x2026)))
                    << "a message too long for the line is elided";
        }
        Status().clear();
    }
}

TEST_F(WindowSize, TheWholeMessageIsInTheToolTipAndInDetails) {
    Status().setText(LongMessage);
    // A tool-tip help event sent straight to the label makes it show its tip without any hovering.
    QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), Status().mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&Status(), &tip);
    EXPECT_EQ(QToolTip::text(), LongMessage);
    QToolTip::hideText();

    // An Ok answer is queued for the Details dialog, which the fake dialogs record in Shown.
    FDialogs.Answers.push_back(TModalResult::Ok);
    QTest::mouseClick(&Find<QToolButton>(QStringLiteral("btnStatusDetails")), Qt::LeftButton);
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "Details shows the message";
    EXPECT_EQ(FDialogs.Shown[0].Text, LongMessage);
    EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Status"));
}
