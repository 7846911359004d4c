/*
 * Appends one record's entry text to a line: its name, then optionally its date and time taken
 * from one value, then its size followed by "b".
 */
#include "EntryText.h"

#include <cmath>

void TEntryText::Append(std::string& Line, const TSearchRec& SR, bool ShowDate, bool ShowSize) {
    Line += SR.Name;
    if (ShowDate) {
        Line += '-';
        // The whole days give the date and the fraction gives the time: for example, 45000.75
        // gives day 45000 and 0.75 of a day, which is 18:00.
        Line += DateToStr(std::trunc(SR.Time));
        Line += '-';
        Line += TimeToStr(SR.Time - std::trunc(SR.Time));
    }
    if (ShowSize) {
        Line += '-';
        Line += std::to_string(SR.Size);
        Line += 'b';
    }
}
