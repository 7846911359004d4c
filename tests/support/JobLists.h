// The job's lists as plain vectors, and job-file text from lines, for readable expectations.
#pragma once

#include "Purgell.h"

#include <string>
#include <vector>

inline std::vector<std::string> Directories(const TPurgell& Job) {
    TStringList list;
    Job.GetDirectories(list);
    return list.Lines();
}

inline std::vector<std::string> Masks(const TPurgell& Job) {
    TStringList list;
    Job.GetMasks(list);
    return list.Lines();
}

// The lines as a job file holds them, each ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line + "\r\n";
    return text;
}
