// The folder list on real trees: links and mount points marked, hidden folders on request, kernel
// pseudo file systems refused by "&Add", and the path edit above the list.
#include "FormFixture.h"

#include "DirectoryListBox.h"
#include "PathEdit.h"

#include <QCheckBox>
#include <QTest>

// The list and the path edit are found by their object names.
class TFolderListTest : public TFormTest {
protected:
    TDirectoryListBox& List() { return Find<TDirectoryListBox>(QStringLiteral("dirListSelect")); }
    TPathEdit& PathEdit() { return Find<TPathEdit>(QStringLiteral("edPath")); }

    // Types Text into the path edit in place of what it shows, then Enter.
    void TypePath(const QString& Text) {
        // Selecting everything first makes the typed text replace the path the edit shows.
        PathEdit().selectAll();
        QTest::keyClicks(&PathEdit(), Text);
        QTest::keyClick(&PathEdit(), Qt::Key_Return);
    }
};

TEST_F(TFolderListTest, ALinkIsMarkedWithItsTargetAndTheLabelShowsWhereItLeads) {
    FTree.Dir("top/real");
    FTree.Dir("elsewhere/target");
    // The link's target lies outside top.
    FTree.Link("top/link", FTree.Path("elsewhere/target"));
    OpenFolder(Q(FTree.Path("top")));
    const int link = List().RowOf(Q(FTree.Path("top/link")));
    const int real = List().RowOf(Q(FTree.Path("top/real")));
    ASSERT_GE(link, 0) << "a link to a folder is listed";
    EXPECT_EQ(List().LineKind(link), TDirectoryListBox::TLineKind::Link);
    EXPECT_TRUE(List().item(link)->toolTip().contains(Q(FTree.Path("elsewhere/target"))))
        << "the tool tip names the target: " << List().item(link)->toolTip().toStdString();
    EXPECT_EQ(List().LineKind(real), TDirectoryListBox::TLineKind::Folder);

    // OpenLine opens the row directly, with no click.
    List().OpenLine(link);
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top/link"))) << "opening a link is allowed";
    // The label resolves the link, while the list keeps the link's own path.
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("elsewhere/target")))
        << "the label shows the folder the link leads to";
    Click(QStringLiteral("btnAddDir"));
    // Add takes the resolved target shown by the label, not the link's path.
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{FTree.Path("elsewhere/target")})
        << "what is added is what the label shows";
}

TEST_F(TFolderListTest, AMountPointIsMarked) {
    // This test relies on /proc being a mount point on the machine that runs it.
    List().SetDirectory(QStringLiteral("/"));
    const int proc = List().RowOf(QStringLiteral("/proc"));
    ASSERT_GE(proc, 0);
    EXPECT_EQ(List().LineKind(proc), TDirectoryListBox::TLineKind::MountPoint);
    EXPECT_TRUE(List().item(proc)->toolTip().contains(QStringLiteral("mount point")));
    FTree.Dir("plain");
    OpenFolder(Q(FTree.Root()));
    // An ordinary folder in the test tree is not marked as a mount point.
    EXPECT_EQ(List().LineKind(List().RowOf(Q(FTree.Path("plain")))), TDirectoryListBox::TLineKind::Folder);
}

TEST_F(TFolderListTest, HiddenFoldersAreListedOnlyWithTheCheckBoxOn) {
    FTree.Dir(".hidden");
    FTree.Dir("shown");
    OpenFolder(Q(FTree.Root()));
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbShowHidden")).isChecked()) << "off at start";
    EXPECT_LT(List().RowOf(Q(FTree.Path(".hidden"))), 0);
    // Each click toggles the box; the second click turns it off again.
    Click(QStringLiteral("cbShowHidden"));
    EXPECT_GE(List().RowOf(Q(FTree.Path(".hidden"))), 0) << "the check box reveals dot folders";
    EXPECT_GE(List().RowOf(Q(FTree.Path("shown"))), 0);
    Click(QStringLiteral("cbShowHidden"));
    EXPECT_LT(List().RowOf(Q(FTree.Path(".hidden"))), 0) << "and hides them again";
}

TEST_F(TFolderListTest, AddRefusesAFolderOnAKernelPseudoFileSystem) {
    // SetDirectory opens /proc directly, so the label names it.
    List().SetDirectory(QStringLiteral("/proc"));
    ASSERT_EQ(Caption(QStringLiteral("lbSelDir")), QStringLiteral("/proc"));
    Click(QStringLiteral("btnAddDir"));
    EXPECT_TRUE(Lines(QStringLiteral("meDirs")).empty()) << "/proc must not be added";
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "the refusal says why";
    EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Warning"));
    EXPECT_TRUE(FDialogs.Shown[0].Text.startsWith(QStringLiteral("/proc is on the kernel's proc file system")))
        << FDialogs.Shown[0].Text.toStdString();

    FDialogs.Shown.clear();
    // After the refusal, the tree's own root is added with no box shown.
    OpenFolder(Q(FTree.Root()));
    Click(QStringLiteral("btnAddDir"));
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{FTree.Root()}) << "an ordinary folder is added";
    EXPECT_TRUE(FDialogs.Shown.empty());
}

TEST_F(TFolderListTest, ThePathEditOpensAFolderAndRefusesAFileOrAMissingPath) {
    FTree.Dir("top/sub");
    FTree.File("top/file.txt");
    OpenFolder(Q(FTree.Root()));
    EXPECT_EQ(PathEdit().text(), Q(FTree.Root())) << "the edit shows the list's folder";

    TypePath(Q(FTree.Path("top/sub")));
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top/sub"))) << "Enter opens the typed folder";
    EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top/sub")));
    EXPECT_TRUE(PathEdit().Refusal().isEmpty());

    struct TBadPath {
        const char* Relative;
        const char* Reason;
    };
    // A path to a file and a missing path must both be refused, each with its own reason.
    const TBadPath bad[] = {{"top/file.txt", "is a file, not a folder"}, {"top/missing", "No such file or directory"}};
    for (const TBadPath& b : bad) {
        SCOPED_TRACE(b.Relative);
        TypePath(Q(FTree.Path(b.Relative)));
        EXPECT_EQ(List().Directory(), Q(FTree.Path("top/sub"))) << "nothing changes";
        EXPECT_EQ(Caption(QStringLiteral("lbSelDir")), Q(FTree.Path("top/sub")));
        EXPECT_TRUE(PathEdit().Refusal().contains(QString::fromUtf8(b.Reason))) << PathEdit().Refusal().toStdString();
        // The tool tip repeats the refusal, and the text turns red.
        EXPECT_EQ(PathEdit().toolTip(), PathEdit().Refusal());
        EXPECT_EQ(PathEdit().palette().color(QPalette::Text), QColor(Qt::red)) << "the path is shown in red";
    }
    // Any edit of the text, here a Backspace, clears the refusal and the red colour.
    QTest::keyClick(&PathEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(PathEdit().Refusal().isEmpty()) << "editing the text clears the refusal";
    EXPECT_NE(PathEdit().palette().color(QPalette::Text), QColor(Qt::red));

    // After the refusals the list is still on top/sub, so ".." leads to top.
    TypePath(QStringLiteral(".."));
    EXPECT_EQ(List().Directory(), Q(FTree.Path("top"))) << "a relative path is taken from the list's folder";
}
