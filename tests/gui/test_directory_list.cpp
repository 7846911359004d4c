// The directory list box: its lines, what a click, a double click and Enter do, and the signal
// that tells the window the folder changed.
#include "FormFixture.h"

#include "DirectoryListBox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

namespace {

// Collects the text of every row in order, so a whole listing can be compared in one check.
QStringList LineTexts(const TDirectoryListBox& List) {
    QStringList texts;
    for (int row = 0; row < List.count(); ++row) texts << List.item(row)->text();
    return texts;
}


}  // namespace

// The list box is found by its object name on the form.
class TDirectoryListTest : public TFormTest {
protected:
    TDirectoryListBox& List() { return Find<TDirectoryListBox>(QStringLiteral("dirListSelect")); }
};

// .hidden must not appear, and neither may file.txt. The rest are sorted without regard to case:
// Alpha, beta, Delta, gamma, logs.old.
TEST_F(TDirectoryListTest, ShowsTheRootThePathAndTheVisibleSubfoldersSortedWithoutRegardToCase) {
    for (const char* name : {"beta", "Alpha", "gamma", ".hidden", "Delta", "logs.old"}) FTree.Dir(std::string("top/") + name);
    FTree.File("top/file.txt");
    OpenFolder(Q(FTree.Path("top")));

    QStringList expected{QStringLiteral("/")};
    // SkipEmptyParts drops the empty piece before the leading slash. For example, "/tmp/x/top"
    // gives tmp, x and top, each on its own line below "/".
    expected << Q(FTree.Path("top")).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    expected << QStringLiteral("Alpha") << QStringLiteral("beta") << QStringLiteral("Delta") << QStringLiteral("gamma")
             << QStringLiteral("logs.old");
    // The lines are joined with '|' so that a failure prints both listings as readable strings.
    EXPECT_EQ(LineTexts(List()).join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString())
        << "root, the path down to the folder, then its subfolders; no hidden folder and no file";
    // LinePath maps the highlighted row back to a folder, and that folder must be the one just
    // opened.
    EXPECT_EQ(List().LinePath(List().currentRow()), Q(FTree.Path("top"))) << "the current folder's line is highlighted";
}

TEST_F(TDirectoryListTest, ASingleClickOnlyHighlights) {
    FTree.Dir("top/child");
    OpenFolder(Q(FTree.Path("top")));
    QSignalSpy changes(&List(), &TDirectoryListBox::directoryChanged);
    const int row = List().RowOf(Q(FTree.Path("top/child")));
    // Mouse events go to the list's viewport, at the centre of the item's rectangle.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(row)).center());
    EXPECT_EQ(List().currentRow(), row) << "the clicked line is highlighted";
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top"))) << "a single click does not open the folder";
    EXPECT_EQ(changes.count(), 0);
    // The label still names the open folder, not the clicked line.
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top")));
}

TEST_F(TDirectoryListTest, DoubleClickOrEnterOpensTheFolderAndMakesItTheWorkingDirectory) {
    FTree.Dir("top/child/grandchild");
    OpenFolder(Q(FTree.Path("top")));
    QSignalSpy changes(&List(), &TDirectoryListBox::directoryChanged);

    DoubleClickLine(List(), List().RowOf(Q(FTree.Path("top/child"))));
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top/child")));
    // Opening a folder also changes the process's working directory.
    EXPECT_EQ(std::filesystem::current_path().string(), FTree.Path("top/child"));
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top/child")));

    // setCurrentRow only highlights the line; the Return key then opens it.
    List().setCurrentRow(List().RowOf(Q(FTree.Path("top/child/grandchild"))));
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top/child/grandchild"))) << "Enter opens the highlighted line";
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top/child/grandchild")));
    // Two folders were opened, so exactly two signals were raised.
    EXPECT_EQ(changes.count(), 2) << "one change signal per folder opened";
}

TEST_F(TDirectoryListTest, OpeningTheCurrentFolderChangesNothing) {
    FTree.Dir("top");
    OpenFolder(Q(FTree.Path("top")));
    QSignalSpy changes(&List(), &TDirectoryListBox::directoryChanged);
    // The line for top is the current folder's own line.
    DoubleClickLine(List(), List().RowOf(Q(FTree.Path("top"))));
    EXPECT_EQ(changes.count(), 0) << "opening the folder that is already current raises no event";
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top")));
}

TEST_F(TDirectoryListTest, AFolderThatCannotBeEnteredIsReportedAndNothingChanges) {
    FTree.Dir("top/gone");
    OpenFolder(Q(FTree.Path("top")));
    const int row = List().RowOf(Q(FTree.Path("top/gone")));
    // The folder is removed after it was listed, so its line stays but entering it fails. Because
    // it is empty, remove can delete it.
    std::filesystem::remove(FTree.Path("top/gone"));
    DoubleClickLine(List(), row);
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top"))) << "the list stays on its folder";
    EXPECT_EQ(std::filesystem::current_path().string(), FTree.Path("top"));
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top")));
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "the user is told why the folder did not open";
    // The message names the full path and ends with the system's reason.
    EXPECT_EQ(FDialogs.Shown[0].Text.toStdString(),
              "Cannot open the folder " + FTree.Path("top/gone") + ": No such file or directory.");
    EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Error);
}
