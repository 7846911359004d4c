// The window's status counts what the run did from the engine's run result, as the command line
// does on the same tree: an emptied folder's line is not a file deleted.
#include "FormFixture.h"

#include "CountsTree.h"

#include <QCheckBox>

TEST_F(TFormTest, TheStatusCountsFilesAndRefusalsButNotEmptiedFolders) {
    TCountsTree::Make(FTree);
    AddJob(FTree.Root(), {QString::fromLatin1(TCountsTree::Mask)});
    Click(QStringLiteral("cbRecDirs"));
    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("cbRemoveEmptied"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_FALSE(FTree.Exists("sub")) << "the emptied folder is removed";
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 5u) << "three files, a refusal and a folder";
    EXPECT_EQ(StatusText().toStdString(), "3 files deleted, 1 not deleted.");
}
