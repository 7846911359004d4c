// The JSON Lines of a run (--json): one object for each outcome the run reports, built from the
// outcome's values, then one summary object.
#pragma once

#include "JsonWriter.h"
#include "RunMetrics.h"
#include "RunResult.h"

#include <cstdint>
#include <string>

// Why an entry or an emptied folder was refused, as -v and the JSON say it: "read-only file" for
// a read-only file refused without trying, else the system's text for the outcome's error; empty
// when the outcome carries none (its reason was said on standard error, as the trash's is).
std::string RefusalReason(const TEntryOutcome& Outcome);

// The rule that kept a file, as the JSON's "rule" names it: keep-newest (also for a folder that
// could not be ranked), max-total, min-free, "max-total,min-free" (neither sent it), changed
// (it changed after the run decided on it), or link (a symbolic link, which no rule sends).
const char* KeptRuleName(TKeptBy By);
// Why a rule kept a file, as -v says it ("one of the 7 newest in its folder (--keep-newest)");
// empty for a file that changed since the decision, which is said apart. KeepNewest: the rule's N.
std::string KeptReason(TKeptBy By, int64_t KeepNewest);

// Seconds since the epoch as ISO 8601 in local time with its offset: 2024-03-10T06:00:00+01:00;
// the year in full, however many digits it has, and in UTC a moment the C library cannot break down.
std::string IsoLocalTime(int64_t UnixTime);

// The object of one outcome: "path" (with "path_base64" when the path is not UTF-8), "action"
// (listed, deleted, trashed, refused, removed-folder, kept), for an entry "size" and "mtime" (null
// when the run did not examine it), for a refusal "reason", for a kept file "rule" and, for a
// folder, "folder": true.
void OutcomeJson(const TEntryOutcome& Outcome, TJsonObject& Object);

// How a run ended, beyond its figures.
struct TRunEnd {
    std::string Signal;  // the signal that stopped it ("SIGINT"), empty when none did
    std::string Error;   // the error that ended it, empty when none did
    std::string Limit;   // the limit it stopped at ("max-count", "max-bytes"), empty when none
};

// {"summary": {"job", "files": {per action}, "bytes_freed", "lines_not_written", "folders_not_read", "stopped",
// ["signal"], ["error"], ["limit"], ["owners": [{"user", "uid", "files", "bytes_freed"}]], "exit_status"}}.
std::string SummaryJson(const TRunFigures& Figures, const TRunEnd& End);
