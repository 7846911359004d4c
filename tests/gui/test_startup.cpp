// The window's start-up state: layout and names, tab in front, the Advanced tab disabled, the
// pickers on today and now, and the label rule for the folder the program started in.
#include "FormFixture.h"

#include "DirectoryListBox.h"
#include "Memo.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>

#include <unistd.h>

namespace {

// The label's own caption, shown while it names no folder.
const QString SelectedDirectory = QStringLiteral("Selected Directory");

// One expected pair: a control's object name and the caption it should show.
struct TCaptionCase {
    const char* Name;
    const char* Caption;
};

// Buttons (checkboxes included) give text, labels text, groups and menus title, and actions text;
// any other kind gives a marker that matches no expected caption, so the failure message names the
// control.
QString CaptionOf(QObject& Control) {
    if (auto* button = qobject_cast<QAbstractButton*>(&Control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(&Control)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(&Control)) return group->title();
    if (auto* action = qobject_cast<QAction*>(&Control)) return action->text();
    if (auto* menu = qobject_cast<QMenu*>(&Control)) return menu->title();
    return QStringLiteral("<no caption>");
}

}  // namespace

TEST_F(TFormTest, EveryControlCarriesItsNameAndCaption) {
    // gbDateRange is expected to have an empty title; menu entries are checked through their
    // actions.
    const TCaptionCase cases[] = {
        {"btnAddDir", "&Add"},        {"btnClearDirs", "&Clear"},  {"btnAddMask", "A&dd"},
        {"btnClearMasks", "C&lear"},  {"btnDelete", "D&elete"},    {"btnClearAll", "Clea&r All"},
        {"cbRecDirs", "Recursive Subdirectories"},                 {"cbPreview", "Preview"},
        {"cbAdvancedEnabled", "Use Advanced Features"},            {"cbFromDate", "From Date"},
        {"cbToDate", "To Date"},      {"gbDirs", "Directories"},   {"gbMasks", "File Name Masks"},
        {"gbDelete", "Delete"},       {"gbDateRange", ""},         {"Label1", "Select a Directory"},
        {"Label2", "Type a File Name Mask"},                       {"lbSelDir", "Selected Directory"},
        {"miFile", "&File"},          {"miOpen", "&Open..."},      {"miSave", "&Save..."},
        {"miUndoLastRun", "&Undo Last Run"}, {"miExit", "&Exit"},
    };
    // The working directory is set before the window is first looked up, because lbSelDir keeps
    // "Selected Directory" only when the program starts in its own folder, as a later test shows.
    ASSERT_EQ(chdir(QCoreApplication::applicationDirPath().toUtf8().constData()), 0);
    for (const TCaptionCase& c : cases) {
        QObject* control = Form().findChild<QObject*>(QString::fromUtf8(c.Name));
        ASSERT_NE(control, nullptr) << "the window has no control named " << c.Name;
        EXPECT_EQ(CaptionOf(*control).toStdString(), c.Caption) << "caption of " << c.Name;
    }
    // These controls have no caption to check, only a name that must be found.
    for (const char* name : {"PageControl", "tsGeneral", "tsAdvanced", "Panel1", "dirListSelect", "meDirs", "edMask",
                             "meMasks", "meDeletedFiles", "pnlEnableAdvanced", "pnlAdvanced", "Panel14", "Panel16",
                             "pnlFromDate", "pnlToDate", "fromDate", "fromTime", "toDate", "toTime", "MainMenu1", "N1"})
        EXPECT_NE(Form().findChild<QObject*>(QString::fromUtf8(name)), nullptr) << "the window has no control named " << name;
    auto& pages = Find<QTabWidget>(QStringLiteral("PageControl"));
    EXPECT_EQ(pages.tabText(0), QStringLiteral("&General"));
    EXPECT_EQ(pages.tabText(1), QStringLiteral("&Advanced"));
    const QList<QAction*> items = Find<QMenu>(QStringLiteral("miFile")).actions();
    // Exact positions are checked: Undo Last Run at index 2 and the separator at index 3, right
    // before Exit.
    ASSERT_EQ(items.size(), 5) << "the File menu holds Open, Save, Undo Last Run, a separator and Exit";
    EXPECT_EQ(items[2]->objectName(), QStringLiteral("miUndoLastRun"));
    EXPECT_TRUE(items[3]->isSeparator()) << "a separator stands between Save and Exit";
}

TEST_F(TFormTest, OpensWithTheGeneralTabInFrontAndTheAdvancedTabDisabled) {
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Purgell - V1.0.3"));
    EXPECT_EQ(Find<QTabWidget>(QStringLiteral("PageControl")).currentWidget(), &Find<QWidget>(QStringLiteral("tsGeneral")))
        << "the General tab is in front";
    // The focus is on the QTabBar inside PageControl, not on the tab widget itself.
    EXPECT_EQ(Form().focusWidget(), Find<QTabWidget>(QStringLiteral("PageControl")).findChild<QTabBar*>())
        << "the tab strip has the focus";
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlEnableAdvanced")).isEnabled());
    for (const char* name : {"pnlAdvanced", "pnlFromDate", "pnlToDate"})
        EXPECT_FALSE(Find<QWidget>(QString::fromUtf8(name)).isEnabled()) << name << " starts disabled";
    for (const char* name : {"cbRecDirs", "cbPreview", "cbAdvancedEnabled", "cbFromDate", "cbToDate"})
        EXPECT_FALSE(Find<QCheckBox>(QString::fromUtf8(name)).isChecked()) << name << " starts unchecked";
    for (const char* name : {"meDirs", "meMasks", "meDeletedFiles"}) EXPECT_TRUE(Lines(QString::fromUtf8(name)).empty());
    EXPECT_TRUE(Find<QLineEdit>(QStringLiteral("edMask")).text().isEmpty());
}

TEST_F(TFormTest, OpensAboutItsDesignedSizeCentredOnTheScreen) {
    const QRect frame = Form().geometry();
    // The width must match exactly, the height only fall between 463 and 540, and centring is
    // allowed an error of up to 4 pixels in Manhattan distance.
    EXPECT_EQ(frame.width(), 668);
    EXPECT_GE(frame.height(), 463);
    EXPECT_LE(frame.height(), 540);
    const QPoint screenCentre = Form().screen()->availableGeometry().center();
    EXPECT_LE((frame.center() - screenCentre).manhattanLength(), 4) << "the window is centred on the screen";
}

TEST_F(TFormTest, TabOrderFollowsTheLayout) {
    const char* order[] = {"PageControl", "dirListSelect", "btnAddDir", "btnClearDirs", "meDirs", "edMask",
                           "btnAddMask", "meMasks", "btnClearMasks", "cbRecDirs", "cbPreview", "btnDelete",
                           "meDeletedFiles", "btnClearAll", "cbAdvancedEnabled", "fromDate", "fromTime",
                           "cbFromDate", "toDate", "toTime", "cbToDate"};
    QStringList expected;
    for (const char* name : order) expected << QString::fromUtf8(name);
    QStringList chain;
    QWidget* start = &Find<QWidget>(QStringLiteral("PageControl"));
    // Walks the focus chain from PageControl, taking each listed name the first time it appears
    // and skipping unlisted widgets; it stops once all names are found or the chain comes back to
    // its start, so a wrong order shows up as a difference in the joined strings.
    for (QWidget* w = start; chain.size() < expected.size(); w = w->nextInFocusChain()) {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
        if (w->nextInFocusChain() == start) break;
    }
    EXPECT_EQ(chain.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
    // Every memo must take the focus from Tab; the test looks at the TabFocus bit of its focus
    // policy.
    for (const char* name : {"meDirs", "meMasks", "meDeletedFiles"})
        EXPECT_NE(Find<QWidget>(QString::fromUtf8(name)).focusPolicy() & Qt::TabFocus, 0) << name << " takes the focus";
}

TEST_F(TFormTest, PickersStartOnTodayAndNowInTheFormatSettings) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const char* name : {"fromDate", "toDate"}) {
        auto& picker = Find<QDateEdit>(QString::fromUtf8(name));
        EXPECT_EQ(picker.date(), now.date()) << name << " shows today";
        EXPECT_EQ(picker.displayFormat(), QStringLiteral("MM/dd/yy")) << name << " uses the short date format";
        EXPECT_TRUE(picker.calendarPopup()) << name << " drops down a calendar";
    }
    for (const char* name : {"fromTime", "toTime"}) {
        auto& picker = Find<QTimeEdit>(QString::fromUtf8(name));
        // The allowed gap of 60 seconds is checked at both ends of the day: a picker at 23:59:50
        // against a clock at 00:00:10 gives secsTo −86,380, whose absolute value is at least
        // 86,340, so a run across midnight still passes.
        const int apart = std::abs(picker.time().secsTo(now.time()));
        EXPECT_TRUE(apart <= 60 || apart >= 86400 - 60) << name << " shows the time of day, not " << picker.time().toString().toStdString();
        EXPECT_EQ(picker.displayFormat(), QStringLiteral("HH:mm:ss")) << name << " uses the long time format";
        // Setting 00:00:00 and reading it back shows the time pickers' minimum is no later than
        // midnight.
        picker.setTime(QTime(0, 0, 0));
        EXPECT_EQ(picker.time(), QTime(0, 0, 0)) << name << " accepts midnight";
    }
}

TEST_F(TFormTest, StartedElsewhereTheLabelShowsTheProgramsFolder) {
    // The directory is changed to the temporary root before the window is first looked up, so the
    // window starts away from the program's folder.
    ASSERT_EQ(chdir(FTree.Root().c_str()), 0);
    const QString exeFolder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), exeFolder);
    EXPECT_EQ(Find<TDirectoryListBox>(QStringLiteral("dirListSelect")).Directory(), exeFolder);
    EXPECT_EQ(QDir::currentPath(), exeFolder) << "the program's folder becomes the working directory";
    // Since the label now names a folder, Add puts that folder in the list.
    Click(QStringLiteral("btnAddDir"));
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{exeFolder.toStdString()});
}

TEST_F(TFormTest, StartedInItsOwnFolderTheLabelKeepsItsCaptionUntilAFolderIsOpened) {
    const QString exeFolder = QCoreApplication::applicationDirPath();
    ASSERT_EQ(chdir(exeFolder.toUtf8().constData()), 0);
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), SelectedDirectory);
    Click(QStringLiteral("btnAddDir"));
    EXPECT_TRUE(Lines(QStringLiteral("meDirs")).empty()) << "\"Selected Directory\" names no folder, so nothing is added";

    auto& list = Find<TDirectoryListBox>(QStringLiteral("dirListSelect"));
    const QString parent = QFileInfo(exeFolder).path();
    // Opening the parent line and then the program's folder line by row is what makes the label
    // show a path.
    list.OpenLine(list.RowOf(parent));
    list.OpenLine(list.RowOf(exeFolder));
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), exeFolder);
    Click(QStringLiteral("btnAddDir"));
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{exeFolder.toStdString()});
}

TEST_F(TFormTest, TheEnginesAdvancedSwitchStartsOff) {
    FTree.File("a.tmp");
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("a.tmp")})
        << "result lines carry no date and size while the advanced features are off";

    // FDialogs is given the path the save dialog returns, and it records the folder that dialog
    // was opened in, which the check at the end reads.
    FDialogs.SavePaths.push_back(Q(FTree.Path("job.txt")));
    TriggerMenu(QStringLiteral("miSave"));
    EXPECT_EQ(ReadWholeFile(FTree.Path("job.txt")).find("[Advanced Options]"), std::string::npos)
        << "a job saved at start-up has no advanced part";
    ASSERT_EQ(FDialogs.SaveInitialDirs.size(), 1u);
    EXPECT_EQ(FDialogs.SaveInitialDirs[0], QCoreApplication::applicationDirPath()) << "the save dialog starts in the program's folder";
}
