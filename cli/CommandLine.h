// The command line of purgell: what the user asked for, checked for form before any file is touched.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that does not make sense; what() says why, in the user's words.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommandLine {
    enum class TAction { Run, Save, Help, Version, Check, Undo, PurgeTrash, Apply };

    TAction Action = TAction::Run;
    bool Preview = false;
    bool Recursive = false;
    bool Trash = false;                    // --trash: move to the trash instead of deleting
    bool HasFrom = false;
    bool HasTo = false;
    std::string FromText;
    std::string ToText;
    std::vector<std::string> Masks;
    std::vector<std::string> Directories;  // the job given by options
    std::string JobFile;                   // the job file to run (when no mask is given)
    std::string SaveFile;                  // --save
    // Purgell's own filters; -1 when not given.
    int64_t OlderThan = -1, NewerThan = -1;     // seconds
    int64_t LargerThan = -1, SmallerThan = -1;  // bytes
    std::vector<std::string> ExcludeMasks;
    std::vector<std::string> SkipDirMasks;
    bool Hidden = false;
    bool RemoveEmptyDirs = false;
    bool Force = false;                    // --force: read-only files are deleted too
    // The retention rules; -1 (or empty) when not given.
    int64_t KeepNewest = -1;                    // files
    int64_t MaxTotal = -1, MinFree = -1;        // bytes
    int64_t MinFreePercent = -1;                // percent of the file system's size
    std::string AgeBy;                          // mtime, atime, ctime or newest
    // The owner filters, by name or number as typed.
    std::vector<std::string> Users, Groups, ExcludeUsers;
    // The run's limits; -1 when not given.
    int64_t MaxCount = -1, MaxBytes = -1, MaxRate = -1;
    // The exemptions by path: folders never entered, and the files of masks and paths to read them from.
    std::vector<std::string> SkipPaths;
    std::vector<std::string> ExcludeFrom;
    // The output's form, for a job file too.
    bool NullEnds = false;                 // -0: lines end with NUL
    char LineForm = 0;                     // 'l' --long, 's' --short, 0 as the date filters have it
    bool Quiet = false;                    // -q: no lines, the summary and errors only
    bool Json = false;                     // --json: JSON Lines on standard output instead of the lines
    bool ByOwner = false;                  // --by-owner: a line per owner after the run, "owners" in the JSON
    // Plans: a preview that writes its plan, and the act on a plan written earlier.
    std::string PlanFile;                  // --plan FILE
    std::string PlanByOwnerDir;            // --plan-by-owner DIR
    std::string ApplyFile;                 // --apply FILE
    int64_t NotBefore = -1;                // --not-before: seconds; -1 when not given
    // The account of a run, for a job file too.
    std::string MetricsFile;               // --metrics: the run's figures, replaced after the run
    bool Wait = false;                     // --wait: wait for a run of the same job file to end
    std::vector<std::string> CheckFiles;   // --check: the job files to check
    bool Verbose = false;                  // -v: each refusal's reason; with --check, each clean file
    bool Lenient = false;                  // --lenient: run a job file that has findings, as it reads
    bool Undo = false;                     // --undo: put back the last trash run's files (of JobFile's runs)
    int64_t PurgeTrash = -1;               // --purge-trash: seconds, alone or after the run; -1 when not given

    bool UsesFilters() const noexcept {
        return OlderThan >= 0 || NewerThan >= 0 || LargerThan >= 0 || SmallerThan >= 0 ||
               !ExcludeMasks.empty() || !SkipDirMasks.empty() || Hidden || RemoveEmptyDirs || Force ||
               KeepNewest >= 0 || MaxTotal >= 0 || MinFree >= 0 || MinFreePercent >= 0 || !AgeBy.empty() ||
               !Users.empty() || !Groups.empty() || !ExcludeUsers.empty() || MaxCount >= 0 || MaxBytes >= 0 ||
               MaxRate >= 0 || !SkipPaths.empty() || !ExcludeFrom.empty();
    }

    bool UsesJobFile() const noexcept { return Masks.empty(); }
};

// Reads the arguments after the program name. Throws TUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The text of --help; DateExample is a date and time in the user's own format.
std::string HelpText(const std::string& DateExample);
