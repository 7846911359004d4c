/*
 * Case-insensitive search over ordered lists of lines. SameText decides whether two texts are
 * equal, and the TStrings base methods search through the virtual Count and Get. TStringList
 * overrides those searches to walk its own vector. Name lookups read a line as "name=value", split
 * at its first "=", and Value builds on IndexOfName to return what follows that "=".
 */
#include "Strings.h"

#include "CaseFold.h"

#include <stdexcept>

bool SameText(std::string_view A, std::string_view B) {
    // When both texts are ASCII, folding maps one byte to one byte, so equal sizes and a per-byte
    // compare decide. Any other text goes to FoldedEqual, which is not bound by the byte sizes.
    if (casefold::IsAscii(A) && casefold::IsAscii(B)) {
        if (A.size() != B.size()) return false;
        for (size_t i = 0; i < A.size(); ++i)
            if (casefold::FoldAscii(A[i]) != casefold::FoldAscii(B[i])) return false;
        return true;
    }
    return casefold::FoldedEqual(A, B);
}

void TStrings::Assign(const TStrings& Source) {
    // Without this guard, Clear would empty Source before its lines were copied, and the list
    // would end up empty.
    if (&Source == this) return;
    Clear();
    for (int i = 0; i < Source.Count(); ++i) Add(Source.Get(i));
}

int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), S)) return i;
    return -1;
}

namespace {

std::string_view NameOf(std::string_view Line) {
    const size_t equals = Line.find('=');
    return equals == std::string_view::npos ? std::string_view() : Line.substr(0, equals);
}

bool IsNameOf(std::string_view Line, std::string_view Name) {
    // The "=" check is needed because NameOf gives an empty view for a line with no "=": without
    // it, "Path" would match the empty Name, while "=x" rightly does.
    return Line.find('=') != std::string_view::npos && SameText(NameOf(Line), Name);
}

}  // namespace

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (IsNameOf(Get(i), Name)) return i;
    return -1;
}

std::string TStrings::Value(const std::string& Name) const {
    const int index = IndexOfName(Name);
    if (index < 0) return {};
    const std::string line = Get(index);
    // The text after the first "=" is kept whole: "Key=a=b" gives "a=b". A missing name and "Key="
    // both give an empty result.
    return line.substr(line.find('=') + 1);
}

std::string TStringList::Get(int Index) const {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
    return FLines[static_cast<size_t>(Index)];
}

int TStringList::Add(const std::string& S) {
    FLines.push_back(S);
    return Count() - 1;
}

void TStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
    FLines.erase(FLines.begin() + Index);
}

void TStringList::Assign(const TStrings& Source) {
    // When Source is also a TStringList, its vector is copied directly instead of fetching each
    // line through Get.
    if (const auto* list = dynamic_cast<const TStringList*>(&Source)) {
        FLines = list->FLines;
        return;
    }
    TStrings::Assign(Source);
}

// The overrides below search the vector in place, without copying each line.
int TStringList::IndexOf(const std::string& S) const {
    for (size_t i = 0; i < FLines.size(); ++i)
        if (SameText(FLines[i], S)) return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfName(const std::string& Name) const {
    for (size_t i = 0; i < FLines.size(); ++i)
        if (IsNameOf(FLines[i], Name)) return static_cast<int>(i);
    return -1;
}
