// Reading a date, a date and a time, or a time alone under the format settings.
//
// The text is scanned from left to right at most twice (once as a date with an optional time,
// once as a time alone), never backing up inside a scan, so the cost is linear in its length
// whatever bytes it holds.
#include "DateTime.h"

#include "Exceptions.h"

#include <string_view>

namespace {

// Numbers are saturated at this value: larger ones are invalid for every field anyway.
constexpr int NumberCap = 1000000;

enum class TDateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

// The order of a date's numbers follows the first of the letters d, m and y in the format
// (quoted text skipped); month, day, year when there is none.
TDateOrder DateOrderOf(const std::string& Format) {
    char quote = 0;
    for (const char ch : Format) {
        if (quote != 0) {
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            quote = ch;
            continue;
        }
        switch (ch | 0x20) {
            case 'd': return TDateOrder::DayMonthYear;
            case 'y': return TDateOrder::YearMonthDay;
            case 'm': return TDateOrder::MonthDayYear;
            default: break;
        }
    }
    return TDateOrder::MonthDayYear;
}

int CurrentYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

// A year of one or two digits lies in the hundred years that begin 50 years before this year.
int ExpandShortYear(int Year) {
    const int first = CurrentYear() - 50;
    int result = first - first % 100 + Year;
    if (result < first) result += 100;
    return result;
}

char LowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
    return true;
}

class TScanner {
public:
    TScanner(const std::string& Text, const TFormatSettings& FS) : FText(Text), FS(FS) {}

    bool AtEnd() const { return FPos >= FText.size(); }

    void SkipBlanks() {
        while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    }

    // Blanks, then an unsigned decimal number; Digits is how many digits it had.
    bool Number(int& Value, int& Digits) {
        SkipBlanks();
        const size_t start = FPos;
        int value = 0;
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
            value = value * 10 + (FText[FPos] - '0');
            if (value > NumberCap) value = NumberCap;
            ++FPos;
        }
        if (FPos == start) return false;
        Value = value;
        Digits = static_cast<int>(FPos - start);
        return true;
    }

    // Blanks, then Ch; nothing is used up when Ch does not follow.
    bool Char(char Ch) {
        const size_t saved = FPos;
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == Ch) {
            ++FPos;
            return true;
        }
        FPos = saved;
        return false;
    }

    // Blanks, then the AM or PM text (the settings' own or "AM"/"PM", in any letter case).
    bool AmPm(bool& Pm) {
        const size_t saved = FPos;
        SkipBlanks();
        const std::string_view candidates[] = {FS.TimeAMString, FS.TimePMString, "AM", "PM"};
        for (size_t i = 0; i < 4; ++i) {
            const std::string_view text = candidates[i];
            if (text.empty() || FText.size() - FPos < text.size()) continue;
            if (EqualsIgnoringAsciiCase(std::string_view(FText).substr(FPos, text.size()), text)) {
                FPos += text.size();
                Pm = i % 2 == 1;
                return true;
            }
        }
        FPos = saved;
        return false;
    }

    const TFormatSettings& Settings() const { return FS; }

private:
    const std::string& FText;
    const TFormatSettings& FS;
    size_t FPos = 0;
};

// Two or three numbers separated by the date separator, then at most one more separator.
bool ScanDate(TScanner& Scan, TDateTime& Result) {
    const char separator = Scan.Settings().DateSeparator;
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    if (!Scan.Number(n[0], digits[0]) || !Scan.Char(separator) || !Scan.Number(n[1], digits[1]))
        return false;
    int count = 2;
    if (Scan.Char(separator) && Scan.Number(n[2], digits[2])) {
        count = 3;
        Scan.Char(separator);
    }

    int year = 0, month = 0, day = 0, yearDigits = 0;
    const TDateOrder order = DateOrderOf(Scan.Settings().ShortDateFormat);
    if (count == 2) {
        year = CurrentYear();
        yearDigits = 4;
        if (order == TDateOrder::DayMonthYear) {
            day = n[0];
            month = n[1];
        } else {
            month = n[0];
            day = n[1];
        }
    } else {
        switch (order) {
            case TDateOrder::MonthDayYear: month = n[0]; day = n[1]; year = n[2]; yearDigits = digits[2]; break;
            case TDateOrder::DayMonthYear: day = n[0]; month = n[1]; year = n[2]; yearDigits = digits[2]; break;
            case TDateOrder::YearMonthDay: year = n[0]; month = n[1]; day = n[2]; yearDigits = digits[0]; break;
        }
    }
    if (yearDigits <= 2) year = ExpandShortYear(year);
    return TryEncodeDate(year, month, day, Result);
}

// An hour with optional minutes, seconds and milliseconds, the AM or PM text before or after it,
// and trailing blanks.
bool ScanTime(TScanner& Scan, TDateTime& Result) {
    const TFormatSettings& fs = Scan.Settings();
    bool pm = false;
    bool hasAmPm = Scan.AmPm(pm);
    int hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
    if (!Scan.Number(hour, digits)) return false;
    if (Scan.Char(fs.TimeSeparator)) {
        if (!Scan.Number(min, digits)) return false;
        if (Scan.Char(fs.TimeSeparator)) {
            if (!Scan.Number(sec, digits)) return false;
            if (Scan.Char(fs.DecimalSeparator) && !Scan.Number(msec, digits)) return false;
        }
    }
    if (!hasAmPm) hasAmPm = Scan.AmPm(pm);
    Scan.SkipBlanks();
    if (hasAmPm) {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(hour, min, sec, msec, Result);
}

TDateTime CombineDateAndTime(TDateTime DatePart, TDateTime TimePart) {
    return DatePart < 0 ? DatePart - TimePart : DatePart + TimePart;
}

}  // namespace

bool TryStrToDateTime(const std::string& S, TDateTime& Result, const TFormatSettings& FS) {
    TScanner dateScan(S, FS);
    TDateTime date = 0;
    if (ScanDate(dateScan, date)) {
        dateScan.SkipBlanks();
        TDateTime time = 0;
        if (dateScan.AtEnd()) {
            Result = date;
            return true;
        }
        if (ScanTime(dateScan, time) && dateScan.AtEnd()) {
            Result = CombineDateAndTime(date, time);
            return true;
        }
    }
    TScanner timeScan(S, FS);
    TDateTime time = 0;
    if (ScanTime(timeScan, time) && timeScan.AtEnd()) {
        Result = time;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const std::string& S, const TFormatSettings& FS) {
    TDateTime result = 0;
    if (!TryStrToDateTime(S, result, FS)) throw EConvertError("'" + S + "' is not a valid date and time");
    return result;
}
