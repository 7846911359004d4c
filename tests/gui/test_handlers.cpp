// The rules of each General and Advanced handler that can break.
#include "FormFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimeEdit>

#include <ctime>

namespace {


// 2024-03-10 at the given time, UTC (the tests run under TZ=UTC).
std::time_t March10(int Hour, int Min, int Sec) { return 1710028800 + Hour * 3600 + Min * 60 + Sec; }

}  // namespace

TEST_F(TFormTest, AMaskOfBlanksIsIgnoredAndAnyOtherIsKeptAsTyped) {
    struct TMaskCase {
        const char* Typed;
        bool Added;
    };
    // Blank or whitespace-only text is ignored. Any other text is kept exactly, spaces included.
    // "*.tmp" appears twice and both are added, so masks are not de-duplicated the way folders
    // are.
    const TMaskCase cases[] = {
        {"", false}, {"   ", false}, {"\t", false}, {" \t ", false},
        {"*.tmp", true}, {"  *.tmp  ", true}, {"a b", true}, {"*.tmp", true},
    };
    std::vector<std::string> expected;
    for (const TMaskCase& c : cases) {
        // The text is set directly rather than typed, so the edit holds exactly c.Typed, tabs and
        // padding included.
        Find<QLineEdit>(QStringLiteral("edMask")).setText(QString::fromUtf8(c.Typed));
        Click(QStringLiteral("btnAddMask"));
        // expected grows only for added cases and keeps each mask as typed, e.g. "  *.tmp  " with
        // its spaces.
        if (c.Added) expected.push_back(c.Typed);
        EXPECT_EQ(Lines(QStringLiteral("meMasks")), expected) << "after \"A&dd\" of [" << c.Typed << "]";
        // The edit keeps its text after "A&dd", whether the mask was added or ignored.
        EXPECT_EQ(Find<QLineEdit>(QStringLiteral("edMask")).text().toStdString(), c.Typed) << "edMask keeps its text";
    }
}

TEST_F(TFormTest, AFolderAlreadyListedIsNotAddedTwice) {
    FTree.Dir("one");
    FTree.Dir("two");
    OpenFolder(Q(FTree.Path("one")));
    Click(QStringLiteral("btnAddDir"));
    OpenFolder(Q(FTree.Path("two")));
    Click(QStringLiteral("btnAddDir"));
    // Adding "one" a third time should leave the list at two entries, in the order first added.
    OpenFolder(Q(FTree.Path("one")));
    Click(QStringLiteral("btnAddDir"));
    EXPECT_EQ(Lines(QStringLiteral("meDirs")), (std::vector<std::string>{FTree.Path("one"), FTree.Path("two")}));
}

TEST_F(TFormTest, ClearEmptiesItsListAndClearOfMasksAlsoEmptiesTheEdit) {
    AddJob(FTree.Root(), {QStringLiteral("*.a"), QStringLiteral("*.b")});
    // Clearing the masks empties both the list and edMask, while the one folder stays.
    Click(QStringLiteral("btnClearMasks"));
    EXPECT_TRUE(Lines(QStringLiteral("meMasks")).empty());
    EXPECT_TRUE(Find<QLineEdit>(QStringLiteral("edMask")).text().isEmpty()) << "\"C&lear\" empties edMask";
    EXPECT_EQ(Lines(QStringLiteral("meDirs")).size(), 1u) << "\"C&lear\" of masks leaves the folders";
    // A mask is typed before the folders are cleared, to show that the folders' Clear leaves
    // edMask alone.
    TypeMask(QStringLiteral("*.c"));
    Click(QStringLiteral("btnClearDirs"));
    EXPECT_TRUE(Lines(QStringLiteral("meDirs")).empty());
    EXPECT_EQ(Find<QLineEdit>(QStringLiteral("edMask")).text(), QStringLiteral("*.c")) << "\"&Clear\" of folders leaves edMask";
}

TEST_F(TFormTest, ClearAllEmptiesTheGeneralTabAndLeavesTheAdvancedTabAsItWas) {
    // The file's time is noon on 2024-03-10, long before the day the test runs.
    FTree.FileAt("a.tmp", March10(12, 0, 0));
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("cbAdvancedEnabled"));
    // With From ticked and its pickers left as they start, the assert message takes the lower
    // bound as today, so the March 2024 file is not listed.
    Click(QStringLiteral("cbFromDate"));
    Click(QStringLiteral("btnDelete"));
    ASSERT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 0u) << "today's lower bound lets the old file out";

    Click(QStringLiteral("btnClearAll"));
    // Clear All also empties the preview list.
    for (const char* name : {"meDirs", "meMasks", "meDeletedFiles"}) EXPECT_TRUE(Lines(QString::fromUtf8(name)).empty()) << name;
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked());
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked());
    EXPECT_TRUE(Find<QLineEdit>(QStringLiteral("edMask")).text().isEmpty());
    EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbAdvancedEnabled")).isChecked()) << "the Advanced tab is left as it was";
    EXPECT_TRUE(Find<QCheckBox>(QStringLiteral("cbFromDate")).isChecked());
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlAdvanced")).isEnabled());
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("pnlFromDate")).isEnabled());

    // The engine's switch is off now: no filter and short lines, although the tab shows it ticked.
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    // Clear All untagged Preview, so it is ticked again here for the run to list rather than
    // delete.
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    // The bare path, with no date or size suffix, and a file the bound would exclude: both show
    // the engine's switch is off.
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("a.tmp")});
    // One click clears the box (switch stays off), a second turns the switch on with the bound.
    Click(QStringLiteral("cbAdvancedEnabled"));
    Click(QStringLiteral("cbAdvancedEnabled"));
    // With the switch on again and From still ticked, the same bound keeps a.tmp out.
    Click(QStringLiteral("btnDelete"));
    EXPECT_TRUE(Lines(QStringLiteral("meDeletedFiles")).empty()) << "the bound is in force again";
}

TEST_F(TFormTest, EachAdvancedCheckBoxEnablesItsPanel) {
    struct TBoxCase {
        const char* Box;
        const char* Panel;
    };
    const TBoxCase cases[] = {
        {"cbAdvancedEnabled", "pnlAdvanced"}, {"cbFromDate", "pnlFromDate"}, {"cbToDate", "pnlToDate"}};
    for (const TBoxCase& c : cases) {
        const QString box = QString::fromUtf8(c.Box), panel = QString::fromUtf8(c.Panel);
        // Each box is clicked three times (tick, clear, tick), so it ends ticked and every panel
        // is left enabled for the picker checks below.
        Click(box);
        EXPECT_TRUE(Find<QWidget>(panel).isEnabled()) << "ticking " << c.Box << " enables " << c.Panel;
        Click(box);
        EXPECT_FALSE(Find<QWidget>(panel).isEnabled()) << "clearing " << c.Box << " disables " << c.Panel;
        Click(box);
    }
    // All four pickers are enabled only because all three boxes were left ticked.
    for (const char* picker : {"fromDate", "fromTime", "toDate", "toTime"})
        EXPECT_TRUE(Find<QWidget>(QString::fromUtf8(picker)).isEnabled()) << picker;
}

TEST_F(TFormTest, TheAdvancedSwitchAddsDateAndSizeToEachLine) {
    // One file at 14:22:10 on 2024-03-10, UTC.
    FTree.FileAt("a.tmp", March10(14, 22, 10));
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("cbAdvancedEnabled"));
    Click(QStringLiteral("btnDelete"));
    // With the switch on, each line gets -MM/DD/YY-HH:MM:SS-size appended: here
    // "-03/10/24-14:22:10-1b".
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("a.tmp") + "-03/10/24-14:22:10-1b"});
}

TEST_F(TFormTest, TheDateRangeIsTakenFromThePickersBeforeEachRun) {
    struct TRangeCase {
        const char* Title;
        bool UseFrom, UseTo;
        QDateTime From, To;
        std::vector<std::string> Listed;
    };
    // The files sit 2 s before 06:00, exactly at 06:00, and 2 s after 18:00, so each bound is
    // tested at the edge.
    FTree.FileAt("early.tmp", March10(5, 59, 58));
    FTree.FileAt("exact.tmp", March10(6, 0, 0));
    FTree.FileAt("late.tmp", March10(18, 0, 2));
    const QDate day(2024, 3, 10);
    // "from 06:00:00" lists exact.tmp, so the lower bound includes its own second. "to 18:00:00"
    // drops late.tmp at 18:00:02.
    const TRangeCase cases[] = {
        {"from 06:00:00", true, false, QDateTime(day, QTime(6, 0, 0)), {}, {"exact.tmp", "late.tmp"}},
        {"to 18:00:00", false, true, {}, QDateTime(day, QTime(18, 0, 0)), {"early.tmp", "exact.tmp"}},
        {"both", true, true, QDateTime(day, QTime(6, 0, 0)), QDateTime(day, QTime(18, 0, 0)), {"exact.tmp"}},
        {"midnight to midnight of the next day", true, true, QDateTime(day, QTime(0, 0, 0)),
         QDateTime(day.addDays(1), QTime(0, 0, 0)), {"early.tmp", "exact.tmp", "late.tmp"}},
    };
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("cbAdvancedEnabled"));
    // The boxes carry over between cases and are clicked only when they differ, and only the
    // bounds in use get new picker values. That shows the range is read from the pickers at each
    // run.
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(c.Title);
        if (Find<QCheckBox>(QStringLiteral("cbFromDate")).isChecked() != c.UseFrom) Click(QStringLiteral("cbFromDate"));
        if (Find<QCheckBox>(QStringLiteral("cbToDate")).isChecked() != c.UseTo) Click(QStringLiteral("cbToDate"));
        if (c.UseFrom) {
            Find<QDateEdit>(QStringLiteral("fromDate")).setDate(c.From.date());
            Find<QTimeEdit>(QStringLiteral("fromTime")).setTime(c.From.time());
        }
        if (c.UseTo) {
            Find<QDateEdit>(QStringLiteral("toDate")).setDate(c.To.date());
            Find<QTimeEdit>(QStringLiteral("toTime")).setTime(c.To.time());
        }
        Click(QStringLiteral("btnDelete"));
        std::vector<std::string> listed;
        for (const std::string& line : Lines(QStringLiteral("meDeletedFiles")))
            listed.push_back(line.substr(FTree.Root().size() + 1, line.find(".tmp") + 4 - FTree.Root().size() - 1));
        // Sorted so that the comparison does not depend on listing order. Each Listed is written
        // in sorted order.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.Listed) << "files listed in preview with the pickers' range";
    }
}

TEST_F(TFormTest, TheDateRangeIsTakenFromThePickersBeforeEachSave) {
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbAdvancedEnabled"));
    // Only the To bound is used, so the saved job is expected to hold no FromDate or FromTime
    // lines.
    Click(QStringLiteral("cbToDate"));
    Find<QDateEdit>(QStringLiteral("toDate")).setDate(QDate(2024, 3, 12));
    Find<QTimeEdit>(QStringLiteral("toTime")).setTime(QTime(18, 0, 0));
    FDialogs.SavePaths.push_back(Q(FTree.Path("job.txt")));
    TriggerMenu(QStringLiteral("miSave"));
    const std::string job = ReadWholeFile(FTree.Path("job.txt"));
    // The sections are CRLF-separated, the date is MM/DD/YY and the time HH:MM:SS. UseFromDate=0
    // is followed directly by UseToDate=1.
    EXPECT_NE(job.find("[Advanced Options]\r\nUseFromDate=0\r\nUseToDate=1\r\nToDate=03/12/24\r\nToTime=18:00:00\r\n"),
              std::string::npos)
        << "the saved job holds the pickers' upper bound:\n" << job;
}
