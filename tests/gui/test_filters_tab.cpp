// The Filters tab: its enabling rules, a run that uses it, and a job saved and opened with it.
#include "FormFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <ctime>
#include <unistd.h>

namespace {

// Helpers reach controls by object name, as Latin-1 strings.
class FiltersTab : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }

    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    QLineEdit& Edit(const char* Name) { return Find<QLineEdit>(QString::fromLatin1(Name)); }
    QPlainTextEdit& Memo(const char* Name) { return Find<QPlainTextEdit>(QString::fromLatin1(Name)); }
    // Tick clicks only when the state differs, so the box ends as On whatever its start.
    void Tick(const char* Name, bool On) {
        if (Box(Name).isChecked() != On) Click(QString::fromLatin1(Name));
    }
    // Type clears the edit and then types key by key, so the edit reacts as it would to a user.
    void Type(const char* Name, const QString& Text) {
        Edit(Name).clear();
        QTest::keyClicks(&Edit(Name), Text);
    }
};

TEST_F(FiltersTab, IsTheThirdTabAndItsControlsFollowTheirCheckBoxes) {
    auto& pages = Find<QTabWidget>(QStringLiteral("PageControl"));
    ASSERT_GE(pages.count(), 3);
    EXPECT_EQ(pages.widget(2)->objectName(), QStringLiteral("tsFilters"));
    // The ampersand marks the tab's keyboard accelerator, T.
    EXPECT_EQ(pages.tabText(2), QStringLiteral("Fil&ters"));
    EXPECT_FALSE(Box("cbFiltersEnabled").isChecked()) << "off at start";
    EXPECT_FALSE(Find<QWidget>(QStringLiteral("pnlFilters")).isEnabled());
    Click(QStringLiteral("cbFiltersEnabled"));
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlFilters")).isEnabled());
    // Each bound's edit is enabled only while its own box is ticked.
    for (const auto& [box, edit] : {std::pair{"cbOlderThan", "edOlderThan"}, std::pair{"cbNewerThan", "edNewerThan"},
                                    std::pair{"cbLargerThan", "edLargerThan"}, std::pair{"cbSmallerThan", "edSmallerThan"}}) {
        EXPECT_FALSE(Edit(edit).isEnabled()) << edit << " starts off";
        Click(QString::fromLatin1(box));
        EXPECT_TRUE(Edit(edit).isEnabled()) << edit << " follows " << box;
        Click(QString::fromLatin1(box));
        EXPECT_FALSE(Edit(edit).isEnabled()) << edit;
    }
}

TEST_F(FiltersTab, ARunUsesItOnlyWhileItIsSwitchedOn) {
    const std::time_t now = std::time(nullptr);
    // old.log is 40 days old and new.log is a minute old. old.keep.log matches the exclude mask.
    // .git/old.log is inside a skipped folder. Only logs/old.log passes every rule.
    FTree.FileAt("logs/old.log", now - 40 * 86400);
    FTree.FileAt("logs/new.log", now - 60);
    FTree.FileAt("logs/old.keep.log", now - 40 * 86400);
    FTree.FileAt("logs/.git/old.log", now - 40 * 86400);
    AddJob(FTree.Path("logs"), {QStringLiteral("*.log")});
    Tick("cbRecDirs", true);
    Tick("cbPreview", true);
    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("cbOlderThan"));
    Type("edOlderThan", QStringLiteral("30d"));
    // The line of spaces in the exclude masks must be ignored, not taken as a mask.
    Memo("meExcludeMasks").setPlainText(QStringLiteral("*.keep.*\n  \n"));
    // Hidden names are included, so .git/old.log is kept out only by the skip list.
    Click(QStringLiteral("cbIncludeHidden"));
    Memo("meSkipFolders").setPlainText(QStringLiteral(".git"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("logs/old.log")});

    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("btnDelete"));
    // With the tab off, three of the four files are listed.
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 3u) << "switched off, the tab filters nothing";

    Click(QStringLiteral("cbFiltersEnabled"));
    // "30" has no unit. The queued Ok answers the error box that this raises.
    Type("edOlderThan", QStringLiteral("30"));
    FDialogs.Answers.push_back(TModalResult::Ok);
    Click(QStringLiteral("btnDelete"));
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "a span without a unit is an error the user sees";
    EXPECT_NE(FDialogs.Shown[0].Text.indexOf(QStringLiteral("without a unit")), -1) << FDialogs.Shown[0].Text.toStdString();
    EXPECT_NE(FDialogs.Shown[0].Text.indexOf(QStringLiteral("Older than")), -1) << "it names the setting";
    // With preview still on, the tree keeps its six entries: the four files, logs, and logs/.git.
    EXPECT_EQ(FTree.List().size(), 6u) << "nothing was deleted";
}

// Two boxes speak of hidden names: the folder list's shows dot folders in the list only, the
// Filters tab's decides whether the run takes dot names, and is what a save keeps.
TEST_F(FiltersTab, OnlyIncludeHiddenNamesChangesTheJob) {
    FTree.File("d/.hidden.log");
    FTree.File("d/shown.log");
    AddJob(FTree.Path("d"), {QStringLiteral("*.log")});
    Tick("cbPreview", true);
    Click(QStringLiteral("cbFiltersEnabled"));
    // Only the folder list's box is ticked here; Include Hidden stays off.
    Tick("cbShowHidden", true);
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("d/shown.log")})
        << "the folder list's box must not make the run take dot files";
    FDialogs.SavePaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";
    // The saved job must have no ShowHidden key.
    EXPECT_EQ(ReadWholeFile(FTree.Path("job")).find("ShowHidden"), std::string::npos)
        << "the folder list's box must not be saved with the job";

    Tick("cbShowHidden", false);
    Tick("cbIncludeHidden", true);
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 2u) << "Include Hidden Names takes dot files";
    EXPECT_FALSE(Box("cbShowHidden").isChecked()) << "and leaves the folder list's box alone";
}

// The box for read-only files: off, such a file is refused as it always was; on, it goes, and a
// saved job keeps it as its DeleteReadOnly key.
TEST_F(FiltersTab, TheReadOnlyBoxDeletesReadOnlyFilesAndAJobKeepsIt) {
    // Preview is not ticked in this test, so each run really deletes.
    FTree.File("d/ro.tmp");
    FTree.MakeReadOnly("d/ro.tmp");
    AddJob(FTree.Path("d"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbFiltersEnabled"));
    EXPECT_FALSE(Box("cbDeleteReadOnly").isChecked()) << "off at start";
    Click(QStringLiteral("btnDelete"));
    // A refused file still gets a line, prefixed "NOT DELETED: ".
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{"NOT DELETED: " + FTree.Path("d/ro.tmp")})
        << "without the box a read-only file is refused";

    Tick("cbDeleteReadOnly", true);
    FDialogs.SavePaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";
    // The key must stand on a line of its own between CRLF line ends.
    EXPECT_NE(ReadWholeFile(FTree.Path("job")).find("\r\nDeleteReadOnly=1\r\n"), std::string::npos)
        << ReadWholeFile(FTree.Path("job"));
    // The box is turned off before opening, so the tick seen after opening comes from the job.
    Tick("cbDeleteReadOnly", false);
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_TRUE(Box("cbDeleteReadOnly").isChecked()) << "the opened job shows its key";
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("d/ro.tmp")});
    EXPECT_NE(access(FTree.Path("d/ro.tmp").c_str(), F_OK), 0) << "the read-only file is gone";

    // With the box off, the second save must write no DeleteReadOnly key at all, rather than a
    // zero.
    Tick("cbDeleteReadOnly", false);
    FDialogs.SavePaths.push_back(Q(FTree.Path("job2")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the second save succeeds";
    EXPECT_EQ(ReadWholeFile(FTree.Path("job2")).find("DeleteReadOnly"), std::string::npos)
        << "the box off leaves no key: " << ReadWholeFile(FTree.Path("job2"));
}

TEST_F(FiltersTab, ASavedJobOpensWithEveryFilter) {
    FTree.Dir("d");
    AddJob(FTree.Path("d"), {QStringLiteral("*.log")});
    Click(QStringLiteral("cbFiltersEnabled"));
    Click(QStringLiteral("cbOlderThan"));
    Type("edOlderThan", QStringLiteral("90min"));
    Click(QStringLiteral("cbNewerThan"));
    Type("edNewerThan", QStringLiteral("2w"));
    Click(QStringLiteral("cbLargerThan"));
    Type("edLargerThan", QStringLiteral("1024b"));
    Click(QStringLiteral("cbSmallerThan"));
    Type("edSmallerThan", QStringLiteral("5g"));
    // The exclude masks and skip folders are saved as multi-line lists.
    Memo("meExcludeMasks").setPlainText(QStringLiteral("*.keep\n*.pin"));
    Memo("meSkipFolders").setPlainText(QStringLiteral("node_modules"));
    Click(QStringLiteral("cbIncludeHidden"));
    Click(QStringLiteral("cbRemoveEmptied"));
    FDialogs.SavePaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";

    // Everything off, then the job opened again.
    for (const char* box : {"cbOlderThan", "cbNewerThan", "cbLargerThan", "cbSmallerThan", "cbIncludeHidden",
                            "cbRemoveEmptied", "cbFiltersEnabled"})
        Click(QString::fromLatin1(box));
    // The memos are cleared, so their text after opening can only come from the job.
    Memo("meExcludeMasks").clear();
    Memo("meSkipFolders").clear();
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));

    EXPECT_TRUE(Box("cbFiltersEnabled").isChecked());
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlFilters")).isEnabled());
    const struct {
        const char* Box;
        const char* Edit;
        const char* Text;
    } bounds[] = {{"cbOlderThan", "edOlderThan", "1h 30min"}, {"cbNewerThan", "edNewerThan", "2w"},
                  {"cbLargerThan", "edLargerThan", "1ki"}, {"cbSmallerThan", "edSmallerThan", "5g"}};
    for (const auto& b : bounds) {
        EXPECT_TRUE(Box(b.Box).isChecked()) << b.Box;
        EXPECT_TRUE(Edit(b.Edit).isEnabled()) << b.Edit;
        EXPECT_EQ(Edit(b.Edit).text().toStdString(), b.Text) << "the value as the job file writes it";
    }
    EXPECT_EQ(Memo("meExcludeMasks").toPlainText(), QStringLiteral("*.keep\n*.pin"));
    EXPECT_EQ(Memo("meSkipFolders").toPlainText(), QStringLiteral("node_modules"));
    EXPECT_TRUE(Box("cbIncludeHidden").isChecked());
    EXPECT_TRUE(Box("cbRemoveEmptied").isChecked());

    // A job with only the Directories and FileNameMasks sections must reset every filter to off
    // and empty.
    FTree.File("plain.job", "[Directories]\r\n" + FTree.Path("d") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n");
    FDialogs.OpenPaths.push_back(Q(FTree.Path("plain.job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_FALSE(Box("cbFiltersEnabled").isChecked()) << "a job without filters switches the tab off";
    EXPECT_FALSE(Box("cbOlderThan").isChecked());
    EXPECT_TRUE(Memo("meExcludeMasks").toPlainText().isEmpty());
}

}  // namespace
