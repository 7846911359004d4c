// The entry part of a result line: the file's name and, in the long form, its date, time and size.
#pragma once

#include "DirSearch.h"

#include <string>

// Appends the entry text of one search record to a line. The long form is
// name + "-" + short date + "-" + long time + "-" + size + "b", in the format settings in use.
class TEntryText {
public:
    void Append(std::string& Line, const TSearchRec& SR, bool ShowDate, bool ShowSize);
};
