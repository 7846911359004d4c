// The real dialog service: Qt's message box with the exact captions, icons and buttons, and Qt's
// file dialogs with no filter, no default extension and no overwrite prompt of their own.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "MessageBoxes.h"
#include "TempTree.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands the modal dialog that Show opens to InspectAndAnswer, which must close it.
void WithModal(const std::function<void()>& Show, const std::function<void(QWidget&)>& InspectAndAnswer) {
    // seen is set only when the timer finds a modal widget, so a Show that opened no dialog fails
    // the check after it.
    bool seen = false;
    // A zero-time single shot runs only once the event loop turns, and Show's modal dialog runs
    // that loop, so the callback sees the dialog while Show is still blocked inside it.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        seen = true;
        // InspectAndAnswer has to close the dialog: Show returns, and the test goes on, only after
        // that.
        InspectAndAnswer(*modal);
    });
    Show();
    EXPECT_TRUE(seen) << "no dialog was shown";
}

// The texts are sorted, so the comparison does not depend on the order the platform lays the
// buttons out in.
QStringList ButtonTexts(QMessageBox& Box) {
    QStringList texts;
    for (QAbstractButton* button : Box.buttons()) texts << button->text();
    texts.sort();
    return texts;
}

// Types Name into the dialog's file name box and presses Enter, as a user does.
void TypeNameAndEnter(QFileDialog& Dialog, const QString& Name) {
    // fileNameEdit is the name box of Qt's own widget dialog, so this helper works only when the
    // file dialog is not the native one.
    auto* edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr) << "the file dialog has a name box";
    edit->clear();
    QTest::keyClicks(edit, Name);
    // Pressing Return goes through the dialog's own accept handling, so suffixes and existence
    // checks are applied just as for a user, unlike setting the result from code.
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

TEST(StandardDialogs, AYesNoBoxDefaultsToYesAndEscapeAnswersNo) {
    TStandardDialogs dialogs;
    // inUse is kept until the end of the test, so the ConfirmReplace calls below are expected to
    // be shown through dialogs.
    TDialogServiceOverride inUse(dialogs);
    struct TKeyCase {
        Qt::Key Key;
        bool Yes;
    };
    for (const TKeyCase c : {TKeyCase{Qt::Key_Return, true}, TKeyCase{Qt::Key_Escape, false}}) {
        // answer starts as the opposite of the expected one, so a call that returned without
        // setting it still fails.
        bool answer = !c.Yes;
        WithModal([&] { answer = ConfirmReplace(nullptr, QStringLiteral("/work/job.txt")); },
                  [&](QWidget& modal) {
                      auto* box = qobject_cast<QMessageBox*>(&modal);
                      ASSERT_NE(box, nullptr) << "a message box";
                      EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
                      EXPECT_EQ(box->icon(), QMessageBox::Warning);
                      EXPECT_EQ(box->text(), QStringLiteral("/work/job.txt already exists.\nDo you want to replace it?"));
                      // The ampersands are the mnemonic markers, compared as stored in the button
                      // text.
                      EXPECT_EQ(ButtonTexts(*box), (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
                      EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
                      QTest::keyClick(box, c.Key);
                  });
        EXPECT_EQ(answer, c.Yes) << (c.Yes ? "Enter answers Yes" : "Escape answers No");
    }
}

TEST(StandardDialogs, TheErrorBoxHasAStopIconAndOneOkButton) {
    TStandardDialogs dialogs;
    TDialogServiceOverride inUse(dialogs);
    // A box with only an OK button closes on Escape, which is how this callback answers it.
    WithModal([&] { ShowSaveError(nullptr, 3); },
              [&](QWidget& modal) {
                  auto* box = qobject_cast<QMessageBox*>(&modal);
                  ASSERT_NE(box, nullptr);
                  EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
                  EXPECT_EQ(box->icon(), QMessageBox::Critical);
                  EXPECT_EQ(ButtonTexts(*box), QStringList{QStringLiteral("OK")});
                  QTest::keyClick(box, Qt::Key_Escape);
              });
}

// Message boxes and the error report show their text as typed: markup is not read as HTML, and
// every line break stays a break.
TEST(StandardDialogs, MessagesShowAsPlainText) {
    TStandardDialogs dialogs;
    TDialogServiceOverride inUse(dialogs);
    const struct {
        const char* what;
        std::function<void()> show;
        QString expected;
    } cases[] = {
        {"the replace warning", [] { ConfirmReplace(nullptr, QStringLiteral("/work/job <b>1.txt")); },
         QStringLiteral("/work/job <b>1.txt already exists.\nDo you want to replace it?")},
        {"the error report", [] { ShowException(std::make_exception_ptr(Exception("Cannot read \"<i>x</i>\":\r\n<br>gone"))); },
         QStringLiteral("Cannot read \"<i>x</i>\":\n<br>gone.")},
    };
    for (const auto& c : cases) {
        WithModal(c.show, [&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr) << c.what;
            EXPECT_EQ(box->textFormat(), Qt::PlainText) << c.what << " must not read its text as HTML";
            EXPECT_EQ(box->text(), c.expected) << c.what;
            // The format is checked on Qt's inner label as well as on the box, because the label
            // is what draws the text.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << c.what;
            QTest::keyClick(box, Qt::Key_Escape);
        });
    }
}

TEST(StandardDialogs, TheSaveDialogStartsInItsFolderAndTakesATypedNameAsItIs) {
    TTempTree tree;
    tree.File("existing");
    TStandardDialogs dialogs;
    std::optional<QString> chosen;
    // The save dialog is handed the temporary folder, which already holds a file named existing.
    WithModal([&] { chosen = dialogs.ExecuteSaveDialog(nullptr, QString::fromStdString(tree.Root())); },
              [&](QWidget& modal) {
                  auto* dialog = qobject_cast<QFileDialog*>(&modal);
                  ASSERT_NE(dialog, nullptr) << "a file dialog";
                  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), tree.Root()) << "it opens in the given folder";
                  EXPECT_TRUE(dialog->defaultSuffix().isEmpty()) << "the dialog adds no extension of its own";
                  EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Job files (*.job)"), QStringLiteral("All files (*)")}));
                  // Choosing "All files" keeps the job suffix from being added, so the name stays
                  // exactly as typed.
                  dialog->selectNameFilter(QStringLiteral("All files (*)"));
                  // With the overwrite prompt turned off, typing an existing name ends the dialog
                  // at once and leaves the replace question to the window.
                  EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite)) << "the window asks itself";
                  TypeNameAndEnter(*dialog, QStringLiteral("existing"));
              });
    ASSERT_TRUE(chosen.has_value()) << "an existing file is taken without a question of the dialog's own";
    EXPECT_EQ(chosen->toStdString(), tree.Path("existing")) << "with All files, the name as typed";
}

TEST(StandardDialogs, SavedAsAJobFileANameWithoutASuffixGetsJob) {
    TTempTree tree;
    TStandardDialogs dialogs;
    // The Job files filter comes first and is selected, so a bare name gains .job, while a name
    // with any suffix keeps it: nightly.ini stays as it is, and nightly.job does not become
    // nightly.job.job.
    for (const auto& [typed, expected] : {std::pair{"nightly", "nightly.job"}, std::pair{"nightly.ini", "nightly.ini"},
                                          std::pair{"nightly.job", "nightly.job"}}) {
        std::optional<QString> chosen;
        WithModal([&] { chosen = dialogs.ExecuteSaveDialog(nullptr, QString::fromStdString(tree.Root())); },
                  [&](QWidget& modal) {
                      auto* dialog = qobject_cast<QFileDialog*>(&modal);
                      ASSERT_NE(dialog, nullptr);
                      EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Job files (*.job)")) << "first";
                      TypeNameAndEnter(*dialog, QString::fromLatin1(typed));
                  });
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->toStdString(), tree.Path(expected)) << typed;
    }
}

TEST(StandardDialogs, TheOpenDialogAcceptsTheNameOfAFileThatDoesNotExist) {
    TTempTree tree;
    TStandardDialogs dialogs;
    std::optional<QString> chosen;
    WithModal([&] { chosen = dialogs.ExecuteOpenDialog(nullptr); },
              [&](QWidget& modal) {
                  auto* dialog = qobject_cast<QFileDialog*>(&modal);
                  ASSERT_NE(dialog, nullptr);
                  // ExecuteOpenDialog takes no folder, so the folder is set on the dialog itself
                  // before the name is typed.
                  dialog->setDirectory(QString::fromStdString(tree.Root()));
                  TypeNameAndEnter(*dialog, QStringLiteral("no such job.txt"));
              });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toStdString(), tree.Path("no such job.txt"));

    WithModal([&] { chosen = dialogs.ExecuteOpenDialog(nullptr); },
              [&](QWidget& modal) { qobject_cast<QDialog*>(&modal)->reject(); });
    EXPECT_FALSE(chosen.has_value()) << "Cancel gives no path";
}

TEST(StandardDialogs, FileDialogsAreTheDesktopsOwnUnlessItsSaveDialogWouldAskASecondTime) {
    TStandardDialogs dialogs;
    // Reads the DontUseNativeDialog flag on the dialog instead of looking at which dialog appears,
    // then rejects it so the call returns.
    const auto nativeAllowed = [&](bool Save) {
        bool allowed = false;
        WithModal([&] { Save ? dialogs.ExecuteSaveDialog(nullptr, QDir::tempPath()) : dialogs.ExecuteOpenDialog(nullptr); },
                  [&](QWidget& modal) {
                      auto* dialog = qobject_cast<QFileDialog*>(&modal);
                      ASSERT_NE(dialog, nullptr);
                      allowed = !dialog->testOption(QFileDialog::DontUseNativeDialog);
                      if (Save) EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                      dialog->reject();
                  });
        return allowed;
    };
    // The theme variable is saved and restored, so the other tests see the environment they
    // started with.
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    EXPECT_TRUE(nativeAllowed(false)) << "the open dialog is the desktop's where it has one";
    EXPECT_TRUE(nativeAllowed(true)) << "the save dialog is the desktop's where it asks nothing itself";
    // With the portal theme set, the save dialog has to be Qt's own, while the open dialog may
    // still be native.
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    EXPECT_FALSE(nativeAllowed(true)) << "the portal's save dialog would ask before replacing: Qt's own instead";
    EXPECT_TRUE(nativeAllowed(false));
    // isNull tells an unset variable from one set to an empty value, so the variable is restored
    // to exactly its earlier state.
    if (theme.isNull()) qunsetenv("QT_QPA_PLATFORMTHEME");
    else qputenv("QT_QPA_PLATFORMTHEME", theme);
}
