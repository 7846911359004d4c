// "&Move to Trash": a run with the box ticked moves the matching files to the trash instead of
// deleting them, with the usual lines, and the status bar says where they went.
#include "FormFixture.h"
#include "ScopedEnv.h"

#include <QCheckBox>

#include <cstdlib>

TEST_F(TFormTest, MoveToTrashSendsTheFilesToTheTrashAndTheStatusBarSaysWhere) {
    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    // Points XDG_DATA_HOME into the temporary tree for this test's length, so the trash lands
    // under data/Trash, where the checks below read it and the status text names it.
    const TScopedEnv dataHomeEnv("XDG_DATA_HOME", dataHome);
    const std::string file = tree.File("work/a.tmp", "alpha");
    AddJob(tree.Path("work"), {QStringLiteral("*.tmp")});
    ASSERT_FALSE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked()) << "the trash is off at start";
    Click(QStringLiteral("cbTrash"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{file});
    // The content written above must reach Trash/files/a.tmp unchanged, which tells a move to the
    // trash apart from a plain delete.
    EXPECT_EQ(ReadWholeFile(dataHome + "/Trash/files/a.tmp"), "alpha") << "the file did not go to the trash";
    EXPECT_EQ(StatusText().toStdString(),
              "1 file moved to the trash, 0 not deleted. Trash: " + dataHome +
                  "/Trash. File > Undo Last Run puts them back.");
    // Clear All also unticks the trash box, not only the lists.
    Click(QStringLiteral("btnClearAll"));
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked());
}

TEST_F(TFormTest, TheTrashBoxIsSavedAndOpenedWithTheJob) {
    TTempTree tree;
    tree.File("work/a.tmp");
    AddJob(tree.Path("work"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbTrash"));
    // The fake dialogs answer the next Save with this path; an empty Shown list afterwards means
    // no error box came up.
    FDialogs.SavePaths.push_back(QString::fromStdString(tree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save failed";
    // Clearing first means the box's state after Open can only come from the job file, since it is
    // off until miOpen reads it back.
    Click(QStringLiteral("btnClearAll"));
    ASSERT_FALSE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked());
    FDialogs.OpenPaths.push_back(QString::fromStdString(tree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked()) << "the opened job lost its trash";
}
