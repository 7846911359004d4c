// Reading dates and times: date alone, date and time, time alone, under pinned format settings.
#include "DateTime.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Reads the year from the system clock. Expectations for texts that leave out the year, or give it
// in two digits, are built from this.
int ThisYear() {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

// Builds the expected value as the date's day number plus the time's fraction of a day. EncodeDate
// and EncodeTime throw EConvertError on bad parts, so every expectation must name a real date and
// time.
TDateTime At(int Year, int Month, int Day, int Hour = 0, int Min = 0, int Sec = 0, int MSec = 0) {
    return EncodeDate(Year, Month, Day) + EncodeTime(Hour, Min, Sec, MSec);
}

// A time with no date is a bare fraction of a day, on day 0.
TDateTime Time(int Hour, int Min = 0, int Sec = 0, int MSec = 0) { return EncodeTime(Hour, Min, Sec, MSec); }

// One text together with the value it must read as.
struct TCase {
    std::string text;
    TDateTime expected;
};

void ExpectParses(const std::vector<TCase>& Cases, const TFormatSettings& FS, const char* Settings) {
    for (const TCase& c : Cases) {
        // The sentinel -12345 makes a read that reports success without writing the value fail the
        // check. The tolerance of 1e-9 of a day, about 0.09 ms, is finer than one millisecond
        // (1/86400000, about 1.16e-8).
        TDateTime value = -12345;
        EXPECT_TRUE(TryStrToDateTime(c.text, value, FS)) << Settings << ": '" << c.text << "' should read";
        EXPECT_NEAR(value, c.expected, 1e-9) << Settings << ": '" << c.text << "' read as " << DateTimeToStr(value, FS);
    }
}

void ExpectFails(const std::vector<std::string>& Texts, const TFormatSettings& FS, const char* Settings) {
    for (const std::string& text : Texts) {
        // The same sentinel must come back unchanged after every failed read.
        TDateTime value = -12345;
        EXPECT_FALSE(TryStrToDateTime(text, value, FS)) << Settings << ": '" << text << "' should not read";
        EXPECT_EQ(value, -12345) << "a failed read must leave the value alone";
    }
}

TEST(ParseDateTime, MonthDayYear) {
    // Under the default mm/dd/yy order these cases show what is accepted: blanks around the parts,
    // one trailing separator, a missing year (filled with this year), a time of one to three
    // parts, AM/PM before or after the time and with or without a space, and milliseconds after
    // '.'.
    const TFormatSettings fs;  // mm/dd/yy, hh:nn:ss
    const int year = ThisYear();
    ExpectParses({
        {"03/05/2004", At(2004, 3, 5)},
        {"3/5/2004", At(2004, 3, 5)},
        {"  3 / 5 / 2004  ", At(2004, 3, 5)},
        {"3/5/2004/", At(2004, 3, 5)},
        {"3/5/2004/ ", At(2004, 3, 5)},
        {"3/5", At(year, 3, 5)},
        {"3/5/", At(year, 3, 5)},
        {"2/29/2000", At(2000, 2, 29)},
        {"1/1/0001", At(1, 1, 1)},
        {"03/05/2004 14:22:10", At(2004, 3, 5, 14, 22, 10)},
        {"03/05/2004 14:22", At(2004, 3, 5, 14, 22)},
        {"03/05/2004 14", At(2004, 3, 5, 14)},
        {"03/05/2004 2:22:10 PM", At(2004, 3, 5, 14, 22, 10)},
        {"03/05/2004 2:22:10pm", At(2004, 3, 5, 14, 22, 10)},
        {"03/05/2004 PM 2:22", At(2004, 3, 5, 14, 22)},
        {"03/05/2004 14:22:10.250", At(2004, 3, 5, 14, 22, 10, 250)},
        {"03/05/2004 14:22:10   ", At(2004, 3, 5, 14, 22, 10)},
        {"12/29/1899 06:00:00", -1.25},  // before 1899-12-30 the time of day is subtracted
    }, fs, "m/d/y");
}

TEST(ParseDateTime, DayMonthYearWithDots) {
    TFormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    // With day first and '.' as the separator, "3/5/2004" fails because '/' is not this separator.
    // Day 32 and month 13 fail range checks.
    fs.DateSeparator = '.';
    const int year = ThisYear();
    ExpectParses({
        {"05.03.2004", At(2004, 3, 5)},
        {"5.3.2004.", At(2004, 3, 5)},
        {"5.3.", At(year, 3, 5)},
        {"31.12.2004 23:59:59", At(2004, 12, 31, 23, 59, 59)},
    }, fs, "d.m.y");
    ExpectFails({"3/5/2004", "32.1.2004", "5.13.2004"}, fs, "d.m.y");
}

TEST(ParseDateTime, YearMonthDay) {
    TFormatSettings fs;
    fs.ShortDateFormat = "yyyy/mm/dd";
    fs.DateSeparator = '-';
    ExpectParses({
        {"2004-03-05", At(2004, 3, 5)},
        {"2004-03-05 14:22:10", At(2004, 3, 5, 14, 22, 10)},
        {"03-05", At(ThisYear(), 3, 5)},  // two numbers: month and day of this year
    }, fs, "y-m-d");
}

TEST(ParseDateTime, OrderComesFromTheFirstDateLetterOutsideQuotes) {
    TFormatSettings fs;
    // The quoted "my " is skipped when looking for the order, so the first date letter outside
    // quotes is d and the day comes first. An empty format falls back to month first.
    fs.ShortDateFormat = "\"my \"dd/mm/yy";
    ExpectParses({{"5/3/2004", At(2004, 3, 5)}}, fs, "quoted 'my' then d");
    fs.ShortDateFormat = "";
    ExpectParses({{"5/3/2004", At(2004, 5, 3)}}, fs, "no letters: month first");
}

TEST(ParseDateTime, ShortYearsLieInTheHundredYearsFromFiftyYearsBack) {
    const TFormatSettings fs;
    // A two-digit year lands in the hundred years starting fifty years back. Were this year 2025,
    // first would be 1975, "75" would read as 1975 and "74" as 2074.
    const int first = ThisYear() - 50;
    const int firstYy = first % 100;
    const int lastYy = (firstYy + 99) % 100;
    ExpectParses({
        {"1/1/" + std::to_string(firstYy), At(first, 1, 1)},
        {"1/1/" + std::to_string(lastYy), At(first + 99, 1, 1)},
        {"1/1/" + std::to_string(ThisYear() % 100), At(ThisYear(), 1, 1)},
    }, fs, "two-digit years");
    // Three or four digits are taken literally, so "004" is year 4.
    ExpectParses({{"1/1/0004", At(4, 1, 1)}, {"1/1/004", At(4, 1, 1)}}, fs, "three or four digits are taken as given");
    // This is the year ending in 04 inside the window. With first = 1975, 1904 lies before the
    // window, so the result is 2004.
    const int yearOf4 = first - first % 100 + 4 < first ? first - first % 100 + 104 : first - first % 100 + 4;
    ExpectParses({{"1/1/4", At(yearOf4, 1, 1)}, {"1/1/04", At(yearOf4, 1, 1)}}, fs, "one-digit year");
}

TEST(ParseDateTime, TimeAlone) {
    const TFormatSettings fs;
    // A time alone reads as a fraction of a day. "12 AM" is midnight and "12 PM" is noon. AM and
    // PM match whatever their letter case.
    ExpectParses({
        {"14:22:10", Time(14, 22, 10)},
        {"14:22", Time(14, 22)},
        {"14", Time(14)},
        {" 0:00:00 ", 0},
        {"23:59:59.999", Time(23, 59, 59, 999)},
        {"2 pm", Time(14)},
        {"2PM", Time(14)},
        {"pm 2:30", Time(14, 30)},
        {"12 AM", 0},
        {"12:30 am", Time(0, 30)},
        {"12 PM", Time(12)},
        {"11:59:59 PM", Time(23, 59, 59)},
        {"1 aM", Time(1)},
    }, fs, "time alone");
}

TEST(ParseDateTime, LocaleAmPmTextsAndSeparators) {
    TFormatSettings fs;
    fs.TimeAMString = "vorm.";
    fs.TimePMString = "nachm.";
    fs.TimeSeparator = '.';
    fs.DecimalSeparator = ',';
    // The locale's AM/PM texts match without regard to case, even when they contain the time
    // separator '.'. "10.00.00,5" gives 5 ms, not 500, because the digits after the decimal
    // separator are read as a count of milliseconds.
    ExpectParses({
        {"2.30 nachm.", Time(14, 30)},
        {"2.30 NACHM.", Time(14, 30)},
        {"vorm. 12.05", Time(0, 5)},
        {"2.30 PM", Time(14, 30)},  // AM and PM are understood in every locale
        {"10.00.00,5", Time(10, 0, 0, 5)},
    }, fs, "German-like texts");
}

TEST(ParseDateTime, TextsThatDoNotRead) {
    const TFormatSettings fs;
    // Among the rejected texts: hour 0 with AM or PM (the 12-hour clock runs 1..12), 24:00, minute
    // or second 60, an empty part, a leading sign, years 0 and 10000, a text cut short by a NUL
    // byte, and numbers too long for any field.
    ExpectFails({
        "", " ", "x", "now", "13 PM", "0 AM", "0 PM", "24:00", "10:60", "10:00:60", "10:", "10::00",
        "2/30/2004", "13/1/2004", "0/1/2004", "1/1/10000", "1/1/0000", "-1/2/2004", "+1/2/2004",
        "03/05/2004 junk", "14:22 junk", "14:22:10:11", "10 AM PM", "AM 10 PM",
        "03/05/2004 25:00", "3/", "/3/2004", "10:00:00.", "10:00:00.1000", std::string("1/1/2004\0", 9),
        "99999999999999999999:00", "1/1/99999999999999999999",
    }, fs, "m/d/y");
}

TEST(ParseDateTime, StrToDateTimeRaisesWithTheText) {
    const TFormatSettings fs;
    // StrToDateTime throws EConvertError with the text in single quotes, and on success returns
    // the same value TryStrToDateTime gives.
    try {
        StrToDateTime("soon", fs);
        ADD_FAILURE() << "'soon' read as a date";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'soon' is not a valid date and time");
    }
    EXPECT_NEAR(StrToDateTime("3/5/2004 6:00", fs), At(2004, 3, 5, 6), 1e-9);
}

TEST(ParseDateTime, WrittenTextReadsBack) {
    const TFormatSettings settings[] = {
        FormatSettingsFromLocale({"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "."}),
        FormatSettingsFromLocale({"%d.%m.%Y", "%T", "", "", "", ","}),
        FormatSettingsFromLocale({"%Y-%m-%d", "%k:%M:%S", "", "", "", "."}),
        FormatSettingsFromLocale({"%d/%m/%y", "%T", "", "am", "pm", "."}),
    };
    // 18:07:09 falls after noon, so the settings with AMPM must write and read back the PM text.
    const TDateTime value = At(2004, 3, 5, 18, 7, 9);
    for (const TFormatSettings& fs : settings) {
        TDateTime back = 0;
        const std::string text = DateTimeToStr(value, fs);
        ASSERT_TRUE(TryStrToDateTime(text, back, fs)) << "'" << text << "' does not read back";
        EXPECT_NEAR(back, value, 1e-9) << "'" << text << "' read back differently";
    }
}

TEST(ParseDateTime, AnyBytesAreSafe) {
    const TFormatSettings fs;
    // The fixed seed 12345 makes every run try the same 20000 texts. Each text is 0 to 23
    // characters long, and about a quarter of its characters are random bytes.
    std::mt19937 random(12345);
    const std::string alphabet = "0123456789/:. AaMmPp-\r\n\x1a\xff\x80";
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 24, ' ');
        for (char& ch : text) ch = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        TDateTime value = 0;
        TryStrToDateTime(text, value, fs);  // must simply return
    }
    // Long texts are read in one pass: these return at once rather than after minutes.
    TDateTime value = 0;
    // Five million digits with no separator cannot be a date. Trailing blanks after a full date
    // and time are still accepted.
    EXPECT_FALSE(TryStrToDateTime(std::string(5'000'000, '1'), value, fs));
    EXPECT_FALSE(TryStrToDateTime(std::string(5'000'000, ' ') + "x", value, fs));
    EXPECT_TRUE(TryStrToDateTime("3/5/2004 6:00" + std::string(5'000'000, ' '), value, fs));
}

}  // namespace
