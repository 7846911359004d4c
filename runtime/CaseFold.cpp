// Unicode simple case folding from a table generated from Unicode's CaseFolding.txt (see
// CaseFoldTable.h), so that no library is needed and the C library's locale plays no part.
#include "CaseFold.h"

#include "CaseFoldTable.h"

#include <algorithm>

namespace casefold {
namespace {

constexpr char32_t InvalidByteBase = 0x110000;

// Decodes one UTF-8 character at S[I], advancing I; an invalid byte comes back as itself above the
// Unicode range.
char32_t DecodeOne(std::string_view S, size_t& I) {
    const auto lead = static_cast<unsigned char>(S[I]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 1) {
        ++I;
        return lead;
    }
    if (length == 0 || I + static_cast<size_t>(length) > S.size()) {
        ++I;
        return InvalidByteBase + lead;
    }
    char32_t c = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(S[I + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++I;
            return InvalidByteBase + lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t MinimumOf[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < MinimumOf[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++I;
        return InvalidByteBase + lead;
    }
    I += static_cast<size_t>(length);
    return c;
}

}  // namespace

char32_t Fold(char32_t C) {
    if (C < 0x80) return (C >= 'A' && C <= 'Z') ? C + 32 : C;
    if (C >= InvalidByteBase) return C;
    const auto* end = detail::Foldings + detail::FoldingCount;
    const auto* found = std::lower_bound(detail::Foldings, end, C,
                                         [](const detail::TFolding& F, char32_t Value) { return F.From < Value; });
    return found != end && found->From == C ? found->To : C;
}

std::u32string FoldUtf8(std::string_view S) {
    std::u32string out;
    out.reserve(S.size());
    for (size_t i = 0; i < S.size();) out.push_back(Fold(DecodeOne(S, i)));
    return out;
}

bool FoldedEqual(std::string_view A, std::string_view B) {
    size_t i = 0, j = 0;
    while (i < A.size() && j < B.size())
        if (Fold(DecodeOne(A, i)) != Fold(DecodeOne(B, j))) return false;
    return i == A.size() && j == B.size();
}

bool IsAscii(std::string_view S) {
    for (const char c : S)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace casefold
