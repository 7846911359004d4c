// Where the space goes: after a preview or a run, a tree of the folders it took files from, each
// with its files and the space they free (would free), largest first, with a bar in proportion;
// a double click opens the folder in the folder list. It holds folders, never files.
#include "FormFixture.h"

#include "DirectoryListBox.h"
#include "SpaceTree.h"
#include "Units.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>

namespace {

// Each test gets a freshly built window from CreateForm in SetUp, and the helpers below read the
// space tree's model directly instead of the painted rows, so the figures are checked exactly as
// the model holds them.
class SpaceView : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }
    // Model is reached through View, so every model helper here depends on the tree keeping the
    // object name tvSpace.
    TSpaceView& View() { return Find<TSpaceView>(QStringLiteral("tvSpace")); }
    TSpaceModel& Model() { return View().Model(); }
    // The index passed in is always a column-0 index, so Cell builds its sibling in the same row
    // under the same parent but in the asked column; data() with no role gives the display text,
    // so counts come back as strings such as "6".
    QString Cell(const QModelIndex& Row, int Column) { return Model().index(Row.row(), Column, Row.parent()).data().toString(); }
    // Disk gives the space a path takes on disk, not its length: lstat reports st_blocks in
    // 512-byte units, so 118 blocks gives 60,416 bytes; lstat does not follow a link, and a
    // failing lstat gives 0 instead of an error.
    int64_t Disk(const std::string& Path) {
        struct stat st;
        return lstat(Path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : 0;
    }
    // Builds six *.tmp files in three folders: three of 60,000 bytes in cache, one of 5,000 bytes
    // and an empty one in docs, and one of 9,000 bytes in work itself, 194,000 bytes in all;
    // keep.txt (90,000 bytes) lies in docs but does not match the mask.
    void MakeTree() {
        for (int i = 0; i < 3; ++i) FTree.File("work/cache/big" + std::to_string(i) + ".tmp", std::string(60000, 'x'));
        FTree.File("work/docs/a.tmp", std::string(5000, 'x'));
        FTree.File("work/docs/b.tmp");
        FTree.File("work/top.tmp", std::string(9000, 'x'));
        FTree.File("work/docs/keep.txt", std::string(90000, 'x'));
        AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
        // Recursion is switched on so cache and docs are searched too; without it only top.tmp
        // would match.
        Click(QStringLiteral("cbRecDirs"));
    }
};

}  // namespace

TEST_F(SpaceView, APreviewShowsItsFoldersLargestFirstAndTheRunTheSameFiguresFreed) {
    MakeTree();
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));

    // top.tmp lies directly in work, so it is counted in work's own line and gets no row of its
    // own.
    ASSERT_EQ(Model().rowCount(), 1) << "one top line, the listed folder";
    const QModelIndex top = Model().index(0, 0);
    EXPECT_EQ(top.data().toString().toStdString(), FTree.Path("work"));
    // The top line's count takes in its subfolders: 3 in cache, 2 in docs and 1 of its own make 6.
    EXPECT_EQ(Cell(top, TSpaceModel::FilesColumn), QStringLiteral("6"));
    EXPECT_EQ(Caption(QStringLiteral("lbSpace")), QStringLiteral("Would free ") + QString::fromStdString(FormatDiskSpace(Model().TotalSpace())))
        << "the tree adds up to what the preview would free";
    // Kept so the real run further down can be checked against what the preview promised.
    const int64_t previewed = Model().TotalSpace();
    EXPECT_EQ(Model().headerData(TSpaceModel::SpaceColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Would free"));
    ASSERT_EQ(Model().rowCount(top), 2) << "its two subfolders; its own file counts in its line";
    const QModelIndex first = Model().index(0, 0, top), second = Model().index(1, 0, top);
    // cache's 180,000 bytes put it ahead of docs, which holds 5,000 bytes plus an empty file.
    EXPECT_EQ(first.data().toString(), QStringLiteral("cache")) << "largest first";
    EXPECT_EQ(Cell(first, TSpaceModel::FilesColumn), QStringLiteral("3"));
    EXPECT_EQ(Model().PathOf(first).toStdString(), FTree.Path("work/cache"));
    // With the byte counts above the share is 180,000 / 194,000, about 0.93, measured against the
    // top line, whose own share is exactly 1.0.
    EXPECT_GT(Model().ShareOf(first), 0.8) << "the bar: 180,000 of 194,000 bytes";
    EXPECT_LT(Model().ShareOf(first), 1.0);
    EXPECT_EQ(second.data().toString(), QStringLiteral("docs"));
    EXPECT_EQ(Cell(second, TSpaceModel::FilesColumn), QStringLiteral("2")) << "keep.txt is not the job's";
    EXPECT_DOUBLE_EQ(Model().ShareOf(top), 1.0);
    EXPECT_TRUE(View().isExpanded(top)) << "the top folder opens by itself";
    // Three folders: work, cache and docs; the empty b.tmp still counts as a file of docs.
    EXPECT_EQ(Model().FolderCount(), 3);
    EXPECT_TRUE(Caption(QStringLiteral("lbSpaceSummary")).startsWith(QStringLiteral("Preview: 6 files in 3 folders would free")))
        << Caption(QStringLiteral("lbSpaceSummary")).toStdString();

    // Unticking Preview makes the second press delete for real from the same tree, so the header
    // switches to "Freed".
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Model().headerData(TSpaceModel::SpaceColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Freed"));
    EXPECT_EQ(Model().TotalSpace(), previewed) << "the run freed what its preview said";
    EXPECT_EQ(Model().TotalFiles(), 6);
    EXPECT_TRUE(FTree.Exists("work/docs/keep.txt"));
}

TEST_F(SpaceView, ADoubleClickOpensTheFolderInTheFolderList) {
    MakeTree();
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    auto& pages = Find<QTabWidget>(QStringLiteral("PageControl"));
    // Showing the space tab and letting the events run lays the tree out, so visualRect gives an
    // on-screen rectangle for the row below.
    pages.setCurrentWidget(&Find<QWidget>(QStringLiteral("tsSpace")));
    QApplication::processEvents();
    // The first child of the top line is cache, since it is the largest.
    const QModelIndex cache = Model().index(0, 0, Model().index(0, 0));
    View().scrollTo(cache);
    const QRect rect = View().visualRect(cache);
    ASSERT_TRUE(rect.isValid());
    int opened = 0;
    // Counts the signal, so a single press that wrongly opened the folder would show up as a count
    // above one.
    QObject::connect(&View(), &TSpaceView::folderOpened, [&] { ++opened; });
    // The events a double click delivers to the widget: press, release, double click, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Press and double click hold the left button, and each release holds none, as a real
        // mouse reports it.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF at = rect.center();
        // The point is in viewport coordinates, and its global position is mapped from the
        // viewport, because the tree view takes its mouse events on its viewport.
        QMouseEvent event(type, at, View().viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(View().viewport(), &event);
    }
    EXPECT_EQ(opened, 1) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
    // Opening the folder moves the folder list to it, brings the General tab to the front and puts
    // the path in the label.
    EXPECT_EQ(Find<TDirectoryListBox>(QStringLiteral("dirListSelect")).Directory().toStdString(), FTree.Path("work/cache"));
    EXPECT_EQ(pages.currentWidget(), &Find<QWidget>(QStringLiteral("tsGeneral")));
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")).toStdString(), FTree.Path("work/cache"));
}

TEST_F(SpaceView, ItHoldsOneLinePerFolderHoweverManyFilesAndClearAllEmptiesIt) {
    // 400 files directly in many and one in many/sub give 401 files but only two folders, so a
    // line per file would show up in the counts below.
    for (int i = 0; i < 400; ++i) FTree.File("many/f" + std::to_string(i) + ".tmp");
    FTree.File("many/sub/x.tmp");
    AddJob(FTree.Path("many"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Model().TotalFiles(), 401);
    EXPECT_EQ(Model().FolderCount(), 2) << "folders, not files";
    // The top line has one child, sub, and its count of 401 takes in sub's single file.
    EXPECT_EQ(Model().rowCount(Model().index(0, 0)), 1);
    EXPECT_EQ(Cell(Model().index(0, 0), TSpaceModel::FilesColumn), QStringLiteral("401"));
    Click(QStringLiteral("btnClearAll"));
    EXPECT_EQ(Model().rowCount(), 0);
}
