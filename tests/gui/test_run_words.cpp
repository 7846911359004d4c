// What a run says: a trash run says trash, counts come in the locale's digits, each file not
// deleted gives its reason in its line's tool tip and in the status bar's count; "Delete L&isted"
// is offered only after a preview that listed files and says what it acts on; an undo's preview
// marks its lines as restores and its status names the run it undoes.
#include "FormFixture.h"

#include "Memo.h"
#include "RunProgress.h"
#include "ScopedEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <sys/stat.h>

namespace {

class RunWords : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }
    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    void Tick(const char* Name, bool On) {
        if (Box(Name).isChecked() != On) Click(QString::fromLatin1(Name));
    }
    QPushButton& DeleteListed() { return Find<QPushButton>(QStringLiteral("btnDeleteListed")); }

    // Members are built after the base fixture's FTree and before SetUp creates the form, so the
    // form starts with both variables pointing into the test tree for as long as the fixture
    // lives.
    const std::string dataHome = FTree.Path("data");
    const TScopedEnv dataHomeEnv{"XDG_DATA_HOME", dataHome};
    const TScopedEnv stateHomeEnv{"XDG_STATE_HOME", FTree.Path("state")};
};

using TKind = TRunProgress::TRunKind;

}  // namespace

// The text builders alone, without a form: a trash run says "moved to the trash", a delete run
// says "deleted", and a preview says "listed".
TEST(RunWordsText, ATrashRunSaysTrashAndCountsUseTheLocalesDigits) {
    const struct {
        QString Got;
        const char* Expected;
    } cases[] = {
        {TRunProgress::RunningText(TKind::Trash, 3, 0), "Moving to the trash: 3 files so far, 0 not deleted..."},
        {TRunProgress::FinishedText(TKind::Trash, 1, 2), "1 file moved to the trash, 2 not deleted."},
        {TRunProgress::StoppedByUserText(TKind::Trash, 5, 0), "Stopped: 5 files moved to the trash, 0 not deleted."},
        {TRunProgress::StoppedText(TKind::Trash, 5, 1), "Run stopped by an error: 5 files moved to the trash, 1 not deleted."},
        {TRunProgress::RunningText(TKind::Delete, 4, 1), "Deleting: 4 files deleted, 1 not deleted so far..."},
        {TRunProgress::FinishedText(TKind::Delete, 4, 3, QStringLiteral("1 read-only, 2 changed since they were listed")),
         "4 files deleted, 3 not deleted: 1 read-only, 2 changed since they were listed."},
        {TRunProgress::FinishedText(TKind::Preview, 7, 0), "Preview: 7 files listed, nothing deleted."},
    };
    // The cases above use the default locale's digits; the locales below show the grouping itself.
    for (const auto& c : cases) EXPECT_EQ(c.Got.toStdString(), c.Expected);

    // Keeps the current default so it can be restored; otherwise the German grouping would leak
    // into later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // English groups thousands with a comma and German with a dot, as 200,000 and 200.000 show.
    EXPECT_EQ(TRunProgress::FinishedText(TKind::Delete, 200000, 1200).toStdString(),
              "200,000 files deleted, 1,200 not deleted.");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TRunProgress::RunningText(TKind::Preview, 200000, 0).toStdString(), "Preview: 200.000 files listed so far...");
    QLocale::setDefault(saved);
}

// Neither the trash preview nor the trash run shows any space freed.
TEST_F(RunWords, ATrashRunAndItsPreviewSayNothingOfSpaceFreed) {
    FTree.File("work/a.tmp", std::string(20000, 'x'));
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Tick("cbTrash", true);
    Tick("cbPreview", true);
    Click(QStringLiteral("btnDelete"));
    EXPECT_TRUE(Caption(QStringLiteral("lbSpace")).isEmpty()) << Caption(QStringLiteral("lbSpace")).toStdString();
    Tick("cbPreview", false);
    Click(QStringLiteral("btnDelete"));
    EXPECT_FALSE(FTree.Exists("work/a.tmp"));
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("1 file moved to the trash, 0 not deleted."))) << StatusText().toStdString();
    EXPECT_TRUE(Caption(QStringLiteral("lbSpace")).isEmpty()) << Caption(QStringLiteral("lbSpace")).toStdString();
}

TEST_F(RunWords, EachFileNotDeletedSaysWhyInItsToolTipAndInTheCount) {
    const std::string readOnly = FTree.File("work/ro.tmp");
    // Mode 0444 makes ro.tmp read-only, which is the one "read-only" refusal.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    FTree.File("work/b.tmp", "first");
    FTree.File("work/c.tmp", "first");
    FTree.File("work/d.tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Tick("cbPreview", true);
    Click(QStringLiteral("btnDelete"));
    // Rewritten after the preview, so b.tmp and c.tmp no longer match what was listed and count as
    // changed; only d.tmp is deleted.
    FTree.File("work/b.tmp", "rewritten");
    FTree.File("work/c.tmp", "rewritten");
    Click(QStringLiteral("btnDeleteListed"));
    EXPECT_EQ(StatusText().toStdString(), "1 file deleted, 3 not deleted: 1 read-only, 2 changed since they were listed.");
    const std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
    const TMemo& memo = Find<TMemo>(QStringLiteral("meDeletedFiles"));
    ASSERT_EQ(lines.size(), 4u);
    // The reason is kept as each line's note, and a deleted line has none.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const QString note = memo.LineNote(static_cast<int>(i));
        if (line == "NOT DELETED: " + readOnly) EXPECT_EQ(note, QStringLiteral("Not deleted: read-only"));
        else if (line.rfind("NOT DELETED: ", 0) == 0)
            EXPECT_EQ(note, QStringLiteral("Not deleted: changed since it was listed")) << line;
        else EXPECT_TRUE(note.isEmpty()) << line;
    }
    // The note does not replace the text: the refused line still begins "NOT DELETED: ".
    EXPECT_NE(lines[0].find("NOT DELETED: "), std::string::npos) << "the line's text is as it was";
}

TEST_F(RunWords, DeleteListedIsOfferedAfterAPreviewThatListedAndSaysWhatItActsOn) {
    FTree.File("work/a.tmp");
    FTree.File("work/b.tmp");
    // *.none matches nothing, so the first preview lists no files.
    AddJob(FTree.Path("work"), {QStringLiteral("*.none")});
    Tick("cbPreview", true);
    Click(QStringLiteral("btnDelete"));
    EXPECT_FALSE(DeleteListed().isEnabled()) << "a preview that listed nothing offers nothing";
    TypeMask(QStringLiteral("*.tmp"));
    Click(QStringLiteral("btnAddMask"));
    Click(QStringLiteral("btnDelete"));
    ASSERT_TRUE(DeleteListed().isEnabled());
    EXPECT_TRUE(DeleteListed().toolTip().startsWith(QStringLiteral("Deletes the 2 files the preview listed")))
        << DeleteListed().toolTip().toStdString();
    // Ticking the trash box changes the tool tip at once, without another preview.
    Tick("cbTrash", true);
    EXPECT_TRUE(DeleteListed().toolTip().startsWith(QStringLiteral("Moves the 2 files the preview listed to the trash")))
        << DeleteListed().toolTip().toStdString();
}

TEST_F(RunWords, AnUndosPreviewMarksItsLinesAsRestoresAndNamesTheRun) {
    const std::string a = FTree.File("work/a.tmp"), b = FTree.File("work/b.tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Tick("cbTrash", true);
    Click(QStringLiteral("btnDelete"));
    ASSERT_FALSE(FTree.Exists("work/a.tmp"));
    Tick("cbPreview", true);
    TriggerMenu(QStringLiteral("miUndoLastRun"));
    std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
    // Sorted so the check does not depend on the order in which the undo lists files.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"would restore: " + a, "would restore: " + b}));
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Preview: 2 files would be restored, 0 not restored of the trash run of ")))
        << StatusText().toStdString();
    // The status ends with the undone run's file count, and a preview leaves the files in the
    // trash.
    EXPECT_TRUE(StatusText().endsWith(QStringLiteral(" (2 files)."))) << StatusText().toStdString();
    EXPECT_FALSE(FTree.Exists("work/a.tmp")) << "a preview restores nothing";
}
