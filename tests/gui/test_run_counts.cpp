// The window's status counts what the run did from the engine's run result, as the command line
// does on the same tree: an emptied folder's line is not a file deleted; beside it, the space the
// run freed, or a preview's would.
#include "FormFixture.h"

#include "CountsTree.h"
#include "Units.h"

#include <QCheckBox>

#include <sys/stat.h>

TEST_F(TFormTest, TheStatusCountsFilesAndRefusalsButNotEmptiedFolders) {
    TCountsTree::Make(FTree);
    AddJob(FTree.Root(), {QString::fromLatin1(TCountsTree::Mask)});
    Click(QStringLiteral("cbRecDirs"));
    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("cbRemoveEmptied"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_FALSE(FTree.Exists("sub")) << "the emptied folder is removed";
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 5u) << "three files, a refusal and a folder";
    EXPECT_EQ(StatusText().toStdString(), "3 files deleted, 1 not deleted: 1 read-only.");
}

TEST_F(TFormTest, BesideTheStatusThePreviewSaysWhatItWouldFreeAndTheRunWhatItFreed) {
    int64_t bytes = 0;
    for (const char* name : {"a.tmp", "b.tmp"}) {
        struct stat st;
        ASSERT_EQ(lstat(FTree.File(name, std::string(100000, 'x')).c_str(), &st), 0);
        bytes += static_cast<int64_t>(st.st_blocks) * 512;
    }
    const QString space = QString::fromStdString(FormatDiskSpace(bytes));
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Caption(QStringLiteral("lbSpace")), QStringLiteral("Would free ") + space);
    EXPECT_EQ(StatusText().toStdString(), "Preview: 2 files listed, nothing deleted.") << "the status itself stays";
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Caption(QStringLiteral("lbSpace")), space + QStringLiteral(" freed"));
    EXPECT_FALSE(FTree.Exists("a.tmp"));
    Click(QStringLiteral("btnClearAll"));
    EXPECT_EQ(Caption(QStringLiteral("lbSpace")), QString());
}
