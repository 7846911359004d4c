// Where am I: after Open and Save the status bar says "Opened nightly.job" / "Saved nightly.job"
// and the job's file name shows in the menu bar's corner, the window's caption unchanged; Open,
// Save and Undo Last Run have Ctrl+O, Ctrl+S and Ctrl+Z. Opening a job file says one thing one way:
// after the described boxes the status bar names the file, the line and the key, and the one
// warning lists every finding the check reports, in its words.
#include "FormFixture.h"

#include "JobFileCheck.h"

#include <QAction>
#include <QLabel>

namespace {

class JobFileWords : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }
    std::string Job(const std::string& Options, const std::string& Settings = {}) {
        return "[Directories]\r\n" + FTree.Dir("d") + "\r\n\r\n[FileNameMasks]\r\n*.tmp\r\n\r\n[Options]\r\n" + Options +
               Settings;
    }
};

}  // namespace

TEST_F(JobFileWords, OpenAndSaveSayWhichFileAndTheMenuHasItsKeys) {
    EXPECT_EQ(Find<QAction>(QStringLiteral("miOpen")).shortcut().toString(), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(Find<QAction>(QStringLiteral("miSave")).shortcut().toString(), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(Find<QAction>(QStringLiteral("miUndoLastRun")).shortcut().toString(), QStringLiteral("Ctrl+Z"));
    FTree.File("nightly.job", Job("RecursiveDirs=1\r\nPreviewMode=1\r\n"));
    FDialogs.OpenPaths.push_back(Q(FTree.Path("nightly.job")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_EQ(StatusText(), QStringLiteral("Opened nightly.job"));
    EXPECT_EQ(Caption(QStringLiteral("lbJobFile")), QStringLiteral("nightly.job"));
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Purgell - V1.0.3")) << "the caption stays as it is";
    FDialogs.SavePaths.push_back(Q(FTree.Path("weekly.job")));
    TriggerMenu(QStringLiteral("miSave"));
    EXPECT_EQ(StatusText(), QStringLiteral("Saved weekly.job"));
    EXPECT_EQ(Caption(QStringLiteral("lbJobFile")), QStringLiteral("weekly.job"));
    EXPECT_TRUE(FTree.Exists("weekly.job"));
}

TEST_F(JobFileWords, EveryOpenThatFindsSomethingNamesTheLineAndTheKey) {
    const struct {
        const char* Title;
        std::string Text;
        bool Loads;
        size_t Boxes;
    } cases[] = {
        {"an unknown key in [Options]", Job("RecursiveDirs=1\r\nPreviewMode=1\r\nColour=red\r\n"), true, 1},
        {"a switch that is not a number", Job("RecursiveDirs=yes\r\nPreviewMode=1\r\n"), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        FDialogs.Shown.clear();
        const std::string path = FTree.File("case.job", c.Text);
        const std::vector<TJobFinding> findings = CheckJobFile(path);
        ASSERT_FALSE(findings.empty()) << "the check finds it";
        FDialogs.OpenPaths.push_back(Q(path));
        FDialogs.Answers.push_back(TModalResult::Ok);
        TriggerMenu(QStringLiteral("miOpen"));
        ASSERT_EQ(FDialogs.Shown.size(), c.Boxes) << "one box";
        const QString where = QStringLiteral("line %1: ").arg(findings[0].Line) + Q(findings[0].Message);
        EXPECT_TRUE(StatusText().startsWith(QString::fromLatin1(c.Loads ? "Opened case.job; " : "Not opened: case.job")))
            << StatusText().toStdString();
        EXPECT_TRUE(StatusText().contains(where)) << StatusText().toStdString() << "\nshould name " << where.toStdString();
        if (c.Loads)
            for (const TJobFinding& finding : findings)
                EXPECT_TRUE(FDialogs.Shown[0].Text.contains(Q(finding.Message))) << "the warning lists " << finding.Message;
    }
}
