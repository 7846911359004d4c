// Ordered lists of text lines (byte strings, never re-encoded) with case-insensitive search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Compares two texts without regard to letter case (ASCII and Unicode simple case folding of
// UTF-8); bytes that are not valid UTF-8 compare as themselves.
bool SameText(std::string_view A, std::string_view B);

// An abstract list of lines. Subclasses store the lines (a plain list, a memo, a stream).
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    // Appends a line and returns its index.
    virtual int Add(const std::string& S) = 0;
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;

    // Replaces every line by a copy of Source's lines.
    virtual void Assign(const TStrings& Source);
    // First line equal to S without regard to case; -1 when absent.
    virtual int IndexOf(const std::string& S) const;
    // First line whose text before its first "=" equals Name without regard to case; -1 when absent.
    virtual int IndexOfName(const std::string& Name) const;
    // Everything after the first "=" of the line IndexOfName finds; empty when there is none.
    std::string Value(const std::string& Name) const;

protected:
    TStrings() = default;
    TStrings(const TStrings&) = default;
    TStrings& operator=(const TStrings&) = default;
};

// The plain in-memory list.
class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> Lines) : FLines(Lines) {}

    int Count() const override { return static_cast<int>(FLines.size()); }
    std::string Get(int Index) const override;
    const std::string& operator[](int Index) const { return FLines.at(static_cast<size_t>(Index)); }
    int Add(const std::string& S) override;
    void Clear() override { FLines.clear(); }
    void Delete(int Index) override;
    void Assign(const TStrings& Source) override;
    int IndexOf(const std::string& S) const override;
    int IndexOfName(const std::string& Name) const override;

    const std::vector<std::string>& Lines() const noexcept { return FLines; }
    bool operator==(const TStringList& Other) const noexcept { return FLines == Other.FLines; }

private:
    std::vector<std::string> FLines;
};
