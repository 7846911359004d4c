// File-name masks: '*' any run of characters, '?' any one character, letters without regard to case.
#pragma once

#include <string>
#include <string_view>

// A mask compiled once and matched against many names. "*.*" matches every name; a mask containing
// "/" matches nothing. Matching costs time linear in the name's length for each literal segment
// (no backtracking blow-up on masks such as "*a*a*a*b").
class TWildcard {
public:
    explicit TWildcard(std::string_view Mask);

    bool Matches(std::string_view Name) const;

private:
    bool FMatchesNothing = false;
    bool FMatchesEverything = false;
    bool FAscii = true;
    bool FStarThenLiteral = false;  // "*" and then ASCII text without wildcards, such as "*.tmp"
    std::string FAsciiMask;   // folded mask when it is pure ASCII
    std::u32string FWideMask; // folded mask as code points

    bool MatchesTail(std::string_view Name, bool& Decided) const;
    template <typename Char>
    static bool MatchFolded(std::basic_string_view<Char> Mask, std::basic_string_view<Char> Name);
};

// Convenience for a single comparison.
bool MatchesMask(std::string_view Mask, std::string_view Name);
