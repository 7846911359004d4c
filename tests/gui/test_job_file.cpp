// "&Save..." and "&Open..." through the scripted dialogs: the replace warning, the error codes, and
// an open that restores the whole job or changes nothing.
#include "FormFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>

#include <filesystem>

namespace {

// The fixed text of the save error box. Each case appends its numeric code.
const QString SaveError = QStringLiteral("An error occurred while trying to save this configuration to the file.\r\nError Code: ");

}  // namespace

TEST_F(TFormTest, SavingOverAFileAsksFirstAndNoLeavesItAlone) {
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    // An existing file with known contents, so a replacement can be detected.
    const std::string path = FTree.File("job.txt", "old contents");
    struct TAnswerCase {
        TModalResult Answer;
        bool Replaced;
    };
    // Each pass queues its own path and answer. Only Yes replaces the file; No and Cancel both
    // leave it alone.
    for (const TAnswerCase c : {TAnswerCase{TModalResult::No, false}, TAnswerCase{TModalResult::Cancel, false},
                                TAnswerCase{TModalResult::Yes, true}}) {
        // Cleared on each pass so the size check counts only this save's boxes.
        FDialogs.Shown.clear();
        FDialogs.SavePaths.push_back(Q(path));
        FDialogs.Answers.push_back(c.Answer);
        TriggerMenu(QStringLiteral("miSave"));
        ASSERT_EQ(FDialogs.Shown.size(), 1u) << "one question before replacing the file";
        EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Warning"));
        EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Warning);
        EXPECT_EQ(FDialogs.Shown[0].Buttons, TMsgDlgButtons::YesNo);
        // The question names the full path and breaks its two sentences with CRLF.
        EXPECT_EQ(FDialogs.Shown[0].Text.toStdString(), path + " already exists.\r\nDo you want to replace it?");
        EXPECT_EQ(ReadWholeFile(path) != "old contents", c.Replaced) << "the file is replaced only after Yes";
    }
}

TEST_F(TFormTest, ACancelledSaveDialogDoesNothing) {
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    // With the save dialog returning no path, no box appears and nothing is written into the tree.
    FDialogs.SavePaths.push_back(std::nullopt);
    TriggerMenu(QStringLiteral("miSave"));
    EXPECT_TRUE(FDialogs.Shown.empty());
    EXPECT_EQ(FTree.List(), std::vector<std::string>{}) << "nothing is written";
}

TEST_F(TFormTest, AFailedSaveShowsItsErrorCode) {
    struct TSaveCase {
        const char* Title;
        bool WithJob;
        const char* Path;
        int Code;
    };
    // A save with nothing in the job fails with code 2; a path in a missing folder fails with code
    // 3.
    const TSaveCase cases[] = {
        {"no folder or mask yet", false, "job.txt", 2},
        {"a folder that does not exist", true, "missing/job.txt", 3},
    };
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.Title);
        // Clear All runs before each case, so the first case really has no folder or mask.
        Click(QStringLiteral("btnClearAll"));
        if (c.WithJob) AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
        FDialogs.Shown.clear();
        FDialogs.SavePaths.push_back(Q(FTree.Path(c.Path)));
        TriggerMenu(QStringLiteral("miSave"));
        ASSERT_EQ(FDialogs.Shown.size(), 1u);
        EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Error"));
        EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Error);
        EXPECT_EQ(FDialogs.Shown[0].Buttons, TMsgDlgButtons::Ok);
        EXPECT_EQ(FDialogs.Shown[0].Text, SaveError + QString::number(c.Code));
        // Neither failure leaves a file behind.
        EXPECT_FALSE(FTree.Exists(c.Path));
    }
}

TEST_F(TFormTest, OpeningASavedJobRestoresTheWholeJob) {
    struct TBoundCase {
        const char* Title;
        QTime FromTime;
    };
    // Midnight is tested beside an ordinary time, so a 00:00:00 bound must also survive the save
    // and open.
    for (const TBoundCase c : {TBoundCase{"a time of day", QTime(6, 30, 15)}, TBoundCase{"midnight", QTime(0, 0, 0)}}) {
        SCOPED_TRACE(c.Title);
        // Each pass gets a fresh tree, so the job file and folders of one pass do not meet the
        // next.
        TTempTree tree;
        tree.Dir("one");
        tree.Dir("two");
        Click(QStringLiteral("btnClearAll"));
        // " *.bak " keeps its spaces and must come back with them.
        AddJob(tree.Path("one"), {QStringLiteral("*.tmp"), QStringLiteral(" *.bak ")});
        OpenFolder(Q(tree.Path("two")));
        Click(QStringLiteral("btnAddDir"));
        // Ticked only when needed, because Clear All has already cleared these boxes.
        if (!Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked()) Click(QStringLiteral("cbRecDirs"));
        if (!Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked()) Click(QStringLiteral("cbPreview"));
        // "Clea&r All" turned the engine's switch off although the box may still show ticked.
        if (Find<QCheckBox>(QStringLiteral("cbAdvancedEnabled")).isChecked()) Click(QStringLiteral("cbAdvancedEnabled"));
        // This click ticks the box and turns the engine's switch on.
        Click(QStringLiteral("cbAdvancedEnabled"));
        if (!Find<QCheckBox>(QStringLiteral("cbFromDate")).isChecked()) Click(QStringLiteral("cbFromDate"));
        if (Find<QCheckBox>(QStringLiteral("cbToDate")).isChecked()) Click(QStringLiteral("cbToDate"));
        Find<QDateEdit>(QStringLiteral("fromDate")).setDate(QDate(2024, 3, 10));
        Find<QTimeEdit>(QStringLiteral("fromTime")).setTime(c.FromTime);
        // "job" has no extension. The check below shows the save writes exactly that name.
        FDialogs.SavePaths.push_back(Q(tree.Path("job")));
        TriggerMenu(QStringLiteral("miSave"));
        ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";
        ASSERT_TRUE(tree.Exists("job")) << "no extension is added";

        // Everything back to other values, then open the job.
        Click(QStringLiteral("btnClearAll"));
        // Clear All left cbFromDate and cbAdvancedEnabled ticked, so these clicks clear them. The
        // pickers then get other values, so the open's restoring can be seen.
        Click(QStringLiteral("cbFromDate"));
        Click(QStringLiteral("cbAdvancedEnabled"));
        Find<QDateEdit>(QStringLiteral("fromDate")).setDate(QDate(2030, 1, 1));
        Find<QTimeEdit>(QStringLiteral("fromTime")).setTime(QTime(12, 0, 0));
        Find<QDateEdit>(QStringLiteral("toDate")).setDate(QDate(2031, 2, 2));
        // A typed mask, to check that the open empties edMask.
        TypeMask(QStringLiteral("typed"));
        FDialogs.OpenPaths.push_back(Q(tree.Path("job")));
        TriggerMenu(QStringLiteral("miOpen"));

        EXPECT_TRUE(FDialogs.Shown.empty());
        EXPECT_EQ(Lines(QStringLiteral("meDirs")), (std::vector<std::string>{tree.Path("one"), tree.Path("two")}));
        EXPECT_EQ(Lines(QStringLiteral("meMasks")), (std::vector<std::string>{"*.tmp", " *.bak "}));
        EXPECT_TRUE(Find<QLineEdit>(QStringLiteral("edMask")).text().isEmpty()) << "opening a job empties edMask";
        EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked());
        EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked());
        EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbAdvancedEnabled")).isChecked());
        EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlAdvanced")).isEnabled());
        EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbFromDate")).isChecked());
        EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlFromDate")).isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbToDate")).isChecked());
        EXPECT_FALSE(Find<QWidget>(QStringLiteral("pnlToDate")).isEnabled());
        EXPECT_EQ(Find<QDateEdit>(QStringLiteral("fromDate")).date(), QDate(2024, 3, 10));
        EXPECT_EQ(Find<QTimeEdit>(QStringLiteral("fromTime")).time(), c.FromTime) << "the picker shows the loaded time";
        // The saved job has no To bound, so toDate must keep the 2031 value set before the open.
        EXPECT_EQ(Find<QDateEdit>(QStringLiteral("toDate")).date(), QDate(2031, 2, 2)) << "an unused bound's pickers keep their value";
    }
}

// A job whose date range does not read still opens as the job file's reading rules load it, and a
// warning names each bound that did not read.
TEST_F(TFormTest, OpeningAJobWithAnUnreadableBoundSaysWhichBound) {
    const std::string dir = FTree.Dir("d");
    // FromDate does not read while FromTime does, and [Options] has no RecursiveDirs line.
    FTree.File("job", "[Directories]\r\n" + dir + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\n"
                      "\r\n[Advanced Options]\r\nUseFromDate=1\r\nFromDate=10.  2004\r\nFromTime=06:00:00\r\n"
                      "UseToDate=0\r\n");
    // This answer dismisses the one warning.
    FDialogs.Answers.push_back(TModalResult::Ok);
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{dir}) << "the job is shown as loaded";
    EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbFromDate")).isChecked());
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "one warning names the bound";
    EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Warning"));
    EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Warning);
    EXPECT_TRUE(FDialogs.Shown[0].Text.contains(QStringLiteral("FromDate=10.  2004"))) << FDialogs.Shown[0].Text.toStdString();
    EXPECT_FALSE(FDialogs.Shown[0].Text.contains(QStringLiteral("FromTime"))) << "the time did read";
    // The bound and the file's other findings come in the same single box.
    EXPECT_TRUE(FDialogs.Shown[0].Text.contains(QStringLiteral("RecursiveDirs is missing")))
        << "the same warning lists the file's findings: " << FDialogs.Shown[0].Text.toStdString();
}

// A job whose text says something other than what the reader reads opens as it reads, and one
// warning lists each finding with its line; a clean job opens without a word.
TEST_F(TFormTest, OpeningAJobWithFindingsListsThemInOneWarning) {
    const std::string dir = FTree.Dir("d");
    const std::string clean = "[Directories]\r\n" + dir + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\n"
                              "RecursiveDirs=1\r\nPreviewMode=1\r\n";
    FTree.File("clean.job", clean);
    FTree.File("typo.job", clean.substr(0, clean.size() - std::string("PreviewMode=1\r\n").size()) +
                               "PreveiwMode=1\r\n");
    FDialogs.OpenPaths.push_back(Q(FTree.Path("clean.job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_TRUE(FDialogs.Shown.empty()) << "a clean job opens without a warning";

    FDialogs.OpenPaths.push_back(Q(FTree.Path("typo.job")));
    TriggerMenu(QStringLiteral("miOpen"));
    // clean.job ticked Preview. The missing PreviewMode reads as 0, which clears it.
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked()) << "the job opens as the reader reads it";
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "one warning lists the findings";
    EXPECT_EQ(FDialogs.Shown[0].Caption, QStringLiteral("Warning"));
    EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(FDialogs.Shown[0].Buttons, TMsgDlgButtons::Ok);
    const QString text = FDialogs.Shown[0].Text;
    for (const char* part : {"PreviewMode is missing: read as 0, so the job deletes",
                             "line 9: unknown key \"PreveiwMode\"", "did you mean PreviewMode?"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString() << "\nshould say: " << part;
}

// An open that does not load says why in the status bar, and a later open that loads clears it.
TEST_F(TFormTest, AnOpenThatFailsSaysWhyInTheStatusBar) {
    const std::string dir = FTree.Dir("d");
    // This file has no [FileNameMasks] section.
    FTree.File("no-masks.job", "[Directories]\r\n" + dir + "\r\n\r\n[Options]\r\nRecursiveDirs=0\r\nPreviewMode=1\r\n");
    FTree.File("clean.job", "[Directories]\r\n" + dir + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\n"
                            "RecursiveDirs=1\r\nPreviewMode=1\r\n");
    // The order matters: the clean open comes last, to show that a successful open replaces the
    // earlier failure text.
    const struct {
        std::string Path;
        QString Status;
    } cases[] = {
        {FTree.Path("none.job"), QStringLiteral("Not opened: none.job: there is no job file \"") + Q(FTree.Path("none.job")) + u'"'},
        {FTree.Path("no-masks.job"), QStringLiteral("Not opened: no-masks.job: the job file lists no file-name masks")},
        {FTree.Path("clean.job"), QStringLiteral("Opened clean.job")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        FDialogs.OpenPaths.push_back(Q(c.Path));
        TriggerMenu(QStringLiteral("miOpen"));
        // Failures go only to the status bar, never to a box.
        EXPECT_TRUE(FDialogs.Shown.empty()) << "an open that fails shows no message box";
        EXPECT_TRUE(StatusText().startsWith(c.Status)) << StatusText().toStdString();
    }
}

TEST_F(TFormTest, AnOpenThatFailsChangesNothing) {
    FTree.Dir("kept");
    FTree.Dir("vanishing");
    // The job is saved while "vanishing" exists. Then the folder is removed, so job.txt names a
    // folder that no longer exists.
    AddJob(FTree.Path("vanishing"), {QStringLiteral("*.old")});
    FDialogs.SavePaths.push_back(Q(FTree.Path("job.txt")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FTree.Exists("job.txt"));
    std::filesystem::remove(FTree.Path("vanishing"));

    Click(QStringLiteral("btnClearAll"));
    AddJob(FTree.Path("kept"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    TypeMask(QStringLiteral("typed"));
    // One path has no file and one names a missing folder. After each, the whole form must be
    // exactly as it was set just above.
    for (const std::string& path : {FTree.Path("no such job.txt"), FTree.Path("job.txt")}) {
        SCOPED_TRACE(path);
        FDialogs.OpenPaths.push_back(Q(path));
        TriggerMenu(QStringLiteral("miOpen"));
        EXPECT_TRUE(FDialogs.Shown.empty()) << "a failed open shows no message";
        EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{FTree.Path("kept")});
        EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"});
        EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked());
        EXPECT_EQ(Find<QLineEdit>(QStringLiteral("edMask")).text(), QStringLiteral("typed"));
    }
    // Each of the two opens went through the open dialog once.
    EXPECT_EQ(FDialogs.OpenDialogs, 2);
}
