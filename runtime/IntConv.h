// Integer conversion by the class library's rule.
#pragma once

#include <string>

// Leading blanks and one sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x"
// (x in either case); nothing may follow; the value must fit 32 bits. Throws EConvertError
// "'S' is not a valid integer value" otherwise.
int StrToInt(const std::string& S);
bool TryStrToInt(const std::string& S, int& Value);
