// Hints that read as hints: a Filters edit shows its example as "e.g. 30d"; ticking its box while
// the edit is empty puts the example in as text, selected, so that the line under "D&elete" and
// the run read a value; the line never names a rule without its value. On first start the mask
// edit shows "e.g. *.tmp" and every control of the General tab says in its tool tip what it does.
#include "FormFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// SetUp makes the form the active window, because QApplication::focusWidget, which is checked
// below, reports focus only within the active window.
class ExamplesAndHints : public TFormTest {
protected:
    void SetUp() override {
        CreateForm();
        QApplication::setActiveWindow(&Form());
    }
    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    QLineEdit& Edit(const char* Name) { return Find<QLineEdit>(QString::fromLatin1(Name)); }
    // The text of the lbAlso label, the line under "D&elete".
    QString Also() { return Find<QLabel>(QStringLiteral("lbAlso")).text(); }
};

// One row of the Filters tab: its check box, its edit, the example its hint shows, and the words
// the Also line must contain once that example is in.
struct TRowCase {
    const char* Box;
    const char* Edit;
    const char* Example;
    const char* AlsoWords;
};

// The last word of each AlsoWords entry is the value, and the words before it name the rule.
const TRowCase Rows[] = {
    {"cbOlderThan", "edOlderThan", "30d", "older than 30d"},
    {"cbNewerThan", "edNewerThan", "12h", "newer than 12h"},
    {"cbLargerThan", "edLargerThan", "10k", "larger than 10k"},
    {"cbSmallerThan", "edSmallerThan", "1mi", "smaller than 1mi"},
    {"cbKeepNewest", "edKeepNewest", "7", "keeping the newest 7"},
    {"cbMaxTotal", "edMaxTotal", "100m", "keeping under a total of 100m"},
    {"cbMinFree", "edMinFree", "10%", "keeping free on the disk 10%"},
    {"cbPurgeTrash", "edPurgeTrash", "30d", "then purging Purgell's trash entries older than 30d"},
};

}  // namespace

// Each box is unticked again at the end of its row, so the next row starts with only its own rule
// in play.
TEST_F(ExamplesAndHints, TickingABoxWhoseEditIsEmptyPutsTheExampleInSelected) {
    Click(QStringLiteral("cbFiltersEnabled"));
    for (const TRowCase& row : Rows) {
        EXPECT_EQ(Edit(row.Edit).placeholderText(), QStringLiteral("e.g. ") + QString::fromLatin1(row.Example))
            << row.Edit << "'s hint reads as a hint";
        Click(QString::fromLatin1(row.Box));
        EXPECT_EQ(Edit(row.Edit).text(), QString::fromLatin1(row.Example)) << "ticking " << row.Box << " gives a value";
        EXPECT_EQ(Edit(row.Edit).selectedText(), Edit(row.Edit).text()) << "selected, so that typing replaces it";
        EXPECT_EQ(QApplication::focusWidget(), &Edit(row.Edit)) << "the edit takes the focus";
        EXPECT_TRUE(Also().contains(QString::fromLatin1(row.AlsoWords))) << Also().toStdString();
        Click(QString::fromLatin1(row.Box));
    }
}

TEST_F(ExamplesAndHints, AValueTypedStaysAndATickByTheJobTakesNoExample) {
    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("cbOlderThan"));
    Edit("edOlderThan").clear();
    // The value is typed key by key, as a user would type it.
    QTest::keyClicks(&Edit("edOlderThan"), QStringLiteral("2w"));
    // Unticking and ticking again must keep "2w" and not put the example back in.
    Click(QStringLiteral("cbOlderThan"));
    Click(QStringLiteral("cbOlderThan"));
    EXPECT_EQ(Edit("edOlderThan").text(), QStringLiteral("2w")) << "a ticked box keeps the value it had";
    // setChecked, as opening a job does, ticks the box without the click that fills in the
    // example.
    Box("cbNewerThan").setChecked(true);
    EXPECT_TRUE(Edit("edNewerThan").text().isEmpty()) << "only a tick by the user takes the example";
}

// A value of only spaces counts as empty.
TEST_F(ExamplesAndHints, TheAlsoLineNeverNamesARuleWithoutItsValue) {
    Click(QStringLiteral("cbFiltersEnabled"));
    for (const TRowCase& row : Rows) {
        Click(QString::fromLatin1(row.Box));
        Edit(row.Edit).clear();
        QTest::keyClicks(&Edit(row.Edit), QStringLiteral("  "));
        const QString words = QString::fromLatin1(row.AlsoWords);
        // The rule is AlsoWords without its last word. For example, "keeping the newest 7" gives
        // "keeping the newest".
        const QString rule = words.left(words.lastIndexOf(u' '));
        EXPECT_FALSE(Also().contains(rule)) << row.Box << " with an empty edit: " << Also().toStdString();
        Click(QString::fromLatin1(row.Box));
    }
    // Leaving out an empty rule must not leave a dangling separator behind.
    EXPECT_FALSE(Also().contains(QStringLiteral(" ,"))) << Also().toStdString();
}

TEST_F(ExamplesAndHints, OnFirstStartTheMaskEditShowsAHintAndEachGeneralControlSaysWhatItDoes) {
    EXPECT_TRUE(Edit("edMask").text().isEmpty());
    EXPECT_EQ(Edit("edMask").placeholderText(), QStringLiteral("e.g. *.tmp"));
    QWidget& general = Find<QWidget>(QStringLiteral("tsGeneral"));
    int controls = 0;
    for (QWidget* control : general.findChildren<QWidget*>()) {
        // A control counts when it can take focus and is not its parent's focus proxy, so the
        // inner part of a compound widget is not counted twice.
        const bool takesInput = control->focusPolicy() != Qt::NoFocus && control->parentWidget() &&
                                control->parentWidget()->focusProxy() != control;
        // Unnamed children and Qt's own "qt_" children are skipped.
        if (!takesInput || control->objectName().isEmpty() || control->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        ++controls;
        EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString() << " has no tool tip";
    }
    // The lower bound makes sure the loop really checked controls and did not pass on none.
    EXPECT_GE(controls, 15) << "the General tab's controls were found";
    for (const char* name : {"btnAddDir", "btnClearDirs", "btnAddMask", "btnClearMasks", "btnDelete", "btnClearAll"})
        EXPECT_FALSE(Find<QAbstractButton>(QString::fromLatin1(name)).text().isEmpty());
}
