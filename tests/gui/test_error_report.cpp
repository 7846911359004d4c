// The application's general error report, and the guard that keeps every error inside its command.
#include "FormFixture.h"

#include "Application.h"
#include "Exceptions.h"

#include <QCheckBox>

// A full stop is added unless the text already ends in one. A question mark does not count, so
// "Really?" becomes "Really?.", and a dot inside the text, as in "a.b c", does not count either.
// Empty text stays empty.
TEST(ErrorReportText, AddsAFullStopWhenTheTextLacksOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"Boom", "Boom."}, {"Done.", "Done."}, {"Really?", "Really?."}, {"", ""}, {"a.b c", "a.b c."}};
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ErrorReportText(QString::fromUtf8(message)).toStdString(), shown) << "for [" << message << "]";
}

class TErrorReportTest : public TFormTest {};

TEST_F(TErrorReportTest, AnErrorThatEscapesAHandlerIsReportedWithTheApplicationTitle) {
    // The return value is not needed; the call creates the form.
    Form();  // sets the application title
    struct TErrorCase {
        const char* Title;
        std::function<void()> Raise;
        const char* Shown;  // nullptr: nothing shown
    };
    // The cases are an exception type, a standard exception, a thrown int, and the silent abort.
    const TErrorCase cases[] = {
        {"a conversion error", [] { throw EConvertError("'x' is not a valid integer value"); }, "'x' is not a valid integer value."},
        {"an I/O error ending in a full stop", [] { throw EInOutError("Disk full."); }, "Disk full."},
        {"a standard exception", [] { throw std::out_of_range("List index out of bounds"); }, "List index out of bounds."},
        {"something else", [] { throw 42; }, "An unexpected error occurred."},
        {"the silent abort", [] { throw EAbort(); }, nullptr},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Cleared before each case, so that each case sees only its own report.
        FDialogs.Shown.clear();
        // Guarded runs the callable and turns whatever it throws into the report, or into nothing
        // for the silent abort.
        Guarded(c.Raise);
        if (c.Shown == nullptr) {
            EXPECT_TRUE(FDialogs.Shown.empty()) << "the silent abort shows nothing";
            continue;
        }
        ASSERT_EQ(FDialogs.Shown.size(), 1u);
        EXPECT_EQ(FDialogs.Shown[0].Text.toStdString(), c.Shown);
        EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Purgell - V1.0.3"));
        EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Error) << "a stop icon";
        EXPECT_EQ(FDialogs.Shown[0].Buttons, TMsgDlgButtons::Ok);
    }
}

TEST_F(TErrorReportTest, AJobWithAnUnreadableSwitchShowsTheConversionMessageAndChangesNothing) {
    FTree.Dir("work");
    // The job file uses CRLF line ends. RecursiveDirs=x cannot be read as an integer.
    const std::string job = FTree.File("job.txt",
        "[Directories]\r\n" + FTree.Path("work") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\nRecursiveDirs=x\r\n"
        "PreviewMode=0\r\n");
    FDialogs.OpenPaths.push_back(Q(job));
    TriggerMenu(QStringLiteral("miOpen"));
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "the general error report is shown";
    EXPECT_EQ(FDialogs.Shown[0].Text.toStdString(), "'x' is not a valid integer value.");
    EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Purgell - V1.0.3"));
    EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Error);
    // Nothing from the job is applied: the folders, the masks and the recursion box all stay as
    // they were.
    EXPECT_TRUE(Lines(QStringLiteral("meDirs")).empty()) << "the job is not shown";
    EXPECT_TRUE(Lines(QStringLiteral("meMasks")).empty());
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked());
    EXPECT_TRUE(Form().isVisible()) << "the window goes on after the report";
}
