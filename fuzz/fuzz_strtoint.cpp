// StrToInt and TryStrToInt on any bytes: they agree, a failure carries the exact message, a
// success reads back the same from its decimal text, and decimal texts agree with from_chars.
#include "Exceptions.h"
#include "IntConv.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The expected value of a text that is blanks, an optional sign and decimal digits only.
bool ReferenceDecimal(const std::string& S, int& Value, bool& Applies) {
    size_t pos = S.find_first_not_of(' ');
    Applies = false;
    if (pos == std::string::npos) return false;
    bool negative = false;
    if (S[pos] == '+' || S[pos] == '-') negative = S[pos++] == '-';
    if (pos >= S.size() || S.find_first_not_of("0123456789", pos) != std::string::npos) return false;
    if (S[pos] == '0' && pos + 1 < S.size() && (S[pos + 1] == 'x' || S[pos + 1] == 'X')) return false;
    Applies = true;
    // Leading zeros are allowed, so drop them before the range check.
    const size_t first = std::min(S.find_first_not_of('0', pos), S.size() - 1);
    const std::string digits = S.substr(first);
    if (digits.size() > 11) return false;
    int64_t magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    Value = static_cast<int>(value);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    int tried = 0;
    const bool ok = TryStrToInt(text, tried);
    try {
        const int value = StrToInt(text);
        if (!ok || value != tried) std::abort();  // the two disagree
        if (StrToInt(std::to_string(value)) != value) std::abort();
    } catch (const EConvertError& e) {
        if (ok) std::abort();
        // what() is a C string: compare the message only for texts without NUL bytes.
        if (text.find('\0') == std::string::npos && e.what() != "'" + text + "' is not a valid integer value")
            std::abort();
    }
    bool applies = false;
    int expected = 0;
    const bool referenceOk = ReferenceDecimal(text, expected, applies);
    if (applies && (referenceOk != ok || (ok && expected != tried))) std::abort();
    return 0;
}
