// A job file's lines by its reading rules, and where its directory and mask sections lie; shared
// by the reader (PurgellJobFile.cpp) and the check (JobFileCheck.cpp), so that both read one way.
//
// A line ends at CR (an LF right after it is skipped, a lone LF is an ordinary character);
// character 26 ends the file. A file that holds no CR before that ends its lines at LF: on Linux
// LF is the text line end, and editors and configuration management write it. A file that mixes
// the two keeps the CR rule (the check names it). Headers are found by a case-insensitive whole-line search and keys
// by the first name=value line anywhere in the file. Every lookup is one pass over the lines.
#pragma once

#include "DirSearch.h"
#include "Strings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char JobFileEnd = 26;

// The most a job file may hold. Job files are a few kilobytes; a larger file is refused before it
// is read, so that a hostile one cannot spend the machine's memory.
inline constexpr size_t MaxJobFileBytes = size_t(64) << 20;

// Whether a directory line names a folder that exists now. A NUL byte would cut the path short at
// the system call and so name another folder.
inline bool IsExistingDirectory(std::string_view Line) {
    return Line.find('\0') == std::string_view::npos && DirectoryExists(std::string(Line));
}

// Whether a line of the file can hold Text: no CR, LF or character 26, which would end it.
inline bool JobFileCanHold(std::string_view Text) {
    return Text.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos;
}

// The lines as views into the file's bytes: besides the bytes, a line costs four bytes of index,
// whatever the file holds. Read-only: Add, Delete and Clear throw.
class TJobLines final : public TStrings {
public:
    explicit TJobLines(std::string Bytes);

    int Count() const override { return static_cast<int>(FStarts.size()); }
    std::string Get(int Index) const override { return std::string(Line(Index)); }
    std::string_view operator[](int Index) const { return Line(Index); }
    // Whether the lines end at LF (the file holds no CR).
    bool EndsAtLf() const noexcept { return FLineEnd == '\n'; }
    int Add(const std::string&) override;
    void Clear() override;
    void Delete(int) override;
    int IndexOf(const std::string& S) const override;
    int IndexOfName(const std::string& Name) const override;

private:
    // The bytes from the line's start to the next line's, without the line end.
    std::string_view Line(int Index) const;

    std::string FBytes;
    std::vector<uint32_t> FStarts;  // where each line begins (the file is far below 4 GiB)
    char FLineEnd = '\r';           // LF in a file without CR
};

// The lines [First, End) that a section's reading takes: from the line after its header's first
// occurrence; from the second line on, an empty line or Ender (compared exactly) ends it. Empty
// (First == End) when there is no header.
struct TLineSpan {
    int First = 0;
    int End = 0;
    int Header = -1;
    bool Contains(int Index) const noexcept { return Index >= First && Index < End; }
};
TLineSpan SectionLines(const TJobLines& Lines, const char* Header, const char* Ender);
inline TLineSpan DirectoryLines(const TJobLines& Lines) { return SectionLines(Lines, "[Directories]", "[FileNameMasks]"); }
inline TLineSpan MaskLines(const TJobLines& Lines) { return SectionLines(Lines, "[FileNameMasks]", "[Options]"); }
