#include "DateTimePickers.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace {

size_t RunLength(const std::string& Format, size_t Pos, char Letter, size_t Max) {
    size_t n = 0;
    while (Pos + n < Format.size() && n < Max && (Format[Pos + n] | 0x20) == Letter) ++n;
    return n;
}

bool StartsWithAmPm(const std::string& Format, size_t Pos) {
    static const char word[] = "ampm";
    if (Pos + 4 > Format.size()) return false;
    for (size_t i = 0; i < 4; ++i)
        if ((Format[Pos + i] | 0x20) != word[i]) return false;
    return true;
}

bool HasAmPm(const std::string& Format) {
    for (size_t i = 0; i < Format.size(); ++i)
        if (StartsWithAmPm(Format, i)) return true;
    return false;
}

// Literal text between the format letters, written out in one piece before each letter: Qt takes
// letters as format letters, so text with a letter (or a quote) goes inside quotes, a quote doubled.
class TLiteral {
public:
    void Add(const QString& Text) { FText += Text; }
    void FlushTo(QString& Out) {
        bool quote = FText.contains(QLatin1Char('\''));
        for (const QChar c : FText) quote = quote || c.isLetter();
        if (quote)
            Out += QLatin1Char('\'') + QString(FText).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        else
            Out += FText;
        FText.clear();
    }

private:
    QString FText;
};

QString Repeat(char Letter, size_t Count) { return QString(static_cast<int>(Count), QLatin1Char(Letter)); }

}  // namespace

QString QtDateTimeFormat(const std::string& Format, const TFormatSettings& FS) {
    const bool twelveHour = HasAmPm(Format);
    QString out;
    TLiteral literal;
    auto field = [&](const QString& Letters) {
        literal.FlushTo(out);
        out += Letters;
    };
    for (size_t pos = 0; pos < Format.size();) {
        const char ch = Format[pos];
        const char lower = static_cast<char>(ch | 0x20);
        if (ch == '"' || ch == '\'') {
            const size_t end = Format.find(ch, pos + 1);
            const size_t stop = end == std::string::npos ? Format.size() : end;
            literal.Add(QString::fromUtf8(Format.data() + pos + 1, static_cast<qsizetype>(stop - pos - 1)));
            pos = end == std::string::npos ? stop : end + 1;
        } else if (ch == '/') {
            literal.Add(QString(QLatin1Char(FS.DateSeparator)));
            ++pos;
        } else if (ch == ':') {
            literal.Add(QString(QLatin1Char(FS.TimeSeparator)));
            ++pos;
        } else if (StartsWithAmPm(Format, pos)) {
            field(QStringLiteral("AP"));
            pos += 4;
        } else if (lower == 'y') {
            const size_t n = RunLength(Format, pos, 'y', std::string::npos);
            field(n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            pos += n;
        } else if (lower == 'd' || lower == 'm' || lower == 'h' || lower == 'n' || lower == 's') {
            const size_t n = RunLength(Format, pos, lower, 2);
            const char letter = lower == 'm' ? 'M' : lower == 'n' ? 'm' : lower == 'h' ? (twelveHour ? 'h' : 'H') : lower;
            field(Repeat(letter, n));
            pos += n;
        } else if (lower == 'z') {
            const size_t n = RunLength(Format, pos, 'z', 3) == 3 ? 3 : 1;
            field(Repeat('z', n));
            pos += n;
        } else {
            // One whole UTF-8 sequence at a time, so that a multi-byte character stays whole.
            size_t len = 1;
            while (pos + len < Format.size() && (static_cast<unsigned char>(Format[pos + len]) & 0xC0) == 0x80) ++len;
            literal.Add(QString::fromUtf8(Format.data() + pos, static_cast<qsizetype>(len)));
            pos += len;
        }
    }
    literal.FlushTo(out);
    return out;
}

void SetUpDatePicker(QDateEdit& Picker, const TFormatSettings& FS) {
    Picker.setDisplayFormat(QtDateTimeFormat(FS.ShortDateFormat, FS));
    Picker.setCalendarPopup(true);
    Picker.setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
}

void SetUpTimePicker(QTimeEdit& Picker, const TFormatSettings& FS) {
    Picker.setDisplayFormat(QtDateTimeFormat(FS.LongTimeFormat, FS));
    Picker.setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
}

QDate DateOf(TDateTime D) {
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    if (year < 1 || year > 9999) return QDate();
    return QDate(year, month, day);
}

QTime TimeOf(TDateTime D) {
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(D, hour, min, sec, msec);
    return QTime(hour, min, sec);
}

TDateTime DateTimeOf(const QDate& Date) { return EncodeDate(Date.year(), Date.month(), Date.day()); }

TDateTime DateTimeOf(const QTime& Time) { return EncodeTime(Time.hour(), Time.minute(), Time.second(), 0); }
