/*
 * Translates a format of the format settings into a Qt display format by walking the pieces that
 * ForEachFormatPiece yields. Literal text and separators collect in a TLiteral and are written out
 * only when a field, the AM/PM marker or the end comes, so each run of literal text is quoted as
 * one piece. The picker set-up functions apply the translated short date and long time formats,
 * and the conversions pass dates and times between TDateTime and QDate or QTime through
 * DecodeDate, DecodeTime, EncodeDate and EncodeTime.
 */
#include "DateTimePickers.h"

#include "DateFormat.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace {

// Literal text between the format letters, written out in one piece before each letter: Qt takes
// letters as format letters, so text with a letter (or a quote) goes inside quotes, a quote doubled.
class TLiteral {
public:
    void Add(const QString& Text) { FText += Text; }
    void FlushTo(QString& Out) {
        // Quoting is needed when the text holds a quote or any letter: " at " becomes "' at '",
        // "it's" becomes "'it''s'", and "-" or ", " stay bare.
        bool quote = FText.contains(QLatin1Char('\''));
        for (const QChar c : FText) quote = quote || c.isLetter();
        if (quote)
            Out += QLatin1Char('\'') + QString(FText).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        else
            Out += FText;
        // Cleared so the next run of literal text starts empty; flushing empty text adds nothing,
        // because it has neither letter nor quote.
        FText.clear();
    }

private:
    QString FText;
};

}  // namespace

QString QtDateTimeFormat(const std::string& Format, const TFormatSettings& FS) {
    // Decided once for the whole format, so every hour field uses Qt's 12-hour 'h' when AMPM
    // appears anywhere in it, even after the hour.
    const bool twelveHour = FormatUsesAmPm(Format);
    QString out;
    TLiteral literal;
    auto field = [&](char Letter, int Width) {
        literal.FlushTo(out);
        out += QString(Width, QLatin1Char(Letter));
    };
    auto amPm = [&] {
        literal.FlushTo(out);
        // "AP" is Qt's upper-case AM/PM marker.
        out += QStringLiteral("AP");
    };
    ForEachFormatPiece(Format, [&](const TFormatPiece& piece) {
        switch (piece.Part) {
            case TFormatPart::Literal:
                literal.Add(QString::fromUtf8(piece.Text.data(), static_cast<qsizetype>(piece.Text.size())));
                break;
            case TFormatPart::DateSeparator: literal.Add(QString(QLatin1Char(FS.DateSeparator))); break;
            case TFormatPart::TimeSeparator: literal.Add(QString(QLatin1Char(FS.TimeSeparator))); break;
            case TFormatPart::AmPm: amPm(); break;
            case TFormatPart::Year: field('y', piece.Width); break;
            case TFormatPart::Month: field('M', piece.Width); break;
            case TFormatPart::Day: field('d', piece.Width); break;
            case TFormatPart::Hour: field(twelveHour ? 'h' : 'H', piece.Width); break;
            case TFormatPart::Minute: field('m', piece.Width); break;
            case TFormatPart::Second: field('s', piece.Width); break;
            case TFormatPart::Millisecond: field('z', piece.Width); break;
        }
    });
    // Writes the literal text that follows the last field, such as a closing bracket.
    literal.FlushTo(out);
    return out;
}

void SetUpDatePicker(QDateEdit& Picker, const TFormatSettings& FS) {
    Picker.setDisplayFormat(QtDateTimeFormat(FS.ShortDateFormat, FS));
    Picker.setCalendarPopup(true);
    // Matches the range DateOf accepts, so a date shown in the picker always converts back.
    Picker.setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
}

void SetUpTimePicker(QTimeEdit& Picker, const TFormatSettings& FS) {
    Picker.setDisplayFormat(QtDateTimeFormat(FS.LongTimeFormat, FS));
    Picker.setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
}

QDate DateOf(TDateTime D) {
    int year = 0, month = 0, day = 0;
    DecodeDate(D, year, month, day);
    // A date outside years 1 to 9999 gives an invalid QDate rather than one the picker cannot
    // show.
    if (year < 1 || year > 9999) return QDate();
    return QDate(year, month, day);
}

QTime TimeOf(TDateTime D) {
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(D, hour, min, sec, msec);
    // Milliseconds are dropped, so the picker holds the time to the second.
    return QTime(hour, min, sec);
}

TDateTime DateTimeOf(const QDate& Date) { return EncodeDate(Date.year(), Date.month(), Date.day()); }

// Milliseconds are set to zero, matching the whole-second time picker.
TDateTime DateTimeOf(const QTime& Time) { return EncodeTime(Time.hour(), Time.minute(), Time.second(), 0); }
