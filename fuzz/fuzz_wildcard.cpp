// The wildcard matcher on any mask and name: never crashes, and on ASCII input agrees with a
// plain dynamic-programming matcher. The input is the mask, a NUL byte, then the name.
#include "Wildcard.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

char Fold(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

bool IsAscii(std::string_view S) {
    for (const char c : S)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Reference: match[i][j] = the first i mask characters match the first j name characters.
bool ReferenceMatches(std::string_view Mask, std::string_view Name) {
    if (Mask.find('/') != std::string_view::npos) return false;
    if (Mask == "*.*") return true;
    std::vector<char> previous(Name.size() + 1, 0), current(Name.size() + 1, 0);
    previous[0] = 1;
    for (const char m : Mask) {
        current[0] = m == '*' && previous[0];
        for (size_t j = 1; j <= Name.size(); ++j) {
            if (m == '*') current[j] = previous[j] || current[j - 1];
            else current[j] = previous[j - 1] && (m == '?' || Fold(m) == Fold(Name[j - 1]));
        }
        previous.swap(current);
    }
    return previous[Name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view input(reinterpret_cast<const char*>(Data), Size);
    const size_t split = input.find('\0');
    const std::string_view mask = input.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const bool matches = TWildcard(mask).Matches(name);
    if (matches != MatchesMask(mask, name)) std::abort();
    if (IsAscii(mask) && IsAscii(name) && name.find('\0') == std::string_view::npos &&
        matches != ReferenceMatches(mask, name))
        std::abort();  // disagrees with the reference matcher
    return 0;
}
