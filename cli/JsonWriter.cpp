/*
 * Turns bytes into JSON text. AppendJsonString walks the input one UTF-8 sequence at a time with
 * SequenceLength. It escapes single ASCII bytes through AppendEscapedByte, copies longer
 * well-formed sequences unchanged and writes U+FFFD for each byte that starts none. IsValidUtf8
 * and ValidUtf8 reuse the same walk, and Base64 keeps exact bytes where a JSON string would lose
 * them. TJsonObject keeps its text without the closing brace, so fields append in order and Text
 * adds the brace only when the text is read.
 */
#include "JsonWriter.h"

namespace {

// The length of the well-formed UTF-8 sequence at the start of Bytes, 0 when there is none.
size_t SequenceLength(std::string_view Bytes) noexcept {
    // Bytes[0] is read without a size check, so a caller must pass a non-empty view; the loops
    // below call only while at is below the size.
    const auto byte = [&](size_t I) { return static_cast<unsigned char>(Bytes[I]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Every later byte of a sequence lies in 0x80..0xBF; only the second byte's range narrows, for
    // the leads E0, ED, F0 and F4.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte (RFC 3629, table 3-7)
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; example:
    // C3 A9 gives length 2, since A9 lies in 80..BF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short by the end of Bytes counts as ill-formed, so only its lead byte is
    // replaced and the walk goes on after it.
    if (Bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

void AppendEscapedByte(std::string& Out, unsigned char Byte) {
    static const char Hex[] = "0123456789abcdef";
    switch (Byte) {
        case '"': Out += "\\\""; return;
        case '\\': Out += "\\\\"; return;
        case '\b': Out += "\\b"; return;
        case '\f': Out += "\\f"; return;
        case '\n': Out += "\\n"; return;
        case '\r': Out += "\\r"; return;
        case '\t': Out += "\\t"; return;
        default: break;
    }
    if (Byte < 0x20 || Byte == 0x7F) {
        Out += "\\u00";
        Out += Hex[Byte >> 4];
        Out += Hex[Byte & 0xF];
        return;
    }
    Out += static_cast<char>(Byte);
}

}  // namespace

bool IsValidUtf8(std::string_view Bytes) noexcept {
    for (size_t at = 0; at < Bytes.size();) {
        const size_t length = SequenceLength(Bytes.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ValidUtf8(std::string_view Bytes) {
    std::string valid;
    valid.reserve(Bytes.size());
    for (size_t at = 0; at < Bytes.size();) {
        const size_t length = SequenceLength(Bytes.substr(at));
        if (length > 0) valid.append(Bytes, at, length);
        else valid += "\xEF\xBF\xBD";  // U+FFFD for the one byte
        // An ill-formed byte advances by one, so the next byte gets its own chance to start a
        // sequence.
        at += length == 0 ? 1 : length;
    }
    return valid;
}

void AppendJsonString(std::string& Out, std::string_view Bytes) {
    Out += '"';
    for (size_t at = 0; at < Bytes.size();) {
        const size_t length = SequenceLength(Bytes.substr(at));
        // Length 1 means an ASCII byte, the only kind that may need an escape; multibyte sequences
        // never hold quotes or controls.
        if (length == 1) AppendEscapedByte(Out, static_cast<unsigned char>(Bytes[at]));
        else if (length > 1) Out.append(Bytes, at, length);
        else Out += "\xEF\xBF\xBD";  // U+FFFD for the one byte
        at += length == 0 ? 1 : length;
    }
    Out += '"';
}

std::string Base64(std::string_view Bytes) {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes gives four characters: 5 bytes give 8.
    out.reserve((Bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < Bytes.size(); at += 3) {
        const size_t left = Bytes.size() - at;
        uint32_t group = static_cast<unsigned char>(Bytes[at]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(Bytes[at + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(Bytes[at + 2]);
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        // Example: "ab" (0x61 0x62) forms the group 0x616200, whose sextets 24, 22 and 8 give YWI,
        // and the missing third byte gives '='.
        out += left > 1 ? Alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? Alphabet[group & 63] : '=';
    }
    return out;
}

// FText never holds the closing brace; Key relies on a size above 1 to tell that a field is
// already there.
void TJsonObject::Clear() { FText.assign(1, '{'); }

void TJsonObject::Key(std::string_view Name) {
    if (FText.size() > 1) FText += ',';
    AppendJsonString(FText, Name);
    FText += ':';
}

TJsonObject& TJsonObject::Add(std::string_view Name, std::string_view Text) {
    Key(Name);
    AppendJsonString(FText, Text);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view Name, int64_t Value) {
    Key(Name);
    FText += std::to_string(Value);
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view Name, bool Value) {
    Key(Name);
    FText += Value ? "true" : "false";
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view Name, const TJsonObject& Inner) {
    Key(Name);
    // Inner's text without its brace, plus one brace, gives the same text as Inner.Text().
    FText += Inner.FText;
    FText += '}';
    return *this;
}

TJsonObject& TJsonObject::Add(std::string_view Name, std::span<const TJsonObject> Items) {
    Key(Name);
    FText += '[';
    for (size_t k = 0; k < Items.size(); ++k) {
        if (k > 0) FText += ',';
        FText += Items[k].Text();
    }
    FText += ']';
    return *this;
}

TJsonObject& TJsonObject::AddNull(std::string_view Name) {
    Key(Name);
    FText += "null";
    return *this;
}
