// Case folding shared by the case-insensitive list search and the wildcard matcher.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace casefold {

// Folds one Unicode code point by Unicode simple case folding (CaseFolding.txt, status C and S):
// Σ and ς fold to σ, K (Kelvin sign) to k, ſ to s, ẞ to ß; İ and ß stay as they are.
char32_t Fold(char32_t C);

// Decodes S as UTF-8 and folds each character; a byte that is not part of valid UTF-8 becomes a
// code point of its own above the Unicode range (0x110000 + byte), so it only equals itself.
std::u32string FoldUtf8(std::string_view S);

// True when A and B are equal after folding, decoding one character at a time (no copy).
bool FoldedEqual(std::string_view A, std::string_view B);

// True when every byte of S is ASCII.
bool IsAscii(std::string_view S);

inline char FoldAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; }

}  // namespace casefold
