// File-name masks: the matching rules, linear cost on hostile masks, and agreement with a
// straightforward reference matcher.
#include "CaseFold.h"
#include "Strings.h"
#include "Wildcard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

TEST(Wildcard, Rules) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.tmp", "a.tmp", true},
        {"*.tmp", "A.TMP", true},
        {"*.TMP", "a.tmp", true},
        {"*.tmp", "a.tmp.bak", false},
        {"*.tmp", ".tmp", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*", "anything", true},
        {"*.*", "noextension", true},
        {"*.*", "x.y", true},
        {"", "x", false},
        {"report", "REPORT", true},
        {"report", "report2", false},
        {"*a*b", "xaxxb", true},
        {"*a*b", "xbxa", false},
        {"a*", "a", true},
        {"*a", "ba", true},
        {"a*a", "a", false},
        {"??", "ä", false},           // one character, two bytes
        {"?", "ä", true},
        {"*.TXT", "über.txt", true},
        {"ÜBER*", "über.txt", true},  // non-ASCII letters fold too
        {"*.tmp", "résumé.TMP", true},
        {"*.tmp", "tmp", false},
        {"*k", "\u212A", true},        // KELVIN SIGN folds to k: a non-ASCII tail is decoded
        {"*.tmp", "x.tm\u212A", false},
        {"*ab", "\xFF" "ab", true},    // a stray byte before an ASCII tail
        {"sub/*.tmp", "sub", false},  // a mask with a path part matches nothing
        {"*/*", "a", false},
        {"../*", "..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.matches) << "mask '" << c.mask << "' against '" << c.name << "'";
}

TEST(Wildcard, HostileMaskAnswersAtOnce) {
    const std::string name(100, 'a');
    EXPECT_FALSE(MatchesMask("a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(MatchesMask("a*a*a*a*a*a*a*a*a", name));
    const std::string longName(200000, 'a');
    EXPECT_FALSE(MatchesMask("*a*a*a*a*a*a*a*a*a*a*a*a*b", longName));
}

// Plain recursive matcher over code points, exponential in the worst case but obviously right.
bool ReferenceMatch(const std::u32string& m, size_t i, const std::u32string& n, size_t j) {
    if (i == m.size()) return j == n.size();
    if (m[i] == U'*') return ReferenceMatch(m, i + 1, n, j) || (j < n.size() && ReferenceMatch(m, i, n, j + 1));
    if (j == n.size()) return false;
    return (m[i] == U'?' || m[i] == n[j]) && ReferenceMatch(m, i + 1, n, j + 1);
}

std::u32string Lower(const std::string& ascii) {
    std::u32string out;
    for (char c : ascii) out.push_back(static_cast<char32_t>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

TEST(Wildcard, AgreesWithReferenceMatcherOnRandomMasks) {
    std::mt19937 random(20261215);
    const std::string maskAlphabet = "aAb*?.", nameAlphabet = "aAbB.";
    auto pick = [&](const std::string& alphabet, size_t length) {
        std::string s;
        for (size_t k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string mask = pick(maskAlphabet, random() % 8);
        const std::string name = pick(nameAlphabet, random() % 10);
        const bool expected = mask == "*.*" || ReferenceMatch(Lower(mask), 0, Lower(name), 0);
        ASSERT_EQ(MatchesMask(mask, name), expected) << "mask '" << mask << "' against '" << name << "'";
    }
}

TEST(SameText, ComparesWithoutRegardToCase) {
    EXPECT_TRUE(SameText("/tmp/Work", "/TMP/work"));
    EXPECT_TRUE(SameText("Straße", "STRAßE"));
    EXPECT_TRUE(SameText("Ärger", "ärger"));
    EXPECT_FALSE(SameText("/tmp/a", "/tmp/a/"));
    EXPECT_FALSE(SameText("\xff", "\xfe")) << "invalid bytes compare as themselves";
    EXPECT_TRUE(SameText("\xff", "\xff"));
}

// Unicode simple case folding, in masks and in the list search alike.
TEST(CaseFolding, LettersFoldByUnicodeSimpleCaseFolding) {
    const struct {
        const char* mask;
        const char* name;
        bool same;
    } cases[] = {
        {"Σ.tmp", "ς.tmp", true},  {"σ.tmp", "ς.tmp", true},  {"Σ.tmp", "σ.tmp", true},
        {"*ς", "ΟΔΟΣ", true},      // final sigma and capital sigma
        {"i.tmp", "İ.tmp", false}, {"I.tmp", "ı.tmp", false},  // the dotted and dotless i are other letters
        {"s.tmp", "ſ.tmp", true},  {"*S", "ſ", true},          // long s
        {"ß.tmp", "ẞ.tmp", true},  {"ß.tmp", "ß.tmp", true},
        {"ss.tmp", "ß.tmp", false}, {"ß.tmp", "SS.tmp", false}, {"ẞ", "ss", false},  // never the full folding
        {"k.log", "\u212A.log", true}, {"*.K", "a.\u212A", true},  // Kelvin sign
        {"Ä*", "ärger", true},     {"Ǆ", "ǆ", true},  {"ǅ", "ǆ", true},  // title case folds too
        {"Ꭰ", "ꭰ", true},          // Cherokee folds to its capitals
        {"𐐀", "𐐨", true},          // beyond the first plane
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.same) << "mask '" << c.mask << "' against '" << c.name << "'";
        if (std::string(c.mask).find('*') == std::string::npos)
            EXPECT_EQ(SameText(c.mask, c.name), c.same) << "'" << c.mask << "' and '" << c.name << "'";
    }
}

// The generated table against Unicode's own file, where Debian's unicode-data installs it: every
// C and S mapping holds, and every other character folds to itself.
TEST(CaseFolding, TheTableIsUnicodesCaseFoldingFile) {
    std::ifstream file("/usr/share/unicode/CaseFolding.txt");
    if (!file) GTEST_SKIP() << "no /usr/share/unicode/CaseFolding.txt (the unicode-data package)";
    std::map<char32_t, char32_t> expected;
    for (std::string line; std::getline(file, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string code, status, mapping;
        if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') || !std::getline(fields, mapping, ';'))
            continue;
        if (status == " C" || status == " S")
            expected[static_cast<char32_t>(std::stoul(code, nullptr, 16))] = static_cast<char32_t>(std::stoul(mapping, nullptr, 16));
    }
    ASSERT_GT(expected.size(), 1000u);
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
        const auto it = expected.find(c);
        const char32_t folded = it == expected.end() ? c : it->second;
        if (casefold::Fold(c) != folded) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " folds to U+" << static_cast<unsigned>(casefold::Fold(c))
                          << ", CaseFolding.txt says U+" << static_cast<unsigned>(folded)
                          << " (regenerate with scripts/casefold_table.py)";
        }
    }
}

TEST(StringList, NameValueLookupTakesTheFirstMatchingLine) {
    TStringList lines{"[Options]", "Recursive Dirs=1", "recursivedirs=2", "RecursiveDirs=3", "Empty="};
    EXPECT_EQ(lines.IndexOfName("RecursiveDirs"), 2);
    EXPECT_EQ(lines.Value("RECURSIVEDIRS"), "2");
    EXPECT_EQ(lines.Value("Empty"), "");
    EXPECT_EQ(lines.IndexOfName("Missing"), -1);
    EXPECT_EQ(lines.IndexOf("[OPTIONS]"), 0);
    EXPECT_EQ(lines.IndexOf("[Option]"), -1);
}

}  // namespace
