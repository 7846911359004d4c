#include "Wildcard.h"

#include "CaseFold.h"

namespace {

// True when Segment matches Name at Pos exactly, '?' matching any one character.
template <typename Char>
bool SegmentAt(std::basic_string_view<Char> Segment, std::basic_string_view<Char> Name, size_t Pos) {
    for (size_t i = 0; i < Segment.size(); ++i)
        if (Segment[i] != '?' && Segment[i] != Name[Pos + i]) return false;
    return true;
}

std::string FoldAsciiText(std::string_view S) {
    std::string out(S);
    for (char& c : out) c = casefold::FoldAscii(c);
    return out;
}

}  // namespace

TWildcard::TWildcard(std::string_view Mask) {
    FMatchesNothing = Mask.find('/') != std::string_view::npos;
    FMatchesEverything = Mask == "*.*" || Mask == "*";
    FAscii = casefold::IsAscii(Mask);
    if (FAscii) FAsciiMask = FoldAsciiText(Mask);
    FStarThenLiteral = FAscii && Mask.size() > 1 && Mask[0] == '*' &&
                       Mask.find_first_of("*?", 1) == std::string_view::npos;
    FWideMask = casefold::FoldUtf8(Mask);
}

// Splits the mask at its stars: the first segment is anchored at the start, the last at the end,
// and each one between is taken at its leftmost place after the previous one. Leftmost placement
// is always safe for '*' and '?' masks, so no backtracking is needed.
template <typename Char>
bool TWildcard::MatchFolded(std::basic_string_view<Char> Mask, std::basic_string_view<Char> Name) {
    const size_t firstStar = Mask.find('*');
    if (firstStar == Mask.npos) return Mask.size() == Name.size() && SegmentAt(Mask, Name, 0);

    const auto head = Mask.substr(0, firstStar);
    const size_t lastStar = Mask.rfind('*');
    const auto tail = Mask.substr(lastStar + 1);
    if (head.size() + tail.size() > Name.size()) return false;
    if (!SegmentAt(head, Name, 0) || !SegmentAt(tail, Name, Name.size() - tail.size())) return false;

    size_t pos = head.size();
    const size_t end = Name.size() - tail.size();
    size_t segmentStart = firstStar + 1;
    while (segmentStart <= lastStar) {
        const size_t nextStar = Mask.find('*', segmentStart);
        const auto segment = Mask.substr(segmentStart, nextStar - segmentStart);
        segmentStart = nextStar + 1;
        if (segment.empty()) continue;
        bool found = false;
        for (; pos + segment.size() <= end; ++pos) {
            if (SegmentAt(segment, Name, pos)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        pos += segment.size();
    }
    return true;
}

// The common mask "*.ext": only the name's last bytes count. When they are ASCII they are the
// name's last characters, so comparing them folded decides; otherwise Decided stays false.
bool TWildcard::MatchesTail(std::string_view Name, bool& Decided) const {
    const size_t length = FAsciiMask.size() - 1;
    Decided = true;
    if (Name.size() < length) return false;  // fewer bytes, so fewer characters
    const char* tail = Name.data() + Name.size() - length;
    const char* literal = FAsciiMask.data() + 1;
    bool same = true;
    for (size_t i = 0; i < length; ++i) {
        const char c = tail[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            Decided = false;
            return false;
        }
        same = same && casefold::FoldAscii(c) == literal[i];
    }
    return same;
}

bool TWildcard::Matches(std::string_view Name) const {
    if (FMatchesNothing) return false;
    if (FMatchesEverything) return true;
    if (FStarThenLiteral) {
        bool decided;
        const bool matches = MatchesTail(Name, decided);
        if (decided) return matches;
    }
    if (FAscii && casefold::IsAscii(Name)) {
        char folded[256];
        if (Name.size() <= sizeof folded) {
            for (size_t i = 0; i < Name.size(); ++i) folded[i] = casefold::FoldAscii(Name[i]);
            return MatchFolded<char>(FAsciiMask, std::string_view(folded, Name.size()));
        }
        return MatchFolded<char>(FAsciiMask, FoldAsciiText(Name));
    }
    const std::u32string name = casefold::FoldUtf8(Name);
    return MatchFolded<char32_t>(FWideMask, name);
}

bool MatchesMask(std::string_view Mask, std::string_view Name) { return TWildcard(Mask).Matches(Name); }
