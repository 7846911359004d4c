// The date and time reader on any text under several locales' settings: never crashes,
// ParseDateTime never raises, StrToDateTime agrees with TryStrToDateTime, and a value read back
// from its own text (with a four-digit year) is the same date and time to the second.
#include "DateTime.h"
#include "Exceptions.h"
#include "Purgell.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TFormatSettings SettingsNumber(unsigned Choice) {
    TFormatSettings fs;  // the C locale: mm/dd/yy, hh:nn:ss
    switch (Choice % 4) {
        case 1:  // a day-month-year locale with a four-digit year
            fs.ShortDateFormat = "dd.mm.yyyy";
            fs.DateSeparator = '.';
            break;
        case 2:  // year first, 12-hour clock with the text after the time
            fs.ShortDateFormat = "yyyy/mm/dd";
            fs.LongTimeFormat = "h:nn:ss AMPM";
            break;
        case 3:  // month first, four-digit year, AM/PM texts of their own before the time
            fs.ShortDateFormat = "m/d/yyyy";
            fs.LongTimeFormat = "AMPM h:nn:ss";
            fs.TimeAMString = "vorm.";
            fs.TimePMString = "nachm.";
            break;
        default: break;
    }
    return fs;
}

bool SameToTheSecond(TDateTime A, TDateTime B) {
    int y1, m1, d1, h1, n1, s1, z1, y2, m2, d2, h2, n2, s2, z2;
    DecodeDate(A, y1, m1, d1);
    DecodeTime(A, h1, n1, s1, z1);
    DecodeDate(B, y2, m2, d2);
    DecodeTime(B, h2, n2, s2, z2);
    return y1 == y2 && m1 == m2 && d1 == d2 && h1 == h2 && n1 == n2 && s1 == s2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const TFormatSettings fs = SettingsNumber(Data[0]);
    const std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);

    TDateTime value = 0;
    const bool ok = TryStrToDateTime(text, value, fs);
    try {
        const TDateTime strict = StrToDateTime(text, fs);
        if (!ok || strict != value) std::abort();  // the two readers disagree
    } catch (const EConvertError&) {
        if (ok) std::abort();
    }
    if (!ok) return 0;
    if (!std::isfinite(value)) std::abort();

    if (fs.ShortDateFormat.find("yyyy") != std::string::npos) {
        const std::string written = DateTimeToStr(value, fs);
        TDateTime reread = 0;
        if (!TryStrToDateTime(written, reread, fs) || !SameToTheSecond(value, reread))
            std::abort();  // a value does not read back from its own text
    }

    FormatSettings() = fs;
    (void)TPurgell::ParseDateTime(text);  // catches every error by contract: must not raise
    return 0;
}
