// JSON text for JSON Lines (RFC 8259): objects built field by field on one line, their strings
// escaped so that every line reads, whatever bytes a file name holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// True when Bytes is well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view Bytes) noexcept;

// Bytes with each byte that is not part of well-formed UTF-8 replaced by U+FFFD, as a JSON string
// carries them: for formats that take UTF-8 only (a Prometheus label value).
std::string ValidUtf8(std::string_view Bytes);

// Appends Bytes as a JSON string, quotes included: '"' and '\' escaped, every control character
// (and DEL) as \n, \t, ... or \u00XX, and each byte that is not part of well-formed UTF-8 as
// U+FFFD, so that the text is valid UTF-8 and valid JSON.
void AppendJsonString(std::string& Out, std::string_view Bytes);

// Bytes in base64 (RFC 4648, with padding), for bytes a JSON string cannot carry exactly.
std::string Base64(std::string_view Bytes);

// One JSON object, its fields in the order added. Names are given as plain ASCII.
class TJsonObject {
public:
    TJsonObject() { Clear(); }

    TJsonObject& Add(std::string_view Name, std::string_view Text);
    TJsonObject& Add(std::string_view Name, const char* Text) { return Add(Name, std::string_view(Text)); }
    TJsonObject& Add(std::string_view Name, int64_t Value);
    TJsonObject& Add(std::string_view Name, bool Value);
    TJsonObject& Add(std::string_view Name, const TJsonObject& Inner);
    TJsonObject& AddNull(std::string_view Name);
    // An array of objects.
    TJsonObject& Add(std::string_view Name, std::span<const TJsonObject> Items);
    // Starts an empty object again, keeping the memory.
    void Clear();
    // The object's text, braces included, on one line.
    std::string Text() const { return FText + '}'; }

private:
    void Key(std::string_view Name);

    std::string FText;  // "{" and the fields so far
};
