// File > "&Undo Last Run" and the Filters tab's purge span: a trash run that the status bar says can
// be undone, the undo putting the files back with their lines, and the span kept with the job.
#include "FormFixture.h"
#include "ScopedEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The trash and the records of its runs in the test's own folders: an undo takes the last run of
// this user, which must be the test's.
class UndoLastRun : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }

    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    QLineEdit& Edit(const char* Name) { return Find<QLineEdit>(QString::fromLatin1(Name)); }
    // Clicks only when the box differs from On, since a click toggles it, so calling it twice with
    // the same value does nothing the second time.
    void Tick(const char* Name, bool On) {
        if (Box(Name).isChecked() != On) Click(QString::fromLatin1(Name));
    }
    // Clears the field, then types key by key, so the field ends holding exactly Text, entered as
    // a user's keystrokes.
    void Type(const char* Name, const QString& Text) {
        Edit(Name).clear();
        QTest::keyClicks(&Edit(Name), Text);
    }

    // FTree belongs to the base, which is built first, so these paths can be formed here before
    // each test body runs.
    const std::string dataHome = FTree.Path("data");
    const TScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome};
    const TScopedEnv stateHomeEnv{"XDG_STATE_HOME", FTree.Path("state")};
};

TEST_F(UndoLastRun, ThePurgeSpanIsSavedAndOpenedWithTheJobAndABadOneIsNamed) {
    FTree.File("d/a.tmp");
    AddJob(FTree.Path("d"), {QStringLiteral("*.tmp")});
    Tick("cbFiltersEnabled", true);
    EXPECT_FALSE(Edit("edPurgeTrash").isEnabled()) << "the span starts off";
    Tick("cbPurgeTrash", true);
    EXPECT_TRUE(Edit("edPurgeTrash").isEnabled()) << "the span follows its box";
    Type("edPurgeTrash", QStringLiteral("30d"));
    FDialogs.SavePaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save failed";
    // 30d is written back as 4w 2d: 30 days are 4 weeks (28 days) with 2 days left over, on a CR
    // LF line of the job file.
    EXPECT_NE(ReadWholeFile(FTree.Path("job")).find("\r\nPurgeTrashAfter=4w 2d\r\n"), std::string::npos);

    // Both boxes are unticked, so the checks after Open can only pass if the job file brings them
    // back.
    Tick("cbPurgeTrash", false);
    Tick("cbFiltersEnabled", false);
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_TRUE(Box("cbFiltersEnabled").isChecked());
    EXPECT_TRUE(Box("cbPurgeTrash").isChecked()) << "the opened job lost its span";
    EXPECT_TRUE(Edit("edPurgeTrash").isEnabled());
    EXPECT_EQ(Edit("edPurgeTrash").text().toStdString(), "4w 2d") << "the span as the job file writes it";

    // A number without a unit is refused; the Ok answer is queued for the error box the run shows.
    Type("edPurgeTrash", QStringLiteral("30"));
    FDialogs.Answers.push_back(TModalResult::Ok);
    Click(QStringLiteral("btnDelete"));
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "a span without a unit is an error the user sees";
    EXPECT_NE(FDialogs.Shown[0].Text.indexOf(QStringLiteral("Purge Trash Entries Older than: ")), -1)
        << "it names the setting: " << FDialogs.Shown[0].Text.toStdString();
    EXPECT_NE(FDialogs.Shown[0].Text.indexOf(QStringLiteral("without a unit")), -1) << FDialogs.Shown[0].Text.toStdString();
    EXPECT_TRUE(FTree.Exists("d/a.tmp")) << "a run with a bad span touched a file";
}

TEST_F(UndoLastRun, AfterATrashRunItPutsTheFilesBackShowsTheirLinesAndDisables) {
    const std::string a = FTree.File("work/a.tmp", "alpha"), b = FTree.File("work/sub/b.tmp", "beta");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Tick("cbRecDirs", true);
    // The menu action is held by reference, so each check reads its enabled state as it is at that
    // moment.
    const QAction& undo = Find<QAction>(QStringLiteral("miUndoLastRun"));
    EXPECT_FALSE(undo.isEnabled()) << "enabled with no trash run to undo";
    Tick("cbTrash", true);
    Click(QStringLiteral("btnDelete"));
    ASSERT_FALSE(FTree.Exists("work/a.tmp") || FTree.Exists("work/sub/b.tmp")) << "the run did not trash the files";
    EXPECT_EQ(StatusText().toStdString(), "2 files moved to the trash, 0 not deleted. Trash: " + dataHome +
                                              "/Trash. File > Undo Last Run puts them back.");
    ASSERT_TRUE(undo.isEnabled()) << "a trash run to undo, and the menu item is off";

    // Recreating a.tmp takes its original path, so its restore must fail while b.tmp's succeeds.
    FTree.File("work/a.tmp", "new");  // its path is taken: it stays in the trash
    TriggerMenu(QStringLiteral("miUndoLastRun"));
    std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
    // Sorted so the check does not depend on the order in which entries come back.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{b, "NOT RESTORED: " + a}));
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("1 file restored, 1 not restored of the trash run of ")))
        << StatusText().toStdString();
    EXPECT_EQ(ReadWholeFile(b), "beta") << "the file did not come back whole";
    EXPECT_EQ(ReadWholeFile(a), "new") << "the file at the taken path was touched";
    EXPECT_EQ(ReadWholeFile(dataHome + "/Trash/files/a.tmp"), "alpha") << "the entry not restored was not kept";
    // The menu item stays enabled after a partial restore, since one entry is still in the trash.
    ASSERT_TRUE(undo.isEnabled()) << "a run undone in part is no longer undoable";

    // Removing the file at a's path lets the second undo restore only the remaining entry, and the
    // memo then holds just its line.
    std::remove(a.c_str());  // the path is free again: the rest of the run comes back
    TriggerMenu(QStringLiteral("miUndoLastRun"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{a});
    EXPECT_EQ(ReadWholeFile(a), "alpha");
    EXPECT_FALSE(undo.isEnabled()) << "the run is undone, and the menu item stays on";
}

}  // namespace
