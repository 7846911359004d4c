// TDateTime arithmetic, the locale's formats (from C library patterns) and date/time text.
#include "DateTime.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

// ---- Formats from the C library's patterns ----

TEST(LocaleFormats, ConversionTable) {
    // Each row pairs the C-library patterns handed to FormatSettingsFromLocale with the settings
    // it must derive. The TLocaleTimeInfo fields are the date pattern, the time pattern, a third
    // pattern, the AM text, the PM text and the decimal point. In every row the derived short date
    // writes '/' between its parts and keeps the real separator apart in DateSeparator: de_DE's
    // "%d.%m.%Y" gives "dd/mm/yyyy" and '.'. "%r" in en_US turns into "hh:nn:ss AMPM". A row whose
    // date pattern has no day, month or year falls back to "m/d/yy".
    const struct {
        const char* locale;
        TLocaleTimeInfo info;
        std::string shortDate;
        char dateSeparator;
        std::string longTime;
        char timeSeparator;
    } cases[] = {
        {"C", {"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", "."}, "mm/dd/yy", '/', "hh:nn:ss", ':'},
        {"en_US", {"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "."}, "mm/dd/yyyy", '/', "hh:nn:ss AMPM", ':'},
        {"en_GB", {"%d/%m/%y", "%T", "", "am", "pm", "."}, "dd/mm/yy", '/', "hh:nn:ss", ':'},
        {"de_DE", {"%d.%m.%Y", "%T", "", "", "", ","}, "dd/mm/yyyy", '.', "hh:nn:ss", ':'},
        {"ISO", {"%F", "%R", "", "", "", "."}, "yyyy/mm/dd", '-', "hh:nn:ss", ':'},
        {"%D", {"%D", "%H:%M:%S", "", "", "", "."}, "mm/dd/yy", '/', "hh:nn:ss", ':'},
        {"no leading zeros", {"%e.%-m.%Y", "%k:%M:%S", "", "", "", "."}, "d/m/yyyy", '.', "h:nn:ss", ':'},
        {"%-H", {"%-d/%-m/%y", "%-H.%M.%S", "", "", "", "."}, "d/m/yy", '/', "h:nn:ss", '.'},
        {"12-hour, no zero", {"%m/%d/%Y", "%l:%M:%S %p", "", "AM", "PM", "."}, "mm/dd/yyyy", '/', "h:nn:ss AMPM", ':'},
        {"AM/PM first", {"%Y/%m/%d", "%p %I:%M:%S", "", "AM", "PM", "."}, "yyyy/mm/dd", '/', "AMPM hh:nn:ss", ':'},
        {"no date pattern", {"", "", "", "", "", ""}, "m/d/yy", '/', "hh:nn:ss", ':'},
        {"date pattern names no date", {"%A", "%T", "", "", "", "."}, "m/d/yy", '/', "hh:nn:ss", ':'},
    };
    // The four settings are checked one by one, so a failure names both the row and the setting
    // that differs.
    for (const auto& c : cases) {
        const TFormatSettings fs = FormatSettingsFromLocale(c.info);
        EXPECT_EQ(fs.ShortDateFormat, c.shortDate) << c.locale << ": short date format";
        EXPECT_EQ(fs.DateSeparator, c.dateSeparator) << c.locale << ": date separator";
        EXPECT_EQ(fs.LongTimeFormat, c.longTime) << c.locale << ": long time format";
        EXPECT_EQ(fs.TimeSeparator, c.timeSeparator) << c.locale << ": time separator";
    }
}

// AM and PM texts given by the locale are carried over as they are. Empty texts keep the defaults,
// so de_DE still has "AM". The sixth field becomes DecimalSeparator.
TEST(LocaleFormats, AmPmTextsAndDecimalPoint) {
    const TFormatSettings gb = FormatSettingsFromLocale({"%d/%m/%y", "%T", "", "am", "pm", "."});
    EXPECT_EQ(gb.TimeAMString, "am");
    EXPECT_EQ(gb.TimePMString, "pm");
    const TFormatSettings de = FormatSettingsFromLocale({"%d.%m.%Y", "%T", "", "", "", ","});
    EXPECT_EQ(de.TimeAMString, "AM") << "a locale without AM/PM texts keeps the defaults";
    EXPECT_EQ(de.DecimalSeparator, ',');
}

TEST(LocaleFormats, LiteralTextIsQuoted) {
    TFormatSettings fs;
    // Text inside double quotes is copied to the output as it stands, so multibyte characters are
    // never cut into single bytes.
    EXPECT_EQ(FormatDateTime("yyyy\"年\"mm\"月\"dd\"日\"", EncodeDate(2004, 3, 5), fs), "2004年03月05日")
        << "non-ASCII literals must stay whole";
    // The letters between hours, minutes and seconds in this time pattern are not taken as a
    // separator, so TimeSeparator keeps its default ':'.
    const TFormatSettings ja = FormatSettingsFromLocale({"%Y年%m月%d日", "%H時%M分%S秒", "", "午前", "午後", "."});
    EXPECT_EQ(ja.TimeSeparator, ':') << "a letter is no time separator";
}

// Patterns whose own form would not read back give numbers in the pattern's order instead.
TEST(LocaleFormats, PatternsThatWouldNotReadBackFallBackToNumbers) {
    // Each row gives the derived short date, both separators, and the text DateTimeToStr writes
    // for 10 March 2004, 09:05:03. The date text and the time text must then read back.
    const struct {
        const char* locale;
        TLocaleTimeInfo info;
        std::string shortDate;
        char dateSeparator;
        char timeSeparator;
        std::string written;  // 10 March 2004, 09:05:03
    } cases[] = {
        {"nb_NO: a month name", {"%d. %b %Y", "kl. %H.%M %z", "", "", "", ","}, "dd/mm/yyyy", '.', ':', "10.03.2004 09:05:03"},
        {"ja_JP: letters between the numbers", {"%Y年%m月%d日", "%H時%M分%S秒", "", "午前", "午後", "."}, "yyyy/mm/dd", '/', ':', "2004/03/10 09:05:03"},
        {"ar_EG: a month name and a comma", {"%d %b, %Y", "%Z %I:%M:%S %p", "", "ص", "م", "."}, "dd/mm/yyyy", '/', ':', "10/03/2004 09:05:03 ص"},
        {"en_HK: weekday and month names", {"%A, %B %d, %Y", "%I:%M:%S %p %Z", "", "AM", "PM", "."}, "mm/dd/yyyy", '/', ':', "03/10/2004 09:05:03 AM"},
        {"fi_FI: a time separator that reads as a date", {"%d.%m.%Y", "%H.%M.%S", "", "", "", ","}, "dd/mm/yyyy", '.', ':', "10.03.2004 09:05:03"},
        {"two separators", {"%d/%m-%Y", "%T", "", "", "", ","}, "dd/mm/yyyy", '/', ':', "10/03/2004 09:05:03"},
        {"year, day, month", {"%Y.%d.%m", "%T", "", "", "", ","}, "yyyy/mm/dd", '.', ':', "2004.03.10 09:05:03"},
        {"a two-digit year and a name", {"%e %b %y", "%T", "", "", "", ","}, "d/mm/yy", '/', ':', "10/03/04 09:05:03"},
        {"hu_HU keeps its own form", {"%Y. %m. %d.", "%T", "", "", "", ","}, "yyyy/ mm/ dd/", '.', ':', "2004. 03. 10. 09:05:03"},
    };
    // EncodeDate(2004, 3, 5) is 38051, so this value is 38056 plus (9*3600 + 5*60 + 3) / 86400 of
    // a day.
    const TDateTime value = EncodeDate(2004, 3, 10) + EncodeTime(9, 5, 3, 0);
    for (const auto& c : cases) {
        const TFormatSettings fs = FormatSettingsFromLocale(c.info);
        EXPECT_EQ(fs.ShortDateFormat, c.shortDate) << c.locale;
        EXPECT_EQ(fs.DateSeparator, c.dateSeparator) << c.locale;
        EXPECT_EQ(fs.TimeSeparator, c.timeSeparator) << c.locale;
        EXPECT_EQ(DateTimeToStr(value, fs), c.written) << c.locale;
        // The date text and the time text are read in separate calls, so each must stand alone.
        // Both are then compared with the original through WholeSeconds rather than exactly.
        TDateTime date = 0, time = 0;
        EXPECT_TRUE(TryStrToDateTime(DateToStr(value, fs), date, fs) && TryStrToDateTime(TimeToStr(value, fs), time, fs))
            << c.locale;
        EXPECT_EQ(WholeSeconds(date, time), WholeSeconds(value)) << c.locale << ": the texts must read back";
    }
}

// LoadFormatSettingsFromLocale replaces what FormatSettings() returns. Under C the new values
// match the defaults checked in DefaultSettingsAreCs.
TEST(LocaleFormats, CurrentLocaleUnderC) {
    // The tests run under LC_ALL=C.
    const TLocaleTimeInfo info = CurrentLocaleTimeInfo();
    EXPECT_EQ(info.DateFormat, "%m/%d/%y");
    EXPECT_EQ(info.TimeFormat, "%H:%M:%S");
    LoadFormatSettingsFromLocale();
    EXPECT_EQ(FormatSettings().ShortDateFormat, "mm/dd/yy");
    EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:nn:ss");
}

// ---- Encoding and decoding ----

TEST(DateTimeEncoding, KnownDays) {
    // Day 0 is 30 December 1899, and dates before it count down into negative numbers. Each row is
    // encoded and then decoded back to the same year, month and day. 1900-01-01 is 2 because 1900
    // has no 29 February. 1970-01-01 is 25569, the value UnixTimeToDateTime(0) must give.
    const struct {
        int year, month, day;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2004, 3, 5, 38051}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
        int y, m, d;
        DecodeDate(c.expected, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

// A rejected date leaves r at its sentinel 7, and EncodeDate throws EConvertError for the same
// input. Years 0 and 10000 fall outside 1..9999. 1900-02-29 fails because 1900 is divisible by 100
// but not by 400, while 2000 is divisible by 400.
TEST(DateTimeEncoding, InvalidDatesAndTimes) {
    const int badDates[][3] = {{2001, 2, 29}, {1900, 2, 29}, {2004, 13, 1}, {2004, 0, 1}, {2004, 4, 31},
                               {2004, 1, 0}, {0, 1, 1}, {10000, 1, 1}};
    for (const auto& d : badDates) {
        TDateTime r = 7;
        EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], r)) << d[0] << "-" << d[1] << "-" << d[2];
        EXPECT_EQ(r, 7);
        EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), EConvertError);
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    // Hours must lie in 0..23, minutes and seconds in 0..59, and milliseconds in 0..999. A
    // negative hour is rejected like any other value out of range.
    const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes) EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
    try {
        EncodeDate(2001, 2, 29);
    } catch (const EConvertError& e) {
        // The exception text is compared exactly, so changing the message breaks this test.
        EXPECT_STREQ(e.what(), "Invalid argument to date encode");
    }
}

// A time of day is a fraction of a day: 6 hours is 6/24 = 0.25. DecodeTime ignores the whole part,
// so adding day 38051 does not change 14:22:10.
TEST(DateTimeEncoding, TimesOfDay) {
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    int h, m, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, m, s, ms);
    EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{23, 59, 59, 999}));
    DecodeTime(38051 + EncodeTime(14, 22, 10, 0), h, m, s, ms);
    EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{14, 22, 10, 0}));
}

TEST(DateTimeEncoding, NegativeValuesKeepTheDateInTheWholePart) {
    // -1.25 is 29 December 1899, 06:00: the time of day is subtracted from the date.
    int y, mo, d, h, mi, s, ms;
    // The whole part, truncated toward zero, gives the day: -1.25 gives -1, which is 29 December.
    // The fraction, 0.25, gives 06:00. For -0.5 the whole part is 0, so the day is 30 December and
    // the time 12:00.
    DecodeDate(-1.25, y, mo, d);
    DecodeTime(-1.25, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi}), (std::vector<int>{1899, 12, 29, 6, 0}));
    DecodeDate(-0.5, y, mo, d);
    DecodeTime(-0.5, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h}), (std::vector<int>{1899, 12, 30, 12}));
}

TEST(DateTimeEncoding, ATimeThatRoundsToMidnightMovesToTheNextDay) {
    int y, mo, d, h, mi, s, ms;
    // The missing 1e-10 of a day is 86400000 * 1e-10 = 0.00864 ms, which rounds up to a whole day.
    // Decoding therefore carries over to 6 March, 00:00:00.000.
    const TDateTime almost = 38051 + 0.9999999999;
    DecodeDate(almost, y, mo, d);
    DecodeTime(almost, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2004, 3, 6, 0, 0, 0, 0}));
}

TEST(DateTimeEncoding, ValuesBeyondRangeDoNotCrash) {
    TFormatSettings fs;
    // NaN, the infinities and magnitudes far beyond year 9999 must still yield some non-empty
    // text; what that text says is not checked.
    for (double v : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300, 1e15})
        EXPECT_FALSE(DateTimeToStr(v, fs).empty());
}

// ---- The clock ----

TEST(Clock, UnixTimeInLocalTime) {
    // The tests run under TZ=UTC.
    EXPECT_EQ(UnixTimeToDateTime(0), 25569);
    // One day and six hours after the Unix epoch is 25569 + 1 + 0.25 = 25570.25.
    EXPECT_EQ(UnixTimeToDateTime(86400 + 6 * 3600), 25570.25);
    EXPECT_EQ(UnixTimeToDateTime(-86400), 25568);
    int y, m, d;
    // 2208988800 seconds is 25567 days, so this moment is 1900-01-01 00:00 UTC less 2 days and 18
    // hours: 29 December 1899, 06:00.
    DecodeDate(UnixTimeToDateTime(-2208988800 - 86400 * 2 - 3600 * 18), y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1899, 12, 29})) << "before the epoch of TDateTime";
    // Counted as one straight line of time this moment would be -0.75. TDateTime stores it as day
    // -1 followed by a 0.25 fraction, that is -1.25.
    EXPECT_NEAR(UnixTimeToDateTime(-2208988800 - 86400 * 2 - 3600 * 18), -1.25, 1e-9)
        << "29 Dec 1899 06:00 is the date minus the time of day";
    // 32503680000 seconds is 376200 days after 1970-01-01, which is 1 January 3000.
    DecodeDate(UnixTimeToDateTime(32503680000), y, m, d);
    EXPECT_EQ(y, 3000) << "any year, not only 1980 to 2107";
}

TEST(Clock, NowAndDateAgreeWithTheSystemClock) {
    // time() is read before Now(), so Now() cannot be earlier, and the two must lie within 10
    // seconds of each other. Date() must equal Now() with its time of day dropped.
    const TDateTime before = UnixTimeToDateTime(std::time(nullptr));
    const TDateTime now = Now();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 10.0 / 86400) << "Now() should be within seconds of time()";
    EXPECT_EQ(Date(), std::trunc(Now()));
}

// ---- Text ----

TEST(DateTimeText, FormatTokens) {
    // In a format, '/' is written as DateSeparator and ':' as TimeSeparator, which is why "d/m/yy"
    // gives "5.3.04". '-' is copied as it stands. A single letter writes no leading zero, a
    // doubled letter pads to two digits, and "zzz" pads milliseconds to three. AMPM switches the
    // hours to a 12-hour clock. Single or double quotes copy their text. Upper-case letters act
    // like lower-case ones.
    TFormatSettings fs;
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    const TDateTime t = EncodeDate(2004, 3, 5) + EncodeTime(14, 2, 9, 7);
    const struct {
        std::string format, expected;
    } cases[] = {
        {"d/m/yy", "5.3.04"},         {"dd/mm/yyyy", "05.03.2004"},  {"yyyy-mm-dd", "2004-03-05"},
        {"h:n:s", "14:2:9"},          {"hh:nn:ss", "14:02:09"},      {"hh:nn:ss.zzz", "14:02:09.007"},
        {"z", "7"},                   {"h:nn AMPM", "2:02 PM"},      {"AMPM hh", "PM 02"},
        {"\"at\" hh", "at 14"},       {"'d' d", "d 5"},              {"D/M/YY", "5.3.04"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, t, fs), c.expected) << "format " << c.format;
    // On the 12-hour clock hour 0 shows as 12 AM and hour 12 as 12 PM.
    EXPECT_EQ(FormatDateTime("h AMPM", EncodeTime(0, 30, 0, 0), fs), "12 AM") << "midnight is 12 AM";
    EXPECT_EQ(FormatDateTime("h AMPM", EncodeTime(12, 0, 0, 0), fs), "12 PM") << "noon is 12 PM";
}

TEST(DateTimeText, DateTimeAndDefaultText) {
    TFormatSettings fs;  // "mm/dd/yy", "hh:nn:ss"
    const TDateTime day = EncodeDate(2004, 3, 5);
    EXPECT_EQ(DateToStr(day + 0.75, fs), "03/05/04");
    EXPECT_EQ(TimeToStr(day + 0.75, fs), "18:00:00");
    // DateTimeToStr joins the short date and the long time with one space.
    EXPECT_EQ(DateTimeToStr(day + 0.75, fs), "03/05/04 18:00:00");
    EXPECT_EQ(DateTimeToStr(day, fs), "03/05/04") << "midnight leaves the time out";
    // The time is left out when the day has no whole seconds: 400 ms alone counts as midnight,
    // while one second brings the time back.
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 400), fs), "03/05/04")
        << "milliseconds alone do not bring the time back";
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 1, 0), fs), "03/05/04 00:00:01");
    // The time part of -0.25 is 0.25, that is 06:00.
    EXPECT_EQ(TimeToStr(-0.25, fs), "06:00:00") << "a negative time part shows as a time of day";
    fs.LongTimeFormat = "h:nn:ss AMPM";
    fs.TimePMString = "pm";
    // 0.75 of a day is 18:00; "h" with AMPM gives 6, followed by the PM text set here.
    EXPECT_EQ(TimeToStr(0.75, fs), "6:00:00 pm");
}

// A default-constructed TFormatSettings holds the same forms that the C locale yields in
// CurrentLocaleUnderC.
TEST(DateTimeText, DefaultSettingsAreCs) {
    const TFormatSettings fs;
    EXPECT_EQ(fs.ShortDateFormat, "mm/dd/yy");
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(fs.DateSeparator, '/');
    EXPECT_EQ(fs.TimeSeparator, ':');
}

}  // namespace
