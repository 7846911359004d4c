// TJob: one deletion job as a plain value (directories, masks, switches, date range, filters, the
// trash and the line form), with every default in one place. TPurgell is a front over one.
#pragma once

#include "DateTime.h"
#include "JobFilters.h"
#include "Strings.h"

// The form of the result lines: as the advanced switch has it (date, time and size with it, the
// path alone without), or long or short whatever the date filters.
enum class TLineForm { AsAdvanced, Long, Short };

struct TJob {
    TStringList Directories;  // listed in the order added, each once
    TStringList Masks;        // walked one after the other, in this order
    bool Recursive = false;   // subfolders are walked too
    bool Preview = false;     // only lists; beats the trash and emptied-folder removal
    // The date range: kept while the advanced switch is off, in use only while it is on. The dates
    // hold whole days and the times the fraction of a day.
    bool Advanced = false;
    bool UseFromDate = false;
    bool UseToDate = false;
    TDateTime FromDate = 0;
    TDateTime FromTime = 0;
    TDateTime ToDate = 0;
    TDateTime ToTime = 0;
    TJobFilters Filters;      // Purgell's own filters and switches
    bool Trash = false;       // files move to the trash instead of being deleted
    TLineForm LineForm = TLineForm::AsAdvanced;  // the caller's choice for a run, not in the job file
    // The caller's choice for a run, not in the job file: a preview also takes each listed file's
    // disk usage (a stat), so that its result says how much space the run would free.
    bool CountSpace = false;
    // The caller's choice for a run, not in the job file: each examined outcome's entry holds its
    // own stat whole (owner and group, every time), for a report by owner or a plan, never details
    // a retention decision lent in place of a look.
    bool FullDetails = false;

    bool operator==(const TJob&) const = default;

    // The date range as a run uses it: each bound only while the advanced switch is on.
    bool FromDateInUse() const noexcept { return Advanced && UseFromDate; }
    bool ToDateInUse() const noexcept { return Advanced && UseToDate; }
    // Whether the result lines carry date, time and size.
    bool LongLines() const noexcept {
        return LineForm == TLineForm::Long || (LineForm == TLineForm::AsAdvanced && Advanced);
    }
};
