/*
 * Reads and writes the amounts users type for time spans, sizes, counts and percentages, with
 * error texts that quote the input. ParseTimeSpan walks number-and-unit pairs and looks each unit
 * up in TimeUnits by exact name. It sums the microseconds in a 128-bit total, which must come to
 * whole seconds. ParseSize reads one whole number and a unit found case-insensitively in
 * SizeUnits, and FormatSize picks its unit from that same table, so its text reads back through
 * ParseSize. ParseCount and the percentage branch of ParseSizeOrPercent take digits only, through
 * ReadPlainNumber.
 */
#include "Units.h"

#include <array>
#include <cctype>
#include <charconv>
#include <iterator>

namespace {

struct TUnit {
    std::string_view Name;
    int64_t Micros;  // one unit in microseconds
};

constexpr int64_t Second = 1000000;
constexpr int64_t Day = 86400 * Second;

// The units of systemd.time(7); "m" is minutes and "M" months, so names compare case-sensitively.
constexpr TUnit TimeUnits[] = {
    {"usec", 1}, {"us", 1}, {"\u00b5s", 1},
    {"msec", 1000}, {"ms", 1000},
    {"seconds", Second}, {"second", Second}, {"sec", Second}, {"s", Second},
    {"minutes", 60 * Second}, {"minute", 60 * Second}, {"min", 60 * Second}, {"m", 60 * Second},
    {"hours", 3600 * Second}, {"hour", 3600 * Second}, {"hr", 3600 * Second}, {"h", 3600 * Second},
    {"days", Day}, {"day", Day}, {"d", Day},
    {"weeks", 7 * Day}, {"week", 7 * Day}, {"w", 7 * Day},
    {"months", 2629800 * Second}, {"month", 2629800 * Second}, {"M", 2629800 * Second},
    {"years", 31557600 * Second}, {"year", 31557600 * Second}, {"y", 31557600 * Second},
};

bool IsBlank(char C) { return C == ' ' || C == '\t'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Bytes of 0x80 and above count as letters, so a UTF-8 unit such as "µs" is read whole as one
// name.
bool IsLetter(char C) { return std::isalpha(static_cast<unsigned char>(C)) || static_cast<unsigned char>(C) >= 0x80; }

void SkipBlanks(std::string_view Text, size_t& Pos) {
    while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
}

// Reads digits at Pos into Value; false when there are none or the number does not fit.
bool ReadDigits(std::string_view Text, size_t& Pos, int64_t& Value, int& Count) {
    // With no digits at Pos this returns true with Count 0, so callers check Count.
    Value = 0;
    Count = 0;
    while (Pos < Text.size() && IsDigit(Text[Pos])) {
        // The bound (INT64_MAX - 9) / 10 keeps Value * 10 + 9 within range, so a 19-digit number
        // above it is refused even when its last digit would have fit.
        if (Value > (INT64_MAX - 9) / 10) return false;
        Value = Value * 10 + (Text[Pos++] - '0');
        ++Count;
    }
    return true;
}

const TUnit* FindTimeUnit(std::string_view Name) {
    for (const TUnit& unit : TimeUnits)
        if (unit.Name == Name) return &unit;
    return nullptr;
}

std::string Quoted(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

}  // namespace

bool ParseTimeSpan(std::string_view Text, int64_t& Seconds, std::string& Error) {
    constexpr int64_t Limit = INT64_MAX / 4;  // far beyond any file's age, and safe to add to
    // Each pair adds less than 2^108 and the total is checked after every pair, so the 128-bit sum
    // cannot overflow before the check.
    __int128 total = 0;
    size_t pos = 0;
    SkipBlanks(Text, pos);
    if (pos == Text.size()) {
        Error = "a time span is empty; give a number and a unit, such as 30d or 12h";
        return false;
    }
    while (pos < Text.size()) {
        int64_t whole = 0, fraction = 0;
        int wholeDigits = 0, fractionDigits = 0;
        if (!ReadDigits(Text, pos, whole, wholeDigits)) {
            Error = "the time span " + Quoted(Text) + " is too long";
            return false;
        }
        // A dot without digits after it is accepted: "5." reads as 5, and ".5h" as half an hour.
        if (pos < Text.size() && Text[pos] == '.') {
            ++pos;
            if (!ReadDigits(Text, pos, fraction, fractionDigits) || fractionDigits > 9) {
                Error = "the time span " + Quoted(Text) + " has too many decimals";
                return false;
            }
        }
        // Only a lone "." or a unit without a number before it gets here, such as "h" or "1d h".
        if (wholeDigits + fractionDigits == 0) {
            Error = "the time span " + Quoted(Text) + " does not read: a number must come before each unit";
            return false;
        }
        SkipBlanks(Text, pos);
        // Blanks may separate number and unit ("30 d"), and the letters stop at the next digit, so
        // "1d12h" splits into "1d" and "12h".
        const size_t unitStart = pos;
        while (pos < Text.size() && IsLetter(Text[pos])) ++pos;
        const std::string_view unitName = Text.substr(unitStart, pos - unitStart);
        if (unitName.empty()) {
            Error = "the time span " + Quoted(Text) +
                    " has a number without a unit; write the unit, such as 30d, 12h, 90min or 45s";
            return false;
        }
        const TUnit* unit = FindTimeUnit(unitName);
        if (!unit) {
            Error = "the time span " + Quoted(Text) + " has an unknown unit " + Quoted(unitName) +
                    " (units: s, min, h, d, w, M, y)";
            return false;
        }
        __int128 scale = 1;
        for (int i = 0; i < fractionDigits; ++i) scale *= 10;
        // The fraction is multiplied by its unit before dividing and then truncated to whole
        // microseconds: "1.5h" gives 3600000000 + 5 * 3600000000 / 10 = 5400000000, that is 5400
        // s.
        const __int128 micros = __int128(whole) * unit->Micros + __int128(fraction) * unit->Micros / scale;
        total += micros;
        if (total > __int128(Limit) * Second) {
            Error = "the time span " + Quoted(Text) + " is too long";
            return false;
        }
        SkipBlanks(Text, pos);
    }
    // Sub-second units pass only when the sum is whole: "1000ms" gives 1 s, while "1500ms" and
    // "0.5s" are refused.
    if (total % Second != 0) {
        Error = "the time span " + Quoted(Text) + " is not a whole number of seconds";
        return false;
    }
    Seconds = static_cast<int64_t>(total / Second);
    return true;
}

std::string FormatTimeSpan(int64_t Seconds) {
    if (Seconds <= 0) return "0s";
    // Greedy from weeks down to seconds, skipping zero parts: 90061 gives "1d 1h 1min 1s". Months
    // and years are never written, since their lengths are not whole days.
    static constexpr std::array<std::pair<int64_t, std::string_view>, 5> parts{{
        {7 * 86400, "w"}, {86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}}};
    std::string text;
    for (const auto& [length, unit] : parts) {
        if (Seconds < length) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(Seconds / length);
        text += unit;
        Seconds %= length;
    }
    return text;
}

namespace {

struct TSizeUnit {
    std::string_view Name;  // lower case, without the optional trailing "b"
    int64_t Bytes;
};

constexpr int64_t Ki = 1024;
// The "" entry is the bare byte, which FindSizeUnit reaches only through "b".
constexpr std::array<TSizeUnit, 9> SizeUnits{{
    {"ti", Ki * Ki * Ki * Ki}, {"t", 1000000000000}, {"gi", Ki * Ki * Ki}, {"g", 1000000000},
    {"mi", Ki * Ki}, {"m", 1000000}, {"ki", Ki}, {"k", 1000}, {"", 1},
}};

std::string Lower(std::string_view Text) {
    std::string lower(Text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

const TSizeUnit* FindSizeUnit(std::string_view Name) {
    std::string lower = Lower(Name);
    if (lower.empty()) return nullptr;
    // "b" alone means bytes; any other name loses one trailing "b", so "KB" gives "k" and "MiB"
    // gives "mi", while "bb" becomes "b" and matches nothing.
    if (lower == "b") return &SizeUnits.back();
    if (lower.back() == 'b') lower.pop_back();
    for (const TSizeUnit& unit : SizeUnits)
        if (!unit.Name.empty() && unit.Name == lower) return &unit;
    return nullptr;
}

}  // namespace

bool ParseSize(std::string_view Text, int64_t& Bytes, std::string& Error) {
    size_t pos = 0;
    SkipBlanks(Text, pos);
    int64_t number = 0;
    int digits = 0;
    if (!ReadDigits(Text, pos, number, digits)) {
        Error = "the size " + Quoted(Text) + " is too large";
        return false;
    }
    if (digits == 0) {
        Error = "the size " + Quoted(Text) + " does not read; give a whole number and a unit, such as 10k or 1mi";
        return false;
    }
    // The unit runs from the last digit to the trailing blanks, so a blank or a dot after the
    // number makes it unknown: "10 k" and "1.5k" are refused.
    size_t end = Text.size();
    while (end > pos && IsBlank(Text[end - 1])) --end;
    const std::string_view unitName = Text.substr(pos, end - pos);
    if (unitName.empty()) {
        Error = "the size " + Quoted(Text) +
                " has a number without a unit; write the unit: b, k, m, g, t, ki, mi, gi or ti";
        return false;
    }
    const TSizeUnit* unit = FindSizeUnit(unitName);
    if (!unit) {
        Error = "the size " + Quoted(Text) + " has an unknown unit " + Quoted(unitName) +
                " (units: b, k, m, g, t, ki, mi, gi, ti)";
        return false;
    }
    // Checked before multiplying: with t (10^12) the largest accepted number is 9223372.
    if (number > INT64_MAX / unit->Bytes) {
        Error = "the size " + Quoted(Text) + " is too large";
        return false;
    }
    Bytes = number * unit->Bytes;
    return true;
}

std::string FormatSize(int64_t Bytes) {
    // A unit wins when it divides Bytes exactly and is larger than the best so far, so the largest
    // such unit is used whatever the table's order: 2000000000 gives "2g", 1048576 gives "1mi",
    // 1500 stays "1500b". Zero and negative sizes skip every unit and end in "b".
    int64_t best = 1;
    std::string_view name = "b";
    for (const TSizeUnit& unit : SizeUnits)
        if (Bytes > 0 && unit.Bytes > best && Bytes % unit.Bytes == 0) {
            best = unit.Bytes;
            name = unit.Name;
        }
    return std::to_string(Bytes / best) + std::string(name);
}

std::string FormatDiskSpace(int64_t Bytes) {
    if (Bytes < 1024) return std::to_string(Bytes) + " B";
    static constexpr const char* Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    // For example, 1536 bytes becomes 1.5 and shows as "1.5 KiB".
    double value = static_cast<double>(Bytes) / 1024;
    size_t unit = 0;
    // Rounded to one decimal, a value that would show as 1024.0 shows in the next unit.
    while (value >= 1023.95 && unit + 1 < std::size(Units)) {
        value /= 1024;
        ++unit;
    }
    // Not printf: the decimal point stays a point whatever the locale.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + " " + Units[unit];
}

namespace {

// Text of 1 to MaxDigits decimal digits and nothing else, as a number.
bool ReadPlainNumber(std::string_view Text, size_t MaxDigits, int64_t& Number) {
    // With MaxDigits 9 or 3, as passed here, Number cannot overflow; signs and blanks are refused
    // as non-digits.
    if (Text.empty() || Text.size() > MaxDigits) return false;
    Number = 0;
    for (char c : Text) {
        if (c < '0' || c > '9') return false;
        Number = Number * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool ParseCount(std::string_view Text, int64_t& Count, std::string& Error) {
    int64_t number = 0;
    // Leading zeros count as digits: "0007" reads as 7, and "0" is refused by the lower bound.
    if (!ReadPlainNumber(Text, 9, number) || number < 1) {
        Error = "the count " + Quoted(Text) + " is not a whole number from 1 to 999999999";
        return false;
    }
    Count = number;
    return true;
}

bool ParseSizeOrPercent(std::string_view Text, int64_t& Bytes, int64_t& Percent, std::string& Error) {
    // Text without a final "%", empty text included, goes to ParseSize. Reading into a local
    // leaves Bytes unchanged when ParseSize fails.
    if (Text.empty() || Text.back() != '%') {
        int64_t bytes = 0;
        if (!ParseSize(Text, bytes, Error)) return false;
        Bytes = bytes;
        Percent = -1;
        return true;
    }
    int64_t number = 0;
    // Up to three digits come before "%", so "101%" to "999%" are read and then refused; "%" alone
    // and "10 %" fail as non-digits.
    if (!ReadPlainNumber(Text.substr(0, Text.size() - 1), 3, number) || number > 100) {
        Error = "the percentage " + Quoted(Text) + " is not a whole number from 0% to 100%";
        return false;
    }
    Percent = number;
    Bytes = -1;
    return true;
}
