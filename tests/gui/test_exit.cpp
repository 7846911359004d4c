// Leaving the program: the menu's Exit and the window's close button ask once; No (or Escape,
// or closing the box) keeps the window, Yes ends the message loop.
#include "FormFixture.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

const QString CloseQuestion = QStringLiteral("Do You  Want To Close Purgell - V1.0.3?");

struct TWayCase {
    const char* Title;
    bool ByMenu;
};
const TWayCase Ways[] = {{"File, Exit", true}, {"the close button", false}};

}  // namespace

class TExitTest : public TFormTest {
protected:
    // Leaves by the menu or the close button; true when the window refused to close.
    bool Leave(bool ByMenu) {
        if (ByMenu) {
            TriggerMenu(QStringLiteral("miExit"));
            return true;
        }
        return !Form().close();
    }

    void ExpectYesEndsTheLoop(bool ByMenu) {
        FDialogs.Answers.push_back(TModalResult::Yes);
        Form().show();
        QTimer::singleShot(0, [&] { Leave(ByMenu); });
        // Ends a loop that the window failed to end, so that the test fails instead of hanging.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safety.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << "the program ends after Yes";
        ExpectAskedOnce();
    }

    void ExpectAskedOnce() {
        ASSERT_EQ(FDialogs.Shown.size(), 1u) << "the question is asked once, and nothing else is shown";
        const TMessageRequest& box = FDialogs.Shown[0];
        EXPECT_EQ(box.Caption, QStringLiteral("Confirm"));
        EXPECT_EQ(box.Text, CloseQuestion);
        EXPECT_EQ(box.Type, TMsgDlgType::Confirmation) << "a question-mark icon";
        EXPECT_EQ(box.Buttons, TMsgDlgButtons::YesNo);
        EXPECT_TRUE(box.CentreOnScreen);
    }
};

TEST_F(TExitTest, NoOrEscapeKeepsTheWindowOpenAndChangesNothing) {
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    for (const TWayCase& way : Ways) {
        for (const TModalResult answer : {TModalResult::No, TModalResult::Cancel}) {
            SCOPED_TRACE(std::string(way.Title) + (answer == TModalResult::No ? ", No" : ", Escape"));
            FDialogs.Shown.clear();
            FDialogs.Answers.push_back(answer);
            EXPECT_TRUE(Leave(way.ByMenu)) << "the window refuses to close";
            ExpectAskedOnce();
            EXPECT_TRUE(Form().isVisible());
            EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{FTree.Root()});
            EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"});
        }
    }
}

TEST_F(TExitTest, YesInTheMenuEndsTheMessageLoop) { ExpectYesEndsTheLoop(true); }

TEST_F(TExitTest, YesAfterTheCloseButtonEndsTheMessageLoop) {
    ExpectYesEndsTheLoop(false);
    EXPECT_FALSE(Form().isVisible()) << "the window has closed";
}
