// The job's lists as plain vectors, for readable expectations.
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
