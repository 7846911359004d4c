// TDateTime, the locale's date and time formats, and conversions between them and text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Days since 1899-12-30 00:00 local time; the fraction is the time of day.
using TDateTime = double;

// The date and time formats in use. Format letters: d dd (day), m mm (month), yy yyyy (year),
// h hh (hour), n nn (minute), s ss (second), z zzz (millisecond), AMPM (the AM or PM text, which
// also makes h a 12-hour clock); '/' stands for DateSeparator and ':' for TimeSeparator.
// The defaults are what the C locale gives.
struct TFormatSettings {
    std::string ShortDateFormat = "mm/dd/yy";
    std::string LongTimeFormat = "hh:nn:ss";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    // Set by FormatSettingsFromLocale when the locale's own date or time pattern would not read back
    // (month or weekday names, eras, other text, or a time separator equal to the date separator)
    // and numbers in the locale's order are used instead.
    bool NumericFallback = false;
};

// What the C library's locale says about dates and times (nl_langinfo values).
struct TLocaleTimeInfo {
    std::string DateFormat;    // D_FMT, such as "%d/%m/%y"
    std::string TimeFormat;    // T_FMT, such as "%H:%M:%S" or "%r"
    std::string TimeFormatAmPm;// T_FMT_AMPM, such as "%I:%M:%S %p"
    std::string AmText;        // AM_STR
    std::string PmText;        // PM_STR
    std::string DecimalPoint;  // RADIXCHAR
};

// Converts the C library's patterns to format settings: the short date format from D_FMT ("m/d/yy"
// when it names no date; numbers in the pattern's order when its own form would not read back), the
// long time format built from hours (leading zero only when the locale
// asks for it), minutes and seconds, with the AM/PM text before or after for a 12-hour clock.
TFormatSettings FormatSettingsFromLocale(const TLocaleTimeInfo& Info);
// Reads the current C locale (LC_TIME, LC_NUMERIC) with nl_langinfo.
TLocaleTimeInfo CurrentLocaleTimeInfo();

// The settings in use by every conversion below that takes none. Front ends fill them from the
// locale at start (LoadFormatSettingsFromLocale); tests pin them.
TFormatSettings& FormatSettings();
void LoadFormatSettingsFromLocale();

TDateTime EncodeDate(int Year, int Month, int Day);  // throws EConvertError when invalid
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);  // throws EConvertError when invalid
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
void DecodeDate(TDateTime D, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec);
bool IsLeapYear(int Year);

// D as whole seconds since 1899-12-30 00:00: its day times 86400 plus the second of its time of
// day, the time rounded to the millisecond and then cut to the second as its text shows it. Two
// values that show the same date and time give the same number.
int64_t WholeSeconds(TDateTime D);
// A date and a time of day held apart (as a job's bounds are) as one count of whole seconds.
inline int64_t WholeSeconds(TDateTime Date, TDateTime TimeOfDay) { return WholeSeconds(Date) + WholeSeconds(TimeOfDay); }

// The clock, in local time.
TDateTime Now();
TDateTime Date();
// A file's last-write time (seconds since the epoch) as local TDateTime, to the whole second.
TDateTime UnixTimeToDateTime(std::time_t Seconds);

std::string FormatDateTime(const std::string& Format, TDateTime D, const TFormatSettings& FS);
std::string DateToStr(TDateTime D, const TFormatSettings& FS = FormatSettings());
std::string TimeToStr(TDateTime D, const TFormatSettings& FS = FormatSettings());
// Short date, a blank and long time; the time left out when it is exactly midnight to the second.
std::string DateTimeToStr(TDateTime D, const TFormatSettings& FS = FormatSettings());

// Reads a date, a date and a time, or a time alone under FS; throws EConvertError when the text
// does not convert.
TDateTime StrToDateTime(const std::string& S, const TFormatSettings& FS = FormatSettings());
bool TryStrToDateTime(const std::string& S, TDateTime& Result,
                      const TFormatSettings& FS = FormatSettings());
