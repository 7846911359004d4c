// Reads a date or time format (TFormatSettings' letters) into its pieces, so that the text
// conversion and other renderings of the same format (the window's pickers) read it alike.
#pragma once

#include <cstddef>
#include <string_view>

enum class TFormatPart { Literal, DateSeparator, TimeSeparator, AmPm, Year, Month, Day, Hour, Minute, Second, Millisecond };

// Width: 2 or 4 for a year (one or two letters, or more); 1 or 2 for day, month, hour, minute and
// second; 1 or 3 for milliseconds. Text: a literal's text (quoted text without its quotes, or one
// whole UTF-8 character).
struct TFormatPiece {
    TFormatPart Part;
    int Width;
    std::string_view Text;

    constexpr TFormatPiece(TFormatPart P, int W = 0, std::string_view T = {}) noexcept : Part(P), Width(W), Text(T) {}
};

namespace detail {

inline size_t RunLength(std::string_view Format, size_t Pos, char Letter, size_t Max) {
    size_t n = 0;
    while (Pos + n < Format.size() && n < Max && (Format[Pos + n] | 0x20) == Letter) ++n;
    return n;
}

inline bool StartsWithAmPm(std::string_view Format, size_t Pos) {
    constexpr std::string_view word = "ampm";
    if (Pos + word.size() > Format.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((Format[Pos + i] | 0x20) != word[i]) return false;
    return true;
}

// One piece starting at Pos; moves Pos past it.
inline TFormatPiece ReadPiece(std::string_view Format, size_t& Pos) {
    const char ch = Format[Pos];
    const char lower = static_cast<char>(ch | 0x20);
    if (ch == '"' || ch == '\'') {
        const size_t end = Format.find(ch, Pos + 1);
        const size_t stop = end == std::string_view::npos ? Format.size() : end;
        const TFormatPiece piece{TFormatPart::Literal, 0, Format.substr(Pos + 1, stop - Pos - 1)};
        Pos = end == std::string_view::npos ? stop : end + 1;
        return piece;
    }
    if (ch == '/') return ++Pos, TFormatPiece{TFormatPart::DateSeparator};
    if (ch == ':') return ++Pos, TFormatPiece{TFormatPart::TimeSeparator};
    if (StartsWithAmPm(Format, Pos)) return Pos += 4, TFormatPiece{TFormatPart::AmPm};
    if (lower == 'y') {
        const size_t n = RunLength(Format, Pos, 'y', std::string_view::npos);
        Pos += n;
        return {TFormatPart::Year, n <= 2 ? 2 : 4};
    }
    if (lower == 'd' || lower == 'm' || lower == 'h' || lower == 'n' || lower == 's') {
        const size_t n = RunLength(Format, Pos, lower, 2);
        Pos += n;
        const TFormatPart part = lower == 'd' ? TFormatPart::Day : lower == 'm' ? TFormatPart::Month
                               : lower == 'h' ? TFormatPart::Hour : lower == 'n' ? TFormatPart::Minute
                               : TFormatPart::Second;
        return {part, static_cast<int>(n)};
    }
    if (lower == 'z') {
        const int n = RunLength(Format, Pos, 'z', 3) == 3 ? 3 : 1;
        Pos += static_cast<size_t>(n);
        return {TFormatPart::Millisecond, n};
    }
    size_t length = 1;
    while (Pos + length < Format.size() && (static_cast<unsigned char>(Format[Pos + length]) & 0xC0) == 0x80) ++length;
    const TFormatPiece piece{TFormatPart::Literal, 0, Format.substr(Pos, length)};
    Pos += length;
    return piece;
}

}  // namespace detail

// Calls Visit(const TFormatPiece&) for every piece of Format in order; allocates nothing.
template <typename TVisit>
void ForEachFormatPiece(std::string_view Format, TVisit&& Visit) {
    for (size_t pos = 0; pos < Format.size();) Visit(detail::ReadPiece(Format, pos));
}

// True when the format shows the AM/PM text, which makes its hours a 12-hour clock.
inline bool FormatUsesAmPm(std::string_view Format) {
    for (size_t i = 0; i < Format.size(); ++i)
        if (detail::StartsWithAmPm(Format, i)) return true;
    return false;
}
