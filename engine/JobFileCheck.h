// The check of a job file: every line whose meaning by the reading rules is not what its text
// suggests (typos, a missing switch read as 0, a key the reader finds in another section, a
// section it does not see, a directory that does not exist). The findings are values; the reader
// itself never depends on them, so a file loads as it always did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TJobFinding {
    int Line = 0;         // the line of the file, from 1; 0 for something missing
    std::string Message;  // in the user's words, without the file's name
    // A listed folder that does not exist on this machine: the text says what it means, the
    // load fails for the folder (and says so in its own words).
    bool MissingFolder = false;
    bool operator==(const TJobFinding&) const = default;
};

// Every key a job file may hold, as the reader spells it: the described switches and bounds in the
// order the reader reads them, then those of [Purgell Settings] in the order they are written.
std::vector<std::string> JobFileKeys();
// The findings of a job file's whole text, in line order (missing things first). IsDirectory says
// whether a directory line names a folder the job can use.
std::vector<TJobFinding> CheckJobText(const std::string& Bytes, bool (*IsDirectory)(std::string_view));
// The findings of the job file at Path, its directories judged by what exists now. Throws
// EInOutError when the file cannot be read (or is larger than a job file may be).
std::vector<TJobFinding> CheckJobFile(const std::string& Path);
// The switch whose value stops the reader's load with EConvertError: the first, in the order the
// reader reads them, whose value is not an integer, with its line and a message naming the key and
// the value; Line 0 and no message when every switch converts.
TJobFinding UnconvertedSwitch(const std::string& Bytes);
