// The memo whose lines are a TStrings, and the pickers' display formats.
#include "DateTimePickers.h"
#include "Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Copies each line of Lines into a vector by index, from 0 to Count() - 1, so a whole memo can be
// compared in one EXPECT_EQ using only Count and Get.
std::vector<std::string> All(const TStrings& Lines) {
    std::vector<std::string> out;
    for (int i = 0; i < Lines.Count(); ++i) out.push_back(Lines.Get(i));
    return out;
}

}  // namespace

TEST(Memo, ItsLinesBehaveAsAStringList) {
    TMemo memo;
    TStrings& lines = memo.Lines();
    EXPECT_EQ(lines.Add("/work/a.tmp"), 0);
    EXPECT_EQ(lines.Add(""), 1) << "empty lines are lines too";
    EXPECT_EQ(lines.Add("NOT DELETED: /work/B.tmp"), 2);
    EXPECT_EQ(lines.Add("/work/ü.tmp"), 3);
    EXPECT_EQ(All(lines), (std::vector<std::string>{"/work/a.tmp", "", "NOT DELETED: /work/B.tmp", "/work/ü.tmp"}));
    EXPECT_EQ(lines.IndexOf("not deleted: /WORK/b.tmp"), 2) << "search ignores case";
    EXPECT_EQ(lines.IndexOf("/work/Ü.TMP"), 3);
    EXPECT_EQ(lines.IndexOf("/work/c.tmp"), -1);
    // Deleting index 1 shifts the later lines down by one, so three lines remain at 0 to 2 and
    // index 3 is past the end, as the throw below checks.
    lines.Delete(1);
    EXPECT_EQ(All(lines), (std::vector<std::string>{"/work/a.tmp", "NOT DELETED: /work/B.tmp", "/work/ü.tmp"}));
    EXPECT_THROW(lines.Get(3), std::out_of_range);
    EXPECT_THROW(lines.Delete(-1), std::out_of_range);

    // Assign replaces the lines rather than appending: afterwards only "one" and "two" remain.
    TStringList source{"one", "two"};
    lines.Assign(source);
    EXPECT_EQ(All(lines), (std::vector<std::string>{"one", "two"}));
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
}

TEST(Memo, KeepsBytesThatAreNotUtf8) {
    TMemo memo;
    // The byte \xe9 on its own is not valid UTF-8, so any round trip through a text encoding could
    // change it; Get must return exactly the bytes Add took.
    const std::string latin1 = "/work/caf\xe9.tmp";
    memo.Lines().Add(latin1);
    EXPECT_EQ(memo.Lines().Get(0), latin1) << "lines are bytes, never re-encoded";
}

TEST(Memo, FollowsTheLastLineAndScrollsAsFarAsTheLongestLine) {
    TMemo memo;
    memo.resize(200, 120);
    memo.show();
    // A thousand short lines and one long line make the memo scroll both ways.
    for (int i = 0; i < 1000; ++i) memo.Lines().Add("/work/file" + std::to_string(i) + ".tmp");
    const std::string longest = "/work/" + std::string(200, 'w') + ".tmp";
    memo.Lines().Add(longest);
    // Lets the memo lay out the new lines before its scroll bars are read; without it the bars
    // could still describe the earlier contents.
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.verticalScrollBar()->value(), memo.verticalScrollBar()->maximum()) << "the last line is in view";
    EXPECT_GT(memo.verticalScrollBar()->maximum(), 900);
    // Fully scrolled right, the bar's maximum plus the visible width must cover the longest line's
    // width in the memo's own font, so its end can be seen.
    const int longestWidth = memo.fontMetrics().horizontalAdvance(QString::fromStdString(longest));
    EXPECT_GE(memo.horizontalScrollBar()->maximum() + memo.viewport()->width(), longestWidth)
        << "the horizontal scroll bar reaches the end of the longest line";
    // After Clear there is nothing to scroll, so the vertical maximum falls to 0.
    memo.Lines().Clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
}

TEST(Memo, SelectsWholeLinesAndCopiesThem) {
    TMemo memo;
    memo.resize(200, 120);
    memo.show();
    for (const char* line : {"first", "second", "third"}) memo.Lines().Add(line);
    QCoreApplication::processEvents();
    QTest::keyClick(&memo, Qt::Key_Down);                      // first line
    QTest::keyClick(&memo, Qt::Key_Down, Qt::ShiftModifier);   // first and second
    // SelectedText joins the selected lines with a newline and adds none after the last.
    EXPECT_EQ(memo.SelectedText(), QStringLiteral("first\nsecond"));
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond")) << "Ctrl+C copies the selected lines";
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo.SelectedText(), QStringLiteral("first\nsecond\nthird")) << "Ctrl+A selects every line";
}

// Each case maps a format written with the settings' letters to Qt's: m for month becomes M, n for
// minute becomes m, hours become HH or H unless AMPM is present, AMPM becomes AP, and
// double-quoted text becomes single-quoted, taking its neighbouring spaces and doubling any single
// quote inside.
TEST(PickerFormat, TheFormatSettingsBecomeQtDisplayFormats) {
    struct TFormatCase {
        const char* Format;
        char DateSeparator, TimeSeparator;
        const char* Qt;
    };
    const TFormatCase cases[] = {
        {"mm/dd/yy", '/', ':', "MM/dd/yy"},
        {"m/d/yy", '/', ':', "M/d/yy"},
        {"dd/mm/yyyy", '.', ':', "dd.MM.yyyy"},
        {"yyyy/mm/dd", '-', ':', "yyyy-MM-dd"},
        {"hh:nn:ss", '/', ':', "HH:mm:ss"},
        {"h:nn:ss", '/', '.', "H.mm.ss"},
        {"h:nn:ss AMPM", '/', ':', "h:mm:ss AP"},
        {"AMPM hh:nn:ss", '/', ':', "AP hh:mm:ss"},
        {"hh:nn:ss.zzz", '/', ':', "HH:mm:ss.zzz"},
        {"d \"de\" mm", '/', ':', "d' de 'MM"},
        {"\"o'clock\" h", '/', ':', "'o''clock 'H"},
        {"yy\xe5\xb9\xb4m", '/', ':', "yy'\xe5\xb9\xb4'M"},
    };
    for (const TFormatCase& c : cases) {
        // A fresh TFormatSettings for each case, so one case's separators never reach the next.
        TFormatSettings fs;
        fs.DateSeparator = c.DateSeparator;
        fs.TimeSeparator = c.TimeSeparator;
        // The settings' separators replace / and :, for example "dd/mm/yyyy" with '.' gives
        // "dd.MM.yyyy" and "h:nn:ss" with '.' gives "H.mm.ss".
        EXPECT_EQ(QtDateTimeFormat(c.Format, fs).toStdString(), c.Qt) << "for " << c.Format;
    }
}

// A TDateTime is a count of days with the time of day as its fraction: 0.75 is 18:00 and 0.25 is
// 06:00; for -1.25 the date is one day before the zero day, and the fraction of -0.25 still reads
// as 06:00.
TEST(PickerFormat, DatesAndTimesConvertBothWays) {
    const TDateTime day = EncodeDate(2024, 3, 10);
    EXPECT_EQ(DateOf(day + 0.75), QDate(2024, 3, 10));
    EXPECT_EQ(TimeOf(day + 0.75), QTime(18, 0, 0));
    EXPECT_EQ(DateTimeOf(QDate(2024, 3, 10)), day);
    EXPECT_EQ(DateTimeOf(QTime(6, 0, 0)), 0.25);
    EXPECT_EQ(TimeOf(0), QTime(0, 0, 0)) << "midnight";
    EXPECT_EQ(DateOf(-1.25), QDate(1899, 12, 29)) << "a day before 30 December 1899";
    EXPECT_EQ(TimeOf(-0.25), QTime(6, 0, 0)) << "whose fraction counts from its midnight";
}

TEST(Memo, ALineTooWideForTheViewElidesTheMiddleOfTheCommonFolderButCopiesWhole) {
    TMemo memo;
    memo.resize(320, 200);
    memo.show();
    // The shared folder is too long for a 320-pixel-wide memo, so both lines overflow the view.
    const std::string folder = "/home/alice/projects/purgell-build/obj/intermediate/x86_64-linux-gnu/";
    const std::vector<std::string> lines{folder + "a/one.tmp-12/15/26-22:25:44-120b",
                                         "NOT DELETED: " + folder + "b/two.tmp-12/15/26-22:25:44-7b"};
    for (const std::string& line : lines) memo.Lines().Add(line);
    // Reads the lines through a const reference that stays bound to the memo, so the later adds
    // and deletes show in its CommonFolder.
    const auto& memoLines = static_cast<const TMemo&>(memo).Lines();
    EXPECT_EQ(memoLines.CommonFolder(), folder) << "the folder every line shares, after any NOT DELETED: ";

    EXPECT_EQ(memo.DisplayText(0).toStdString(), lines[0]) << "off at first: lines are drawn whole";
    memo.SetElideCommonFolder(true);
    for (int i = 0; i < 2; ++i) {
        const QString shown = memo.DisplayText(i);
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the common folder's middle is elided: " << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(lines[i].substr(0, lines[i].find('/') + 3))))
            << "its start stays: " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromStdString(lines[i].substr(folder.size() + (i == 1 ? 13 : 0)))))
            << "what differs (the rest of the path, date, time and size) stays whole: " << shown.toStdString();
    }
    // Selecting and copying give the stored lines, not the elided text on screen.
    memo.SelectAll();
    EXPECT_EQ(memo.SelectedText().toStdString(), lines[0] + "\n" + lines[1]) << "a copy gives the whole lines";

    // A line outside the folder shrinks the common folder to "/".
    memo.Lines().Add("/elsewhere/c.tmp");
    EXPECT_EQ(memoLines.CommonFolder(), "/");
    EXPECT_EQ(memo.DisplayText(2).toStdString(), "/elsewhere/c.tmp") << "a line that fits is drawn whole";
    // Removing that line brings the longer common folder back.
    memo.Lines().Delete(2);
    EXPECT_EQ(memoLines.CommonFolder(), folder) << "the common folder follows a deleted line";
}
