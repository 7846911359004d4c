// Date and time pickers (QDateEdit with a calendar pop-up, QTimeEdit) in the format settings'
// short date and long time formats, and the conversions between TDateTime and Qt's values.
#pragma once

#include "DateTime.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <string>

class QDateEdit;
class QTimeEdit;

// Qt's display format for a format of the format settings: d dd, m mm (month), yy yyyy, h hh, n nn
// (minutes), s ss, z zzz and AMPM become their Qt letters ("h" a 12-hour clock only with AMPM);
// '/' and ':' become the settings' separators; quoted and other text stays as it is.
QString QtDateTimeFormat(const std::string& Format, const TFormatSettings& FS);

// Short date format, calendar pop-up, years 1 to 9999.
void SetUpDatePicker(QDateEdit& Picker, const TFormatSettings& FS);
// Long time format, whole seconds; every time of day from 00:00:00 on is accepted.
void SetUpTimePicker(QTimeEdit& Picker, const TFormatSettings& FS);

// The date part of D; an invalid QDate when it lies outside years 1 to 9999.
QDate DateOf(TDateTime D);
// The time of day of D to the second (for a day before 1899-12-30 too, whose fraction is negative).
QTime TimeOf(TDateTime D);
// The whole day number of Date; the fraction of the day of Time, to the second.
TDateTime DateTimeOf(const QDate& Date);
TDateTime DateTimeOf(const QTime& Time);
