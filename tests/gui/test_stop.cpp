// Stopping a run from the window: "&Stop" (the caption "D&elete" takes for the run) and Escape end
// it after the file in hand, the lines so far stay and each is true of the disk, the status bar says
// so, and no second run starts; closing the window during a run asks the exit question and, on Yes,
// stops the run first.
#include "FormFixture.h"

#include "Memo.h"
#include "RunProgress.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

constexpr int FileCount = 200;
constexpr int LinesBeforeStop = 5;

struct TStopCase {
    const char* Title;
    bool Preview;
    bool ByEscape;
};

}  // namespace

class TStopTest : public TFormTest {
protected:
    TStopTest() { TRunProgress::SetRepaintInterval(0); }  // Qt runs after every line
    ~TStopTest() override { TRunProgress::SetRepaintInterval(100); }

    void MakeTree() {
        for (int i = 0; i < FileCount; ++i) FTree.File("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".tmp");
    }

    // Runs "D&elete"; once the status bar counts LinesBeforeStop lines of this run, Action is done
    // while the run is on.
    void RunAndDuring(bool Preview, const std::function<void()>& Action) {
        const QString status = TRunProgress::RunningText(Preview ? TRunProgress::TRunKind::Preview : TRunProgress::TRunKind::Delete, LinesBeforeStop, 0);
        QTimer during;
        during.setInterval(0);
        bool done = false;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (done || StatusText() != status) return;
            done = true;
            FCaptionDuringRun = Find<QPushButton>(QStringLiteral("btnDelete")).text();
            Action();
        });
        during.start();
        Click(QStringLiteral("btnDelete"));
        during.stop();
        ASSERT_TRUE(done) << "the run never let Qt run";
    }

    QString FCaptionDuringRun;
};

TEST_F(TStopTest, StopOrEscapeEndsTheRunAfterTheFileInHandAndKeepsTheLines) {
    const TStopCase cases[] = {
        {"Stop", false, false},
        {"Escape", false, true},
        {"Stop in preview", true, false},
        {"Escape in preview", true, true},
    };
    MakeTree();
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Title);
        if (Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked() != c.Preview) Click(QStringLiteral("cbPreview"));
        const size_t before = FTree.List().size();
        RunAndDuring(c.Preview, [&] {
            if (c.ByEscape)
                QTest::keyClick(&Find<TMemo>(QStringLiteral("meDeletedFiles")), Qt::Key_Escape);
            else
                Click(QStringLiteral("btnDelete"));
        });
        EXPECT_EQ(FCaptionDuringRun, QStringLiteral("&Stop"));
        EXPECT_EQ(Find<QPushButton>(QStringLiteral("btnDelete")).text(), QStringLiteral("D&elete"))
            << "the caption comes back after the run";

        const std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
        EXPECT_EQ(lines.size(), static_cast<size_t>(LinesBeforeStop)) << "the run ends after the file in hand";
        for (const std::string& line : lines) {
            ASSERT_EQ(line.compare(0, FTree.Root().size(), FTree.Root()), 0) << line;
            EXPECT_EQ(FTree.Exists(line.substr(FTree.Root().size() + 1)), c.Preview)
                << line << (c.Preview ? " was deleted in preview" : " has a line but was not deleted");
        }
        EXPECT_EQ(FTree.List().size(), before - (c.Preview ? 0 : lines.size()))
            << "no file was deleted without its line";
        const std::string count = std::to_string(LinesBeforeStop) + " files";
        EXPECT_EQ(StatusText().toStdString(), c.Preview ? "Stopped: " + count + " listed, nothing deleted."
                                                        : "Stopped: " + count + " deleted, 0 not deleted.");

        // Whatever was given during the run is not acted on afterwards: no second run starts.
        QCoreApplication::processEvents();
        EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), lines) << "a second run started after the stop";
    }
}

TEST_F(TStopTest, ClosingDuringARunAsksAndOnYesStopsTheRunFirst) {
    MakeTree();
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    FDialogs.Answers.push_back(TModalResult::No);
    FDialogs.Answers.push_back(TModalResult::Yes);
    int asked = 0;
    RunAndDuring(false, [&] {
        Form().close();  // No: the run goes on
        asked = static_cast<int>(FDialogs.Shown.size());
        Form().close();  // Yes
    });
    EXPECT_EQ(asked, 1) << "the first close asked the exit question";
    ASSERT_EQ(FDialogs.Shown.size(), 2u);
    EXPECT_EQ(FDialogs.Shown[1].Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(FDialogs.Shown[1].Text, QStringLiteral("Do You  Want To Close Purgell - V1.0.3?"));
    const std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
    EXPECT_EQ(lines.size(), static_cast<size_t>(LinesBeforeStop)) << "Yes stops the run after the file in hand";
    for (const std::string& line : lines) EXPECT_FALSE(FTree.Exists(line.substr(FTree.Root().size() + 1))) << line;
    EXPECT_EQ(FTree.List().size(), static_cast<size_t>(4 + FileCount - LinesBeforeStop));
    EXPECT_FALSE(Form().isVisible()) << "after Yes the window closes";
}

TEST_F(TFormTest, EnterInTheMaskEditAddsTheMask) {
    TypeMask(QStringLiteral("*.tmp"));
    QTest::keyClick(&Find<QLineEdit>(QStringLiteral("edMask")), Qt::Key_Return);
    EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"});
    TypeMask(QStringLiteral("   "));
    QTest::keyClick(&Find<QLineEdit>(QStringLiteral("edMask")), Qt::Key_Enter);
    EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"}) << "blanks only add nothing, as with A&dd";
}
