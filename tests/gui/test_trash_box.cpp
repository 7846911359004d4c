// "Move to &Trash": a run with the box ticked moves the matching files to the trash instead of
// deleting them, with the usual lines, and the status bar says where they went.
#include "FormFixture.h"

#include <QCheckBox>

#include <cstdlib>

TEST_F(TFormTest, MoveToTrashSendsTheFilesToTheTrashAndTheStatusBarSaysWhere) {
    TTempTree tree;
    const std::string dataHome = tree.Path("data");
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const std::string file = tree.File("work/a.tmp", "alpha");
    AddJob(tree.Path("work"), {QStringLiteral("*.tmp")});
    ASSERT_FALSE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked()) << "the trash is off at start";
    Click(QStringLiteral("cbTrash"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{file});
    EXPECT_EQ(ReadWholeFile(dataHome + "/Trash/files/a.tmp"), "alpha") << "the file did not go to the trash";
    EXPECT_EQ(StatusText().toStdString(),
              "1 file moved to the trash, 0 not deleted. Trash: " + dataHome + "/Trash");
    Click(QStringLiteral("btnClearAll"));
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbTrash")).isChecked());
    unsetenv("XDG_DATA_HOME");
}
