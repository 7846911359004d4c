// The job file's section of Purgell's own settings (TJobFilters and the move to the trash): written
// after the described sections, only when a setting is in use, and read back by its own rules.
//
// The section is an empty line, the header "[Purgell Settings]" and one Key=value line per setting
// in use; exclude and skip-folder masks give one line each, in their order:
//   OlderThan=30d            NewerThan=12h            (time spans, Units.h)
//   LargerThan=1mi           SmallerThan=1gi          (sizes, Units.h)
//   ExcludeMask=*.keep       SkipFolderMask=.git      (one line per mask)
//   ShowHidden=1             RemoveEmptiedFolders=1
//   MoveToTrash=1            DeleteReadOnly=1
//   KeepNewest=7             MaxTotal=100m            (a count; a size)
//   MinFree=10%              MinFree=2gi              (a percentage or a size)
//   AgeBy=atime              (mtime, the default, is not written)
//   PurgeTrashAfter=30d      (a time span)
//   User=alice  Group=1000  ExcludeUser=root   (one line each; a name or a number)
//   MaxCount=1000  MaxBytes=10gi  MaxRate=500  (a run's limits: files, a size, files a second)
//   SkipPath=projects/keep   (one line per folder never entered)
// None of these key names is one the described reader looks for, and every line holds a "=", so
// a file holding the section reads the same by the described rules. The keys are defined in one
// table (JobFiltersFile.cpp): a key added there is written, read and known to every check.
#pragma once

#include "JobFilters.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TJobLines;

inline constexpr const char* JobFiltersHeader = "[Purgell Settings]";

// False when a mask holds a character the file cannot hold (CR, LF, character 26).
bool JobFiltersStorable(const TJobFilters& Filters);
// Appends the section, each line ended by CR LF; nothing when no setting is in use.
void AppendJobFilters(std::string& Text, const TJobFilters& Filters, bool MoveToTrash);
// How the settings read back from a saved text differ from those saved, in the user's words;
// empty when they are the same.
std::string JobFiltersDifference(const TJobFilters& Saved, const TJobFilters& Loaded);
// Whether Key is one of the section's keys (compared without regard to letter case), and all of
// them in the order they are written.
bool IsJobSettingKey(std::string_view Key);
std::vector<std::string> JobSettingKeys();
// Whether Line is Key=value with one of the section's keys (blanks around the key allowed).
bool HoldsJobSetting(std::string_view Line);
// Reads the section that starts at the first header line (case-insensitive) from line From on
// (the line after the mask section, so that a mask never reads as the header) and ends at an
// empty line or the end of the file; the defaults when there is none. False, with Error in the
// user's words, when a line of it does not read, names an unknown setting or repeats one, or
// when a line outside it holds one of its keys (blanks around the key allowed), so that no
// setting is passed over in silence.
bool ReadJobFilters(const TJobLines& Lines, int From, TJobFilters& Filters, bool& MoveToTrash,
                    std::string& Error);

// Where ReadJobFilters finds the section (its header's index, -1 when there is none, and the index
// of the empty line that ends it, or the line count), and the problems it would refuse, each with
// its line's index, in line order within the section and then outside it. A hostile file could
// hold millions: past MaxProblems they are only counted (More).
struct TJobSettingsCheck {
    static constexpr size_t MaxProblems = 500;
    int Header = -1;
    int End = 0;
    std::vector<std::pair<int, std::string>> Problems;
    size_t More = 0;
};
TJobSettingsCheck CheckJobSettings(const TJobLines& Lines, int From);

// Reads a list of exemptions (purgell --exclude-from): one a line, a line holding "/" a skip path
// (SkipPath=), any other an exclude mask (ExcludeMask=); empty lines and lines starting with "#"
// are passed over; lines end with LF, or CR LF when the text holds a CR. Strict as a job file's
// check: a line with blanks around its text, or a character a job file cannot hold, is refused,
// with its number and why in Error, and nothing is added.
bool ReadExemptions(std::string_view Text, std::vector<std::string>& Masks, std::vector<std::string>& Paths,
                    std::string& Error);
