// The General tab's aids: the line that names what else shapes the run, taking one folder or mask
// out by key or menu, the mask edit's text selected after a mask is added, a mask with "/" said to
// match nothing, and a failed save's reason in the status bar.
#include "FormFixture.h"

#include "Memo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class GeneralTabAids : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }

    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    // Clicks only when the box differs from On, so Tick(Name, true) on a box that is already
    // ticked leaves it ticked instead of toggling it.
    void Tick(const char* Name, bool On) {
        if (Box(Name).isChecked() != On) Click(QString::fromLatin1(Name));
    }
    // The edit is cleared first so the keys replace any old text. keyClicks sends real key events,
    // so the edit reacts as it would to typing.
    void Type(const char* Name, const QString& Text) {
        auto& edit = Find<QLineEdit>(QString::fromLatin1(Name));
        edit.clear();
        QTest::keyClicks(&edit, Text);
    }
    // Reads lbAlso afresh on each call, so every check sees the label as the latest change left
    // it.
    QString Also() { return Find<QLabel>(QStringLiteral("lbAlso")).text(); }

    // Opens the memo's context menu over line Line with the mouse and triggers its "&Remove".
    void RemoveByMenu(TMemo& Memo, int Line) {
        // found is captured by reference. The EXPECT after sendEvent can only pass if the
        // zero-delay timer fires while the menu opened by the event is still up, inside the loop
        // that sendEvent runs.
        bool found = false;
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            // With no popup open, found stays false and the EXPECT at the end reports it.
            if (!popup) return;
            if (auto* remove = popup->findChild<QAction*>(QStringLiteral("miRemove")); remove && remove->isEnabled()) {
                found = true;
                remove->trigger();
            }
            // The popup is closed whether or not Remove was found, so sendEvent returns and a menu
            // without the action cannot leave the test waiting.
            popup->close();
        });
        const QPoint at(4, Memo.fontMetrics().lineSpacing() * Line + Memo.fontMetrics().lineSpacing() / 2);
        // The Mouse reason and the global position describe a right click at that point, which the
        // test expects to take out the line under the pointer rather than the cursor's line.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Memo.viewport()->mapToGlobal(at));
        QApplication::sendEvent(Memo.viewport(), &event);
        EXPECT_TRUE(found) << "the context menu offers an enabled \"Remove\"";
    }
};

// The cases run in order with no reset, so each one's Expected still carries every earlier setting
// that is in force.
TEST_F(GeneralTabAids, TheAlsoLineNamesEachSettingInForceAndIsEmptyWithoutAny) {
    auto& also = Find<QLabel>(QStringLiteral("lbAlso"));
    EXPECT_TRUE(Also().isEmpty());
    EXPECT_FALSE(also.isVisible()) << "nothing in force, no line";
    const struct {
        const char* Title;
        std::function<void()> Set;
        QString Expected;
    } cases[] = {
        {"an age", [&] { Tick("cbFiltersEnabled", true); Tick("cbOlderThan", true); Type("edOlderThan", QStringLiteral("1w")); },
         QStringLiteral("Also: older than 1w")},
        {"an exclusion", [&] { Find<QPlainTextEdit>(QStringLiteral("meExcludeMasks")).setPlainText(QStringLiteral("*.keep")); },
         QStringLiteral("Also: older than 1w, excluding *.keep")},
        {"the trash", [&] { Tick("cbTrash", true); }, QStringLiteral("Also: older than 1w, excluding *.keep, to the trash")},
        {"sizes, skipped folders, hidden names, emptied folders, read-only files",
         [&] {
             // In Expected, "larger than" comes straight after "older than" and "to the trash"
             // stays last, so the label orders its parts by kind, not by when they were set.
             Tick("cbLargerThan", true);
             Type("edLargerThan", QStringLiteral("10k"));
             // Two skipped folders should appear joined by "or".
             Find<QPlainTextEdit>(QStringLiteral("meSkipFolders")).setPlainText(QStringLiteral(".git\nnode_modules"));
             Tick("cbIncludeHidden", true);
             Tick("cbRemoveEmptied", true);
             Tick("cbDeleteReadOnly", true);
         },
         QStringLiteral("Also: older than 1w, larger than 10k, excluding *.keep, skipping folders .git or node_modules, "
                        "with hidden names, removing emptied folders, with read-only files, to the trash")},
        {"the filters switched off", [&] { Tick("cbFiltersEnabled", false); }, QStringLiteral("Also: to the trash")},
        {"a date bound", [&] { Tick("cbAdvancedEnabled", true); Tick("cbFromDate", true); },
         QStringLiteral("Also: from ")},
        {"everything cleared", [&] { Click(QStringLiteral("btnClearAll")); }, QString()},
    };
    for (const auto& c : cases) {
        c.Set();
        // startsWith lets the date case pass whatever date follows "from ". An empty Expected
        // needs the label to be wholly empty, because every string starts with an empty one.
        EXPECT_TRUE(Also().startsWith(c.Expected) && (c.Expected.size() > 0 || Also().isEmpty()))
            << c.Title << ": " << Also().toStdString();
    }
    // Clear All leaves cbAdvancedEnabled and cbFromDate ticked on the Advanced tab, yet the label
    // is hidden because the engine no longer applies the bound.
    EXPECT_FALSE(also.isVisible()) << "after \"Clea&r All\" the engine's date switch is off: nothing in force";
}

TEST_F(GeneralTabAids, TheDeleteKeyAndTheMenuTakeOneLineOutOfTheJob) {
    // Adds folders a, b and c, each with an empty mask list. The masks are then added through the
    // edit.
    for (const char* dir : {"a", "b", "c"}) AddJob(FTree.Dir(dir), {});
    for (const QString& mask : {QStringLiteral("*.tmp"), QStringLiteral("*.log")}) {
        TypeMask(mask);
        Click(QStringLiteral("btnAddMask"));
    }
    auto& dirs = Find<TMemo>(QStringLiteral("meDirs"));
    dirs.setFocus();
    QTest::keyClick(&dirs, Qt::Key_Home);
    QTest::keyClick(&dirs, Qt::Key_Down);
    QTest::keyClick(&dirs, Qt::Key_Delete);
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), (std::vector<std::string>{FTree.Path("a"), FTree.Path("c")}))
        << "Delete takes out the current line";
    RemoveByMenu(dirs, 0);
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{FTree.Path("c")})
        << "the menu takes out the line under the mouse";
    RemoveByMenu(Find<TMemo>(QStringLiteral("meMasks")), 1);
    EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"});

    // The files are made only after the edits. The preview run must then list x.tmp alone, showing
    // that the removed mask and folders also left the job that runs.
    FTree.File("c/x.tmp");
    FTree.File("c/x.log");
    Tick("cbPreview", true);
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("c/x.tmp")})
        << "the engine's job is what the memos show";
}

TEST_F(GeneralTabAids, TheAddedMaskIsSelectedAndAMaskWithASlashIsSaidToMatchNothing) {
    auto& edit = Find<QLineEdit>(QStringLiteral("edMask"));
    TypeMask(QStringLiteral("*.tmp"));
    // Return adds the mask just as "A&dd" does, and the text should stay in the edit, all
    // selected.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("*.tmp")) << "the text stays, selected";
    // Because the old text is selected, these keys replace it, so the list gets "*~" rather than
    // "*.tmp*~".
    QTest::keyClicks(&edit, QStringLiteral("*~"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(Lines(QStringLiteral("meMasks")), (std::vector<std::string>{"*.tmp", "*~"}))
        << "the next typing replaces the text instead of being appended to it";
    // Ordinary masks leave the status bar empty.
    EXPECT_TRUE(StatusText().isEmpty()) << StatusText().toStdString();

    // A mask with a slash is added like any other, but the status bar then names it and says it
    // matches nothing.
    TypeMask(QStringLiteral("logs/*.log"));
    Click(QStringLiteral("btnAddMask"));
    EXPECT_EQ(Lines(QStringLiteral("meMasks")).back(), "logs/*.log") << "it is still added";
    EXPECT_TRUE(StatusText().contains(QStringLiteral("logs/*.log")) && StatusText().contains(QStringLiteral("matches nothing")))
        << StatusText().toStdString();
}

TEST_F(GeneralTabAids, AFailedSaveSaysItsReasonInTheStatusBar) {
    AddJob(FTree.Dir("d"), {QStringLiteral("*.tmp")});
    // The path lies in a folder that does not exist, so the save fails.
    FDialogs.SavePaths.push_back(Q(FTree.Path("missing/job")));
    // This answer dismisses the one box the failed save shows before the status bar is checked.
    FDialogs.Answers.push_back(TModalResult::Ok);
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "the described box comes first";
    // "Not saved: " is 11 characters, so size > 12 demands a reason of at least two characters
    // after it.
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Not saved: ")) && StatusText().size() > 12)
        << StatusText().toStdString();
}

}  // namespace
