// Integer conversion: blanks, one sign, decimal or hexadecimal digits, nothing after, 32-bit range.
#include "IntConv.h"

#include "Exceptions.h"

#include <cstdint>

namespace {

int HexDigitValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix ("$", "x", "0x", x in either case) at Pos; 0 when none.
size_t HexPrefixLength(const std::string& S, size_t Pos) {
    if (Pos >= S.size()) return 0;
    if (S[Pos] == '$' || S[Pos] == 'x' || S[Pos] == 'X') return 1;
    if (S[Pos] == '0' && Pos + 1 < S.size() && (S[Pos + 1] == 'x' || S[Pos + 1] == 'X')) return 2;
    return 0;
}

}  // namespace

bool TryStrToInt(const std::string& S, int& Value) {
    size_t pos = 0;
    while (pos < S.size() && S[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < S.size() && (S[pos] == '+' || S[pos] == '-')) {
        negative = S[pos] == '-';
        ++pos;
    }
    const size_t prefix = HexPrefixLength(S, pos);
    const int base = prefix > 0 ? 16 : 10;
    pos += prefix;
    if (pos >= S.size()) return false;

    // The magnitude may reach 2^31 (for the most negative value); anything above fails at once,
    // so the accumulator never overflows however long the text is.
    constexpr int64_t limit = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; pos < S.size(); ++pos) {
        const int digit = base == 16 ? HexDigitValue(S[pos])
                                     : (S[pos] >= '0' && S[pos] <= '9' ? S[pos] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return false;
    }
    if (!negative && magnitude == limit) return false;
    Value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

int StrToInt(const std::string& S) {
    int value = 0;
    if (!TryStrToInt(S, value)) throw EConvertError("'" + S + "' is not a valid integer value");
    return value;
}
