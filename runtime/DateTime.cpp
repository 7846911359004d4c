// TDateTime arithmetic, the locale's formats and the conversion of dates and times to text.
#include "DateTime.h"

#include "DateFormat.h"
#include "Exceptions.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <sys/time.h>

namespace {

constexpr int64_t MSecsPerDay = 86400000;
// Days from 1970-01-01 back to 1899-12-30, the TDateTime epoch.
constexpr int64_t EpochOffsetDays = 25569;
// Larger values are clamped before rounding, so that no conversion overflows (about 2.7 million
// years either way).
constexpr double MaxDays = 1e9;

// Days since 1970-01-01 of a proleptic Gregorian date, for any year.
int64_t DaysFromCivil(int64_t Year, int Month, int Day) {
    Year -= Month <= 2;
    const int64_t era = (Year >= 0 ? Year : Year - 399) / 400;
    const int64_t yoe = Year - era * 400;
    const int64_t doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t Days, int64_t& Year, int& Month, int& Day) {
    Days += 719468;
    const int64_t era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const int64_t doe = Days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    Year = yoe + era * 400 + (Month <= 2);
}

int DaysInMonth(int Year, int Month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

// A date's day number and a time of day as one TDateTime: before the epoch the time of day is
// subtracted, so that the whole part stays the date.
TDateTime CombineDayAndTime(int64_t Days, double TimeFraction) {
    const double days = static_cast<double>(Days);
    return Days < 0 ? days - TimeFraction : days + TimeFraction;
}

// The day number and the milliseconds since midnight of D, rounded to the millisecond (a time
// that rounds up to midnight moves to the next day).
void SplitDateTime(TDateTime D, int64_t& Days, int64_t& MSecs) {
    if (!std::isfinite(D)) D = 0;
    if (D > MaxDays) D = MaxDays;
    if (D < -MaxDays) D = -MaxDays;
    const int64_t total = std::llround(D * static_cast<double>(MSecsPerDay));
    Days = total / MSecsPerDay;
    MSecs = total % MSecsPerDay;
    if (MSecs < 0) MSecs = -MSecs;
}

struct TDateTimeParts {
    int64_t Year;
    int Month, Day, Hour, Min, Sec, MSec;
};

TDateTimeParts Decode(TDateTime D) {
    int64_t days = 0, msecs = 0;
    SplitDateTime(D, days, msecs);
    TDateTimeParts p{};
    CivilFromDays(days - EpochOffsetDays, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(msecs / 3600000);
    p.Min = static_cast<int>(msecs / 60000 % 60);
    p.Sec = static_cast<int>(msecs / 1000 % 60);
    p.MSec = static_cast<int>(msecs % 1000);
    return p;
}

std::string Padded(int64_t Value, int Width) {
    std::string digits = std::to_string(Value < 0 ? -Value : Value);
    if (static_cast<int>(digits.size()) < Width) digits.insert(0, Width - digits.size(), '0');
    return Value < 0 ? "-" + digits : digits;
}

}  // namespace

// ---- Locale patterns ------------------------------------------------------------------------

namespace {

// One conversion of a strftime pattern: its letter and whether it asked for no padding.
struct TConversion {
    char Letter = 0;
    bool NoPad = false;
};

// Reads the conversion that starts at Pattern[Pos] == '%' and moves Pos past it. Flags, a width
// and the E/O modifiers are understood and skipped; only '-' (no padding) is kept.
TConversion ReadConversion(const std::string& Pattern, size_t& Pos) {
    TConversion c;
    ++Pos;
    while (Pos < Pattern.size()) {
        const char f = Pattern[Pos];
        if (f == '-' || f == '_') c.NoPad = true;
        else if (f != '0' && f != '^' && f != '#' && f != 'E' && f != 'O' && !(f >= '1' && f <= '9'))
            break;
        ++Pos;
    }
    if (Pos < Pattern.size()) c.Letter = Pattern[Pos++];
    return c;
}

// Replaces the composite conversions (%D, %F, %T, %R, %r) by what they stand for, once.
std::string ExpandComposites(const std::string& Pattern, const std::string& AmPmPattern) {
    std::string out;
    for (size_t pos = 0; pos < Pattern.size();) {
        if (Pattern[pos] != '%') {
            out += Pattern[pos++];
            continue;
        }
        const size_t start = pos;
        const TConversion c = ReadConversion(Pattern, pos);
        switch (c.Letter) {
            case 'D': out += "%m/%d/%y"; break;
            case 'F': out += "%Y-%m-%d"; break;
            case 'T': out += "%H:%M:%S"; break;
            case 'R': out += "%H:%M"; break;
            case 'r': out += AmPmPattern.empty() ? "%I:%M:%S %p" : AmPmPattern; break;
            default: out.append(Pattern, start, pos - start); break;
        }
    }
    return out;
}

// True for a character that can separate the fields of a date or a time ('/', '.', '-', ':').
bool IsSeparatorChar(char Ch) {
    const auto c = static_cast<unsigned char>(Ch);
    return c > ' ' && c < 0x7f && !std::isalnum(c) && c != '"' && c != '\'';
}

// Appends literal text to a format, quoted so that none of it reads as a format letter.
void AppendQuoted(std::string& Format, const std::string& Text) {
    if (!Text.empty()) Format += "\"" + Text + "\"";
}

// The short date format of a D_FMT pattern, and its separator: the first punctuation character
// after a date field. Empty when the pattern names no day, month or year.
std::string ShortDateFromPattern(const std::string& Pattern, char& Separator) {
    std::string format;
    std::string literal;
    bool anyField = false;
    bool haveSeparator = false;
    for (size_t pos = 0; pos < Pattern.size();) {
        if (Pattern[pos] != '%') {
            const char ch = Pattern[pos++];
            if (!haveSeparator && anyField && IsSeparatorChar(ch)) {
                Separator = ch;
                haveSeparator = true;
            }
            if ((haveSeparator && ch == Separator) || ch == ' ') {
                AppendQuoted(format, literal);
                literal.clear();
                format += ch == ' ' ? ' ' : '/';
            } else {
                literal += ch;
            }
            continue;
        }
        AppendQuoted(format, literal);
        literal.clear();
        const TConversion c = ReadConversion(Pattern, pos);
        switch (c.Letter) {
            case 'd': format += c.NoPad ? "d" : "dd"; anyField = true; break;
            case 'e': format += "d"; anyField = true; break;
            case 'm': format += c.NoPad ? "m" : "mm"; anyField = true; break;
            case 'y': format += "yy"; anyField = true; break;
            case 'Y': case 'C': case 'G': format += "yyyy"; anyField = true; break;
            case '%': format += "\"%\""; break;
            default: break;  // weekday names and the like have no place in the short date
        }
    }
    AppendQuoted(format, literal);
    return anyField ? format : std::string();
}

// True when text written in Format reads back by the date reading rules: the day, the month and the
// year once each, in the order the rules take from the format's first date letter (day first: day,
// month, year; year first: year, month, day; else month, day, year), separated by the date separator,
// with blanks anywhere and at most one separator after the last. Month or weekday names, eras and
// any other literal text do not read back.
bool ReadsBackAsDate(const std::string& Format) {
    std::string order;  // the fields in the format's order, as 'd', 'm' and 'y'
    int separators = 0;
    bool readable = true;
    ForEachFormatPiece(Format, [&](const TFormatPiece& piece) {
        switch (piece.Part) {
            case TFormatPart::Day: order += 'd'; break;
            case TFormatPart::Month: order += 'm'; break;
            case TFormatPart::Year: order += 'y'; break;
            case TFormatPart::DateSeparator:
                // One between each two fields, and at most one after the last.
                if (order.empty() || separators >= static_cast<int>(order.size())) readable = false;
                ++separators;
                break;
            case TFormatPart::Literal:
                if (piece.Text.find_first_not_of(' ') != std::string_view::npos) readable = false;
                break;
            default: readable = false; break;
        }
        if (separators < static_cast<int>(order.size()) - 1) readable = false;
    });
    return readable && (order == "dmy" || order == "ymd" || order == "mdy");
}

// The numeric short date for a pattern whose own form does not read back: day, month and year as
// numbers, in the reading rules' order for the pattern's first date field, with the widths the
// pattern asks for (a month name becomes two digits, a missing year four), separated by the first
// '/', '.' or '-' of the pattern ('/' when it has none).
std::string NumericShortDate(const std::string& Pattern, char& Separator) {
    std::string day = "dd", month = "mm", year = "yyyy";
    char first = 0;
    Separator = 0;
    for (size_t pos = 0; pos < Pattern.size();) {
        if (Pattern[pos] != '%') {
            const char ch = Pattern[pos++];
            if (Separator == 0 && first != 0 && (ch == '/' || ch == '.' || ch == '-')) Separator = ch;
            continue;
        }
        const TConversion c = ReadConversion(Pattern, pos);
        char field = 0;
        switch (c.Letter) {
            case 'd': field = 'd'; day = c.NoPad ? "d" : "dd"; break;
            case 'e': field = 'd'; day = "d"; break;
            case 'm': field = 'm'; month = c.NoPad ? "m" : "mm"; break;
            case 'b': case 'B': case 'h': field = 'm'; break;
            case 'y': field = 'y'; year = "yy"; break;
            case 'Y': case 'C': case 'G': field = 'y'; break;
            default: break;
        }
        if (first == 0) first = field;
    }
    if (Separator == 0) Separator = '/';
    switch (first) {
        case 'd': return day + "/" + month + "/" + year;
        case 'y': return year + "/" + month + "/" + day;
        default: return month + "/" + day + "/" + year;
    }
}

struct TTimePattern {
    bool Found = false;       // an hour conversion was seen
    bool TwelveHour = false;
    bool LeadingZero = true;
    bool AmPmBefore = false;
    bool HasAmPm = false;
    char Separator = ':';
};

TTimePattern ReadTimePattern(const std::string& Pattern) {
    TTimePattern t;
    bool haveSeparator = false;
    for (size_t pos = 0; pos < Pattern.size();) {
        if (Pattern[pos] != '%') {
            const char ch = Pattern[pos++];
            if (t.Found && !haveSeparator && ch != ' ') {
                if (IsSeparatorChar(ch)) t.Separator = ch;
                haveSeparator = true;
            }
            continue;
        }
        const TConversion c = ReadConversion(Pattern, pos);
        if (t.Found) {
            if (c.Letter == 'p' || c.Letter == 'P') t.HasAmPm = true;
            continue;
        }
        switch (c.Letter) {
            case 'H': t.Found = true; t.LeadingZero = !c.NoPad; break;
            case 'k': t.Found = true; t.LeadingZero = false; break;
            case 'I': t.Found = true; t.TwelveHour = true; t.LeadingZero = !c.NoPad; break;
            case 'l': t.Found = true; t.TwelveHour = true; t.LeadingZero = false; break;
            case 'p': case 'P': t.HasAmPm = true; t.AmPmBefore = true; break;
            default: break;
        }
    }
    if (t.HasAmPm && t.Found) t.TwelveHour = true;
    if (!t.HasAmPm) t.AmPmBefore = false;
    return t;
}

std::string LongTimeFromPattern(const TTimePattern& T) {
    std::string format = T.LeadingZero ? "hh:nn:ss" : "h:nn:ss";
    if (!T.TwelveHour) return format;
    return T.AmPmBefore ? "AMPM " + format : format + " AMPM";
}

}  // namespace

TFormatSettings FormatSettingsFromLocale(const TLocaleTimeInfo& Info) {
    TFormatSettings fs;
    char dateSeparator = '/';
    const std::string datePattern = ExpandComposites(Info.DateFormat, "");
    const std::string date = ShortDateFromPattern(datePattern, dateSeparator);
    if (date.empty()) {
        fs.ShortDateFormat = "m/d/yy";
    } else if (ReadsBackAsDate(date)) {
        fs.ShortDateFormat = date;
        fs.DateSeparator = dateSeparator;
    } else {
        fs.ShortDateFormat = NumericShortDate(datePattern, fs.DateSeparator);
        fs.NumericFallback = true;
    }

    const TTimePattern time = ReadTimePattern(ExpandComposites(Info.TimeFormat, Info.TimeFormatAmPm));
    if (time.Found) {
        fs.LongTimeFormat = LongTimeFromPattern(time);
        fs.TimeSeparator = time.Separator;
    }
    // A time written with the date separator would read back as a date.
    if (fs.TimeSeparator == fs.DateSeparator) {
        fs.TimeSeparator = ':';
        fs.NumericFallback = true;
    }
    if (!Info.AmText.empty()) fs.TimeAMString = Info.AmText;
    if (!Info.PmText.empty()) fs.TimePMString = Info.PmText;
    if (!Info.DecimalPoint.empty()) fs.DecimalSeparator = Info.DecimalPoint[0];
    return fs;
}

TLocaleTimeInfo CurrentLocaleTimeInfo() {
    auto text = [](nl_item Item) {
        const char* s = nl_langinfo(Item);
        return std::string(s != nullptr ? s : "");
    };
    TLocaleTimeInfo info;
    info.DateFormat = text(D_FMT);
    info.TimeFormat = text(T_FMT);
    info.TimeFormatAmPm = text(T_FMT_AMPM);
    info.AmText = text(AM_STR);
    info.PmText = text(PM_STR);
    info.DecimalPoint = text(RADIXCHAR);
    return info;
}

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

void LoadFormatSettingsFromLocale() { FormatSettings() = FormatSettingsFromLocale(CurrentLocaleTimeInfo()); }

// ---- Encoding and decoding ------------------------------------------------------------------

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
    if (Day < 1 || Day > DaysInMonth(Year, Month)) return false;
    Result = static_cast<double>(DaysFromCivil(Year, Month, Day) + EpochOffsetDays);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    const int64_t msecs = ((Hour * 60LL + Min) * 60 + Sec) * 1000 + MSec;
    Result = static_cast<double>(msecs) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime result = 0;
    if (!TryEncodeDate(Year, Month, Day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime result = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
    const TDateTimeParts p = Decode(D);
    Year = static_cast<int>(p.Year);
    Month = p.Month;
    Day = p.Day;
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
    const TDateTimeParts p = Decode(D);
    Hour = p.Hour;
    Min = p.Min;
    Sec = p.Sec;
    MSec = p.MSec;
}

int64_t WholeSeconds(TDateTime D) {
    int64_t days = 0, msecs = 0;
    SplitDateTime(D, days, msecs);
    return days * 86400 + msecs / 1000;
}

// ---- The clock ------------------------------------------------------------------------------

namespace {

TDateTime LocalDateTime(std::time_t Seconds, int MSec) {
    std::tm local{};
    if (localtime_r(&Seconds, &local) == nullptr) {
        // Beyond what the C library can convert: count in UTC instead of failing.
        const int64_t days = static_cast<int64_t>(Seconds / 86400) - (Seconds % 86400 < 0 ? 1 : 0);
        const int64_t secOfDay = static_cast<int64_t>(Seconds) - days * 86400;
        return CombineDayAndTime(days + EpochOffsetDays,
                                 static_cast<double>(secOfDay * 1000 + MSec) / MSecsPerDay);
    }
    const int64_t days = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday);
    const int64_t msecs = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + MSec;
    return CombineDayAndTime(days + EpochOffsetDays, static_cast<double>(msecs) / MSecsPerDay);
}

}  // namespace

TDateTime Now() {
    struct timeval tv{};
    gettimeofday(&tv, nullptr);
    return LocalDateTime(tv.tv_sec, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime UnixTimeToDateTime(std::time_t Seconds) { return LocalDateTime(Seconds, 0); }

// ---- Text -----------------------------------------------------------------------------------

std::string FormatDateTime(const std::string& Format, TDateTime D, const TFormatSettings& FS) {
    const TDateTimeParts p = Decode(D);
    int hour = p.Hour;
    if (FormatUsesAmPm(Format)) {
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    std::string out;
    ForEachFormatPiece(Format, [&](const TFormatPiece& piece) {
        switch (piece.Part) {
            case TFormatPart::Literal: out += piece.Text; break;
            case TFormatPart::DateSeparator: out += FS.DateSeparator; break;
            case TFormatPart::TimeSeparator: out += FS.TimeSeparator; break;
            case TFormatPart::AmPm: out += p.Hour < 12 ? FS.TimeAMString : FS.TimePMString; break;
            case TFormatPart::Year: out += piece.Width == 2 ? Padded(((p.Year % 100) + 100) % 100, 2) : Padded(p.Year, 4); break;
            case TFormatPart::Month: out += Padded(p.Month, piece.Width); break;
            case TFormatPart::Day: out += Padded(p.Day, piece.Width); break;
            case TFormatPart::Hour: out += Padded(hour, piece.Width); break;
            case TFormatPart::Minute: out += Padded(p.Min, piece.Width); break;
            case TFormatPart::Second: out += Padded(p.Sec, piece.Width); break;
            case TFormatPart::Millisecond: out += Padded(p.MSec, piece.Width); break;
        }
    });
    return out;
}

std::string DateToStr(TDateTime D, const TFormatSettings& FS) { return FormatDateTime(FS.ShortDateFormat, D, FS); }

std::string TimeToStr(TDateTime D, const TFormatSettings& FS) { return FormatDateTime(FS.LongTimeFormat, D, FS); }

std::string DateTimeToStr(TDateTime D, const TFormatSettings& FS) {
    const TDateTimeParts p = Decode(D);
    std::string text = DateToStr(D, FS);
    if (p.Hour != 0 || p.Min != 0 || p.Sec != 0) text += " " + TimeToStr(D, FS);
    return text;
}
