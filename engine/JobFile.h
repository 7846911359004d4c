// The job file's format in one place: the text written for a job, the job read back from a text
// by the reading rules (the described sections, then Purgell's own, JobFiltersFile.h), and the
// comparison of a saved job with the job its text reads back as. TPurgell's SaveJob and LoadJob
// are thin fronts over it (PurgellJobFile.cpp).
#pragma once

#include "Job.h"
#include "JobLines.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An in-use bound of a loaded job whose text did not read as a date or time: its key in the job
// file ("FromDate", "FromTime", "ToDate" or "ToTime") and its text (empty when the key is missing).
struct TUnreadableBound {
    std::string Key;
    std::string Text;
};


// ---- Writing

// The whole text of the job file, each line ended by CR LF.
std::string JobFileText(const TJob& Job, TDateTime GeneratedOn);
// The first directory or mask (or exclude or skip-folder mask) that no job file line can hold (a
// line break, character 26), in the user's words; empty when every one can be held.
std::string UnstorableItem(const TJob& Job);
// Reads Text back by the reading rules (directories judged by their text alone, not by what
// exists now) and says how the job read differs from Job, naming the line that reads otherwise
// where one does; empty when it reads back as the same job.
std::string RoundTripDifference(const TJob& Job, const std::string& Text);
// How Loaded differs from Saved in what a job file holds: the lists in order, the switches, each
// bound in use to the second, the trash and Purgell's settings; empty when the same.
std::string JobDifference(const TJob& Saved, const TJob& Loaded);

// ---- Reading


// Reads Lines into Job by the reading rules and returns 0; or returns 1 with Reason and Job's
// lists, switches and settings unchanged. Unless Purgell's section does not read, the advanced
// options are applied first (ApplyAdvancedOptions), so that a file failing the later check still
// sets them. A switch value that does not convert raises EConvertError with Job unchanged.
int ReadJob(const TJobLines& Lines, bool (*IsDirectory)(std::string_view), TJob& Job, std::string& Reason,
            std::vector<TUnreadableBound>& Unreadable);
// The advanced part: without an "[Advanced Options]" line the advanced switch goes off and the
// bounds stay; with it, the switch goes on, each use flag is read, and each bound in use takes
// its date's whole days and its time's fraction of a day. Every value is read before Job
// changes, so that a conversion error (raised) leaves it as it was. Unreadable receives each
// in-use bound whose text did not read (it loaded as 0).
void ApplyAdvancedOptions(const TStrings& Lines, TJob& Job, std::vector<TUnreadableBound>& Unreadable);
