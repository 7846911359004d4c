// purgell: runs a deletion job from a shell, cron or a systemd timer. Result lines go to standard
// output as they are produced, messages and the summary to standard error.
#include "CommandLine.h"
#include "OwnerReport.h"
#include "PlanFile.h"
#include "RunLock.h"
#include "RunJson.h"
#include "RunMetrics.h"
#include "StopSignals.h"
#include "StreamLines.h"

#include "Exceptions.h"
#include "FileSystemKind.h"
#include "HandleBudget.h"
#include "JobFile.h"
#include "JobFileCheck.h"
#include "ListedFiles.h"
#include "JobFiltersFile.h"
#include "JobLines.h"
#include "Owners.h"
#include "PathChase.h"
#include "Purgell.h"
#include "Selection.h"
#include "TextFile.h"
#include "TrustedFolder.h"
#include "Units.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum TExitCode {
    ExitDone = 0,         // the run finished and nothing was refused
    ExitRefusals = 1,     // the run finished with at least one "NOT DELETED: " line (an undo: "NOT RESTORED: ")
    ExitSetupFailed = 2,  // usage error, a job file that does not load, a missing directory, a bad bound,
                          // a listed folder whose path another user could redirect
    ExitRunFailed = 3,    // an error ended the run (or the save)
    ExitSignalled = 128,  // plus the number of the signal that stopped the run (SIGINT 130, SIGTERM 143)
};

// PURGELL_VERSION comes from the project's version in CMakeLists.txt.
const char* const VersionText =
    "purgell (Purgell) " PURGELL_VERSION "\n"
    "Copyright (C) 2026 The Purgell developers\n"
    "License MIT <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// A job that cannot be set up; what() is the message.
class TSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void Message(const std::string& Text) { std::fprintf(stderr, "purgell: %s\n", Text.c_str()); }

std::string Plural(long Count, const char* Noun) {
    return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

std::string FailureCause(const EInOutError& Error) {
    return Error.Cause().empty() ? std::string(Error.what()) : Error.Cause();
}

std::string DateExample() {
    const TDateTime sample = EncodeDate(2024, 12, 31) + EncodeTime(18, 0, 0, 0);
    return DateTimeToStr(sample);
}

// Reads the Count digits of Text at At into Value; false when one of them is not a digit.
bool ReadDigits(const std::string& Text, size_t At, size_t Count, int& Value) {
    Value = 0;
    for (size_t i = At; i < At + Count; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return false;
        Value = Value * 10 + (Text[i] - '0');
    }
    return true;
}

// An ISO 8601 date, alone or with a time to the minute or the second after a blank or a "T":
// 2024-03-10, 2024-03-10 06:00, 2024-03-10T06:00:00. False when Text is not one of these.
bool TryIsoDateTime(const std::string& Text, TDateTime& Value) {
    const size_t length = Text.size();
    if (length != 10 && length != 16 && length != 19) return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(Text, 0, 4, year) || Text[4] != '-' || !ReadDigits(Text, 5, 2, month) || Text[7] != '-' ||
        !ReadDigits(Text, 8, 2, day))
        return false;
    if (length > 10 && ((Text[10] != ' ' && Text[10] != 'T') || !ReadDigits(Text, 11, 2, hour) || Text[13] != ':' ||
                        !ReadDigits(Text, 14, 2, minute)))
        return false;
    if (length == 19 && (Text[16] != ':' || !ReadDigits(Text, 17, 2, second))) return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return false;
    Value = date + time;
    return true;
}

TDateTime ParseBound(const std::string& Option, const std::string& Text) {
    TDateTime value = 0;
    if (TryIsoDateTime(Text, value)) return value;
    if (!TryStrToDateTime(Text, value))
        throw TSetupError(Option + ": '" + Text + "' is not a date and time in your format (such as '" +
                          DateExample() + "') nor in ISO 8601 (such as '2024-12-31 18:00')");
    return value;
}

// Why a DIR given on the command line is not a folder the job can use.
std::string NotAFolderMessage(const std::string& Dir) {
    struct stat st {};
    const int error = stat(Dir.c_str(), &st) == 0 ? (S_ISDIR(st.st_mode) ? 0 : ENOTDIR) : errno;
    if (error == ENOTDIR) return "not a directory: " + Dir;
    if (error == 0 || error == ENOENT) return "no such directory: " + Dir;
    return "cannot use directory " + Dir + ": " + std::strerror(error);
}

// Dir joined to the working folder when it is relative, as text: no link resolved, nothing else
// changed. A saved job then acts on the folder it was saved for, wherever it runs.
std::string AbsoluteFolder(const std::string& Dir) {
    if (!Dir.empty() && Dir[0] == '/') return Dir;
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) throw TSetupError(std::string("cannot tell the working folder: ") + std::strerror(errno));
        buffer.resize(buffer.size() * 2);
    }
    const std::string cwd = buffer.data();
    return cwd + (cwd.back() == '/' ? "" : "/") + Dir;
}

// The folder given earlier that the engine takes for Dir (it compares folders without regard to
// letter case); Dir itself when there is none.
std::string EarlierSameFolder(const std::vector<std::string>& Given, const std::string& Dir) {
    for (const std::string& earlier : Given)
        if (SameText(earlier, Dir)) return earlier;
    return Dir;
}

// The job's folders: absolute when the job is saved, as typed for a direct run. Two folders that
// the engine takes for one are an error, never a folder dropped in silence.
void AddFolders(const TCommandLine& Cmd, TPurgell& Job) {
    std::vector<std::string> added;
    for (const std::string& typed : Cmd.Directories) {
        const std::string dir = Cmd.Action == TCommandLine::TAction::Save ? AbsoluteFolder(typed) : typed;
        const int result = Job.AddDirectory(dir);
        if (result == 1) throw TSetupError(NotAFolderMessage(typed));
        if (result == 2)
            throw TSetupError("the folders " + EarlierSameFolder(added, dir) + " and " + dir +
                              " are one folder to a Purgell job, which compares folder names without regard "
                              "to letter case; give only one of them, or run them as two jobs");
        added.push_back(dir);
    }
}

// --exclude-from FILE: read as a job file is, strictly, and as root only when no other user could
// have written it.
void ReadExemptionFile(const std::string& File, std::vector<std::string>& Masks, std::vector<std::string>& Paths) {
    if (geteuid() == 0)
        if (const std::string reason = WhyRootMayNotTrust(File); !reason.empty())
            throw TSetupError("refusing to read --exclude-from " + File + " as root: " + reason);
    std::string text;
    try {
        text = ReadFileBytes(File, MaxJobFileBytes);
    } catch (const EInOutError& e) {
        throw TSetupError("cannot read --exclude-from " + File + ": " + FailureCause(e));
    }
    std::string error;
    if (!ReadExemptions(text, Masks, Paths, error)) throw TSetupError("--exclude-from " + File + ": " + error);
}

// The owners named must be known to the system: a typo must not make a filter that holds nothing back.
void RefuseUnknownOwners(const TCommandLine& Cmd) {
    for (const auto* users : {&Cmd.Users, &Cmd.ExcludeUsers})
        for (const std::string& user : *users) {
            uid_t uid = 0;
            if (!FindUserId(user, uid)) throw TSetupError((users == &Cmd.Users ? "--user: " : "--exclude-user: ") +
                                                          OwnerNotFound("user", user));
        }
    for (const std::string& group : Cmd.Groups) {
        gid_t gid = 0;
        if (!FindGroupId(group, gid)) throw TSetupError("--group: " + OwnerNotFound("group", group));
    }
}

// A skip path names a folder below a listed folder, by the text the job's folders have: one below
// none of them would skip nothing, which the user did not mean.
void RefuseStraySkipPaths(const std::vector<std::string>& Paths, const TPurgell& Job) {
    TStringList folders;
    Job.GetDirectories(folders);
    for (const std::string& path : Paths) {
        bool below = false;
        for (const std::string& dir : folders.Lines()) below = below || !SkipPathBelow(dir, path).empty();
        if (!below)
            throw TSetupError("the skip path " + path + " names no folder below a listed folder (give it as a path "
                              "below a DIR as the DIR is typed, or relative to each DIR, without '..')");
    }
}

// Purgell's own settings beyond the described job's switches: owners, limits and exemptions.
void SetUpSettingsFromOptions(const TCommandLine& Cmd, TPurgell& Job) {
    RefuseUnknownOwners(Cmd);
    TJobFilters filters = Job.GetFilters();
    filters.Users = Cmd.Users;
    filters.Groups = Cmd.Groups;
    filters.ExcludeUsers = Cmd.ExcludeUsers;
    filters.MaxCount = Cmd.MaxCount;
    filters.MaxBytes = Cmd.MaxBytes;
    filters.MaxRate = Cmd.MaxRate;
    filters.SkipPaths = Cmd.SkipPaths;
    for (const std::string& file : Cmd.ExcludeFrom) ReadExemptionFile(file, filters.ExcludeMasks, filters.SkipPaths);
    RefuseStraySkipPaths(filters.SkipPaths, Job);
    Job.SetFilters(filters);
}

// The job given by options: directories, masks, switches and the date range.
void SetUpJobFromOptions(const TCommandLine& Cmd, TPurgell& Job) {
    AddFolders(Cmd, Job);
    for (const std::string& mask : Cmd.Masks) Job.AddMask(mask);
    Job.SetRecursive(Cmd.Recursive);
    Job.SetPreview(Cmd.Preview);
    Job.SetTrash(Cmd.Trash);
    Job.SetOlderThan(Cmd.OlderThan);
    Job.SetNewerThan(Cmd.NewerThan);
    Job.SetLargerThan(Cmd.LargerThan);
    Job.SetSmallerThan(Cmd.SmallerThan);
    for (const std::string& mask : Cmd.ExcludeMasks) Job.AddExcludeMask(mask);
    for (const std::string& mask : Cmd.SkipDirMasks) Job.AddSkipFolderMask(mask);
    Job.SetShowHidden(Cmd.Hidden);
    Job.SetRemoveEmptiedFolders(Cmd.RemoveEmptyDirs);
    Job.SetDeleteReadOnly(Cmd.Force);
    Job.SetKeepNewest(Cmd.KeepNewest);
    Job.SetMaxTotal(Cmd.MaxTotal);
    if (Cmd.MinFreePercent >= 0) Job.SetMinFreePercent(Cmd.MinFreePercent);
    else Job.SetMinFree(Cmd.MinFree);
    TAgeBasis basis = TAgeBasis::Mtime;
    if (ParseAgeBasis(Cmd.AgeBy, basis)) Job.SetAgeBy(basis);
    SetUpSettingsFromOptions(Cmd, Job);
    if (!Cmd.HasFrom && !Cmd.HasTo) return;
    // Both bounds are read before anything is set, so that a bad one leaves no half range.
    const TDateTime from = Cmd.HasFrom ? ParseBound("--from", Cmd.FromText) : 0;
    const TDateTime to = Cmd.HasTo ? ParseBound("--to", Cmd.ToText) : 0;
    Job.SetAdvanced(true);
    Job.SetUseFromDate(Cmd.HasFrom);
    Job.SetUseToDate(Cmd.HasTo);
    Job.SetFromDate(from);
    Job.SetFromTime(from);
    Job.SetToDate(to);
    Job.SetToTime(to);
}

// A bound in use that did not read would run as 30 December 1899 (a lower bound would let every
// older file through), so such a job is not run.
void RefuseUnreadableBounds(const TCommandLine& Cmd, const TPurgell& Job) {
    if (Job.UnreadableBounds().empty()) return;
    std::string named;
    for (const TUnreadableBound& bound : Job.UnreadableBounds())
        named += (named.empty() ? "" : ", ") + bound.Key +
                 (bound.Text.empty() ? " (missing or empty)" : "='" + bound.Text + "'");
    throw TSetupError("cannot run the job file " + Cmd.JobFile + ": its date range does not read in your date and "
                      "time format (such as '" + DateExample() + "'): " + named);
}

// As cron, sudo and sshd refuse their files: root runs no job file that another user could have
// written, since its folders would then be that user's choice.
void RefuseUntrustedJobFileAsRoot(const std::string& Path) {
    if (geteuid() != 0) return;
    const std::string reason = WhyRootMayNotTrust(Path);
    if (!reason.empty()) throw TSetupError("refusing to run the job file " + Path + " as root: " + reason);
}

// Each finding in the GNU form, FILE:LINE: message (Kind, such as "warning: ", before the message).
void PrintFindings(const std::string& JobFile, const std::vector<TJobFinding>& Findings, const char* Kind = "") {
    for (const TJobFinding& finding : Findings)
        std::fprintf(stderr, "%s:%d: %s%s\n", JobFile.c_str(), finding.Line, Kind, finding.Message.c_str());
}

// A run acts only on a job file whose text says what the reader reads: its findings are printed
// and refuse the run, or with --lenient are printed as warnings. Returns why the file could not be
// read for the check (the load then says it in its own words), empty when it was checked.
std::string RefuseFindings(const TCommandLine& Cmd) {
    std::vector<TJobFinding> findings;
    try {
        findings = CheckJobFile(Cmd.JobFile);
    } catch (const EInOutError& e) {
        return FailureCause(e);
    }
    // A listed folder that this machine lacks is not a fault of the text: the load names it.
    if (std::all_of(findings.begin(), findings.end(), [](const TJobFinding& F) { return F.MissingFolder; })) return {};
    PrintFindings(Cmd.JobFile, findings, Cmd.Lenient ? "warning: " : "");
    if (Cmd.Lenient) return {};
    throw TSetupError("not running the job file " + Cmd.JobFile + ": its text does not say what the reader reads "
                      "(above); mend it, or give --lenient to run it as it reads");
}

// The switch of JobFile whose value stopped the load, as "line 8: RecursiveDirs: 'yes' is not a
// valid integer value"; Raised, the conversion error's own text, when the file no longer shows it.
std::string UnconvertedSwitchText(const std::string& JobFile, const std::string& Raised) {
    try {
        const TJobFinding named = UnconvertedSwitch(ReadFileBytes(JobFile, MaxJobFileBytes));
        if (named.Line > 0) return "line " + std::to_string(named.Line) + ": " + named.Message;
    } catch (const EInOutError&) {
    }
    return Raised;
}

void LoadJobFile(const TCommandLine& Cmd, TPurgell& Job) {
    RefuseUntrustedJobFileAsRoot(Cmd.JobFile);
    const std::string unchecked = RefuseFindings(Cmd);
    Job.SetFileName(Cmd.JobFile);
    int result = 0;
    try {
        result = Job.LoadJob();
    } catch (const EConvertError& e) {
        throw TSetupError("cannot run the job file " + Cmd.JobFile + ": a switch value is not a number: " +
                          UnconvertedSwitchText(Cmd.JobFile, e.what()));
    } catch (const EInOutError& e) {
        throw TSetupError(e.Cause().empty() ? std::string(e.what())
                                            : "cannot read the job file " + Cmd.JobFile + ": " + e.Cause());
    } catch (const std::exception& e) {
        throw TSetupError(e.what());
    }
    if (result != 0) throw TSetupError("cannot run the job file " + Cmd.JobFile + ": " + Job.LoadFailureReason());
    // The load read the file that the check could not: it changed in between, and no file runs unchecked.
    if (!unchecked.empty()) throw TSetupError("cannot check the job file " + Cmd.JobFile + ": " + unchecked);
    RefuseUnreadableBounds(Cmd, Job);
    if (Cmd.Preview) Job.SetPreview(true);  // the command line's preview wins over the file's switch
    if (Cmd.Trash) Job.SetTrash(true);      // and so does its trash: never a delete instead
}

// The findings of one job file in the GNU form, FILE:LINE: message, on standard error; a file that
// cannot be read gives its reason at line 0. Returns how many there were.
size_t ReportFindings(const std::string& JobFile) {
    std::vector<TJobFinding> findings;
    try {
        findings = CheckJobFile(JobFile);
    } catch (const EInOutError& e) {
        findings.push_back({0, "cannot read the job file: " + FailureCause(e)});
    }
    PrintFindings(JobFile, findings);
    return findings.size();
}

// --check: every file is read and reported, none is run.
int CheckJobFiles(const TCommandLine& Cmd) {
    bool allClean = true;
    for (const std::string& file : Cmd.CheckFiles) {
        const size_t count = ReportFindings(file);
        allClean = allClean && count == 0;
        if (count == 0 && Cmd.Verbose) Message(file + ": clean");
    }
    return allClean ? ExitDone : ExitSetupFailed;
}

int SaveJobFile(const TCommandLine& Cmd, TPurgell& Job) {
    Job.SetFileName(Cmd.SaveFile);
    const int result = Job.SaveJob();
    if (result == 0) {
        Message("job saved to " + Cmd.SaveFile);
        return ExitDone;
    }
    Message("cannot save the job: " + Job.SaveFailureReason());
    return ExitRunFailed;
}

// "moved to the trash" names the trash folders the files went to.
std::string DoneText(const TPurgell& Job) {
    const long done = Job.GetRunResult().Done();
    if (!Job.GetTrash()) return Plural(done, "file") + " deleted";
    TStringList locations;
    Job.GetTrashLocations(locations);
    std::string where;
    for (const std::string& location : locations.Lines()) where += (where.empty() ? " (" : ", ") + location;
    return Plural(done, "file") + " moved to the trash" + (where.empty() ? "" : where + ")");
}

// The counts are the engine's run result, never read from the lines.
// Lost: the lines (or JSON objects) that an output which failed never got.
void PrintSummary(const TPurgell& Job, size_t Unreadable, int Lost, const std::string& Prefix = "") {
    const TRunResult& result = Job.GetRunResult();
    // The space: what a delete freed, what a preview's delete would free; a trash run frees none.
    const std::string space = FormatDiskSpace(result.Freed);
    std::string text =
        Prefix + (Job.GetPreview() ? Plural(result.Listed, "file") + " listed in preview, nothing deleted, would free " + space
                                   : DoneText(Job) + ", " + std::to_string(result.NotDone()) + " not deleted" +
                                         (Job.GetTrash() ? "" : ", " + space + " freed"));
    if (result.FoldersRemoved > 0) text += "; " + Plural(result.FoldersRemoved, "emptied folder") + " removed";
    if (Unreadable > 0) text += "; " + Plural(static_cast<int>(Unreadable), "folder") + " could not be read";
    if (Lost > 0) text += "; " + std::to_string(Lost) + " of their lines could not be written";
    Message(text);
}

// The option of the limit a run stopped at, as the JSON names it; empty when none.
std::string LimitOption(TRunLimit Limit) {
    switch (Limit) {
        case TRunLimit::None: return {};
        case TRunLimit::Count: return "max-count";
        case TRunLimit::Bytes: return "max-bytes";
    }
    return {};
}

// A run that stopped at a limit did what it was asked: a note, not an error.
void PrintLimitNote(const TPurgell& Job) {
    const TJobFilters& filters = Job.GetFilters();
    switch (Job.GetRunResult().Limit) {
        case TRunLimit::None: return;
        case TRunLimit::Count:
            Message("the run stopped at its limit of " + Plural(static_cast<long>(filters.MaxCount), "file") +
                    " (--max-count); the files left go in a later run");
            return;
        case TRunLimit::Bytes:
            Message("the run stopped at its limit of " + FormatSize(filters.MaxBytes) +
                    " (--max-bytes): the next file would have gone past it; the files left go in a later run");
            return;
    }
}

// With -v: why each refused entry or emptied folder was not deleted, as the system said it, or
// "read-only file" for one refused without trying. A refusal whose reason was said already (the
// trash's) has no error of its own and no line here.
void PrintRefusalReason(const TEntryOutcome& Outcome) {
    const std::string reason = RefusalReason(Outcome);
    if (reason.empty()) return;
    if (Outcome.Kind == TOutcome::FolderRefused) Message("not deleted: " + std::string(Outcome.Folder) + "/: " + reason);
    else if (Outcome.Kind == TOutcome::Refused)
        Message("not deleted: " + std::string(Outcome.Folder) + "/" + Outcome.Rec->Name + ": " + reason);
}

// With -v: why a retention rule kept a file. One that changed after the decision was said already.
void PrintKeptReason(const TEntryOutcome& Outcome, int64_t KeepNewest) {
    if (Outcome.Kind != TOutcome::Kept) return;
    const std::string reason = KeptReason(Outcome.KeptBy, KeepNewest);
    if (!reason.empty()) Message("kept " + std::string(Outcome.Folder) + "/" + Outcome.Rec->Name + ": " + reason);
}

// Names each folder the run could not read, or could not finish because it was moved away during
// the run, once, so that a scheduled clean-up that left files behind says where. The exit status
// does not change: nothing was refused.
class TUnreadableFolders {
public:
    explicit TUnreadableFolders(TPurgell& Job) : FJob(Job) {
        FJob.SetOnUnreadableDirectory([this](const std::string& Path, int Error) {
            if (FReported.insert(Path).second) Message("cannot read " + Path + ": " + std::strerror(Error));
        });
        FJob.SetOnMovedDirectory([this](const std::string& Path) {
            if (FReported.insert(Path).second)
                Message(Path + " was moved away or removed during the run; the run went on without it");
        });
        FJob.SetOnUnsafeDirectory([this](const std::string& Path, const std::string& Reason) {
            if (FUnsafe.insert(Path).second) Message("refusing the folder " + Path + ", which was not walked: " + Reason);
        });
    }
    ~TUnreadableFolders() {
        FJob.SetOnUnreadableDirectory({});
        FJob.SetOnMovedDirectory({});
        FJob.SetOnUnsafeDirectory({});
    }
    TUnreadableFolders(const TUnreadableFolders&) = delete;
    TUnreadableFolders& operator=(const TUnreadableFolders&) = delete;

    size_t Count() const noexcept { return FReported.size(); }
    // Listed folders refused because another user could redirect their path.
    size_t UnsafeCount() const noexcept { return FUnsafe.size(); }

private:
    TPurgell& FJob;
    std::set<std::string> FReported;
    std::set<std::string> FUnsafe;
};

void ApplyOutputForm(const TCommandLine& Cmd, TPurgell& Job) {
    if (Cmd.LineForm == 'l') Job.SetLineForm(TPurgell::TLineForm::Long);
    if (Cmd.LineForm == 's') Job.SetLineForm(TPurgell::TLineForm::Short);
}

std::string StoppedPrefix() {
    const int signal = TStopOnSignals::Signal();
    return signal == 0 ? "" : "stopped by " + SignalName(signal) + ": ";
}

// What the run did with its entries, by the names --metrics gives them.
std::vector<std::pair<std::string, int64_t>> FilesByAction(const TRunResult& result) {
    return {{"listed", result.Listed},
            {"deleted", result.Deleted},
            {"trashed", result.Trashed},
            {"refused", result.NotDone()},
            {"removed-folder", result.FoldersRemoved}};
}

// The file --metrics replaces: its folder, reached and checked before any file is touched (it
// must be there, trusted and writable), and its name there. Empty without --metrics.
struct TMetricsTarget {
    std::optional<TTrustedFolder> Folder;
    std::string Name;
};

TMetricsTarget OpenMetricsTarget(const std::string& File) {
    TMetricsTarget target;
    if (File.empty()) return target;
    try {
        target.Folder = TTrustedFolder::OfFile(File, target.Name);
        target.Folder->CheckWritable(target.Name);
    } catch (const EInOutError& e) {
        throw TSetupError("--metrics " + File + ": " + FailureCause(e));
    }
    return target;
}

// The run's figures replace the metrics file in one step; returns the exit status, made 3 when
// they could not be written (a scheduled job must not look fine to its monitor).
int WriteMetrics(const TCommandLine& Cmd, const TMetricsTarget& Target, TRunFigures Figures, int ExitCode) {
    if (!Target.Folder) return ExitCode;
    Figures.Job = JobName(Cmd.JobFile);
    Figures.ExitStatus = ExitCode;
    try {
        Target.Folder->WriteFile(Target.Name, MetricsText(Figures));
    } catch (const EInOutError& e) {
        Message("cannot write the metrics file " + Cmd.MetricsFile + ": " + FailureCause(e));
        return ExitCode < ExitSignalled ? ExitRunFailed : ExitCode;
    } catch (const std::exception& e) {
        Message(std::string("cannot write the metrics: ") + e.what());
        return ExitCode < ExitSignalled ? ExitRunFailed : ExitCode;
    }
    return ExitCode;
}

// The lines go out in batches (TStreamLines): at the disk's speed, and each within a few
// milliseconds, so that a terminal or a log follows the run; the handlers above make every batch
// reach the output before the process ends, whatever signal comes. Out is what reaches standard
// output: the lines, or with --json the JSON lines (the result lines are then only counted).
// Failure gets the error that ended the run.
int RunLines(TPurgell& Job, TStreamLines& Lines, TStreamLines& Out, const TUnreadableFolders& Unreadable,
             std::string& Failure, const std::function<void(TStrings&)>& Act) {
    try {
        Act(Lines);
        Out.Flush();
    } catch (const std::exception& e) {
        // A reader that went away, or a file-size limit, ends the run as its signal would, also
        // when that signal is ignored.
        if (Out.WriteError() == EPIPE) TStopOnSignals::Record(SIGPIPE);
        if (Out.WriteError() == EFBIG) TStopOnSignals::Record(SIGXFSZ);
        if (TStopOnSignals::Signal() == 0) {
            try {
                Out.Flush();  // the lines so far, before the summary
            } catch (const std::exception&) {
            }
            PrintSummary(Job, Unreadable.Count(), Out.LostCount());
            Failure = e.what();
            Message("the run stopped: " + Failure);
            return ExitRunFailed;
        }
    }
    PrintSummary(Job, Unreadable.Count(), Out.LostCount(), StoppedPrefix());
    PrintLimitNote(Job);
    // As shells expect of a program that a signal ended: 128 plus its number.
    if (TStopOnSignals::Signal() != 0) return ExitSignalled + TStopOnSignals::Signal();
    // A listed folder refused as unsafe is a job that must be mended before it can run whole.
    if (Unreadable.UnsafeCount() > 0) return ExitSetupFailed;
    return Job.GetRunResult().NotDone() > 0 ? ExitRefusals : ExitDone;
}

// What would keep a set-up job from running as it says, found before any file is touched: a folder
// on a kernel pseudo file system (as the window refuses it), or a limit of open files below what
// the run needs (it would leave folders or files undone).
void CheckRunnable(const TPurgell& Job) {
    TStringList folders;
    Job.GetDirectories(folders);
    for (const std::string& dir : folders.Lines())
        if (const std::string kind = PseudoFileSystemName(dir); !kind.empty())
            throw TSetupError("refusing the folder " + dir + ": it is on the kernel's " + kind +
                              " file system, whose entries are the system's state, not files to delete");
    if (const std::string shortage = OpenFileShortage(RunHandleBudget(Job.GetJob())); !shortage.empty()) throw TSetupError(shortage);
}

void NotPurged(const std::string& Path, const std::string& Reason) {
    Message("cannot purge the trash entry of " + Path + ": " + Reason);
}

// Each record file an undo or a purge did not read, with the reason; true when there was one.
bool ReportIgnoredRecords(const std::vector<TIgnoredRecord>& Ignored) {
    for (const TIgnoredRecord& record : Ignored) Message("ignoring the trash record " + record.File + ": " + record.Reason);
    return !Ignored.empty();
}

// The summary of a purge of the entries of Purgell's runs SPAN or older: what was freed. ExitCode
// is the run's before it, made 1 when an entry due could not be removed, a record was not read or
// the records' folder was refused (then nothing was purged; 2 for a purge alone).
int ReportPurge(int64_t Span, const TPurgeOutcome& Outcome, int ExitCode, bool Alone) {
    if (!Outcome.Refusal.empty()) {
        Message("no trash entries purged: " + Outcome.Refusal);
        return Alone ? ExitSetupFailed : ExitCode == ExitDone ? ExitRefusals : ExitCode;
    }
    const bool ignored = ReportIgnoredRecords(Outcome.Ignored);
    // Alone, a purge takes the entries of every job's runs; after a run, of that job's only.
    Message(std::to_string(Outcome.Purged) + (Outcome.Purged == 1 ? " trash entry" : " trash entries") +
            (Alone ? " of all jobs" : " of this job") + " older than " + FormatTimeSpan(Span) + " purged, " + std::to_string(Outcome.Bytes) + " bytes freed" +
            (Outcome.NotPurged > 0 ? ", " + std::to_string(Outcome.NotPurged) + " could not be removed" : ""));
    return (Outcome.NotPurged > 0 || ignored) && ExitCode == ExitDone ? ExitRefusals : ExitCode;
}

// --json: the summary object, last on standard output; a write that fails changes nothing more
// (the run's own lines met it first, or the reader left at the end).
void WriteJsonSummary(TStreamLines& Json, const TRunFigures& Figures, const std::string& Failure,
                      const std::string& Limit) {
    const int signal = TStopOnSignals::Signal();
    try {
        Json.Add(SummaryJson(Figures, {signal == 0 ? "" : SignalName(signal), Failure, Limit}));
        Json.Flush();
    } catch (const std::exception&) {
    }
}

// What a run with --plan or --plan-by-owner writes after its preview.
struct TPlanCollector {
    std::vector<TSearchRec> Details;  // each listed file's own stat, in the order listed
};

// The retention rules in use, as a plan's "rule" names them.
std::string RetentionNames(const TJobFilters& Filters) {
    std::string names;
    const auto add = [&](bool InUse, const char* Name) {
        if (InUse) names += (names.empty() ? "" : ",") + std::string(Name);
    };
    add(Filters.KeepNewest > 0, "keep-newest");
    add(Filters.MaxTotal >= 0, "max-total");
    add(Filters.MinFreeInUse(), "min-free");
    return names;
}

// Writes the plans a preview made; returns the exit status, 3 when one could not be written.
int WritePlans(const TCommandLine& Cmd, const TPurgell& Job, TPlanCollector& Collected, int ExitCode) {
    if (Cmd.PlanFile.empty() && Cmd.PlanByOwnerDir.empty()) return ExitCode;
    const TListedFiles* listed = Job.GetListed();
    if (listed == nullptr || ExitCode >= ExitRunFailed) {
        Message("no plan written: the preview did not run to its end");
        return ExitCode >= ExitRunFailed ? ExitCode : ExitRunFailed;
    }
    TPlanSource source;
    source.Listed = listed;
    source.Details = std::move(Collected.Details);
    TStringList masks;
    Job.GetMasks(masks);
    source.Masks = masks.Lines();
    source.Retention = RetentionNames(Job.GetFilters());
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    source.CreatedNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    try {
        if (Cmd.UsesJobFile()) {
            source.Job.File = Cmd.JobFile;
            source.Job.FileBytes = ReadFileBytes(Cmd.JobFile, MaxJobFileBytes);
        } else {
            TJob planned = Job.GetJob();
            planned.Preview = false;  // the plan's own preview: the job plans a run that acts
            source.Job.Text = JobFileText(planned, Now());
        }
        if (!Cmd.PlanFile.empty()) {
            WritePlan(Cmd.PlanFile, source);
            Message("plan of " + Plural(static_cast<long>(listed->FileCount()), "file") + " written to " + Cmd.PlanFile);
        }
        if (!Cmd.PlanByOwnerDir.empty()) {
            WritePlansByOwner(Cmd.PlanByOwnerDir, source);
            Message("the plan of each owner written to " + Cmd.PlanByOwnerDir);
        }
    } catch (const std::exception& e) {
        Message(e.what());
        return ExitRunFailed;
    }
    return ExitCode;
}

int RunJob(TPurgell& Job, const TCommandLine& Cmd, const TMetricsTarget& Metrics,
           const std::function<void(TStrings&)>& Act = {}, const TListedCounts* Left = nullptr) {
    // From before the first line to after the summary: a signal never ends the process half way.
    const TStopOnSignals stopOnSignals(Job);
    const auto startedAt = std::chrono::system_clock::now();
    const auto started = std::chrono::steady_clock::now();
    TStreamLines lines(Cmd.Quiet || Cmd.Json ? -1 : STDOUT_FILENO, Cmd.NullEnds ? '\0' : '\n');
    // --json: an object for each outcome instead of its line (none with -q), and the summary.
    std::optional<TStreamLines> json;
    if (Cmd.Json) json.emplace(STDOUT_FILENO);
    TJsonObject object;
    const TUnreadableFolders unreadable(Job);
    Job.SetOnTrashUnusable([](const std::string& Dir, const std::string& Reason) {
        Message("cannot move the files of " + Dir + " to the trash: " + Reason);
    });
    Job.SetOnTrashRefused([](const std::string& Path, const std::string& Reason) {
        Message("cannot move " + Path + " to the trash: " + Reason);
    });
    Job.SetOnChangedSinceDecision([](const std::string& Path) {
        Message("kept " + Path + ": it changed after the run decided on it");
    });
    Job.SetOnNotPurged(NotPurged);
    const bool jsonEntries = Cmd.Json && !Cmd.Quiet;
    // -v: also each file a retention rule kept, with the rule (a JSON object "kept" too).
    Job.SetReportKept(Cmd.Verbose);
    TOwnerTally owners;
    TPlanCollector planned;
    const bool planning = !Cmd.PlanFile.empty() || !Cmd.PlanByOwnerDir.empty();
    Job.SetFullDetails(Cmd.ByOwner || planning);
    Job.SetKeepListed(planning);
    if (Cmd.Verbose || jsonEntries || Cmd.ByOwner || planning)
        Job.SetOnOutcome([&](const TEntryOutcome& Outcome) {
            if (planning && Outcome.Kind == TOutcome::Listed) planned.Details.push_back(*Outcome.Rec);
            if (Cmd.ByOwner) owners.Count(Outcome);
            if (Cmd.Verbose) PrintRefusalReason(Outcome);
            if (Cmd.Verbose) PrintKeptReason(Outcome, Job.GetKeepNewest());
            if (!jsonEntries) return;
            OutcomeJson(Outcome, object);
            json->Add(object.Text());
        });
    // The summary says how much space the run frees, or a preview's would.
    Job.SetCountSpace(true);
    std::string failure;
    int exitCode = RunLines(Job, lines, json ? *json : lines, unreadable, failure,
                            Act ? Act : std::function<void(TStrings&)>([&](TStrings& Lines) { Job.Run(Lines); }));
    Job.SetOnOutcome({});  // it holds this run's streams
    exitCode = WritePlans(Cmd, Job, planned, exitCode);
    TRunFigures figures;
    if (Left) {
        const long went = Job.GetRunResult().Done();
        figures.Planned = TPlanCounts{went, Left->Changed, Left->Gone};
        Message("of the plan: " + Plural(went, "file") + (Job.GetTrash() ? " moved to the trash, " : " deleted, ") +
                std::to_string(Left->Changed) + " changed since it was planned, " + std::to_string(Left->Gone) +
                " gone");
    }
    if (Cmd.ByOwner) {
        figures.Owners = owners.Figures();
        for (const TOwnerFigures& owner : *figures.Owners) Message(OwnerLine(owner, Job.GetPreview(), Job.GetTrash()));
    }
    figures.StartTime = std::chrono::duration<double>(startedAt.time_since_epoch()).count();
    figures.Duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    figures.Files = FilesByAction(Job.GetRunResult());
    figures.UnreadableFolders = static_cast<int64_t>(unreadable.Count());
    figures.BytesFreed = Job.GetRunResult().Freed;
    figures.LostLines = (json ? *json : lines).LostCount();
    exitCode = WriteMetrics(Cmd, Metrics, figures, exitCode);
    // The engine purges after a run that changed files and was not stopped (a signal asked it to end).
    if (const std::optional<TPurgeOutcome>& purge = Job.GetTrashPurge())
        exitCode = ReportPurge(Job.GetPurgeTrashAfter(), *purge, exitCode, false);
    if (json) {
        figures.Job = JobName(Cmd.JobFile);
        figures.ExitStatus = exitCode;
        WriteJsonSummary(*json, figures, failure, LimitOption(Job.GetRunResult().Limit));
    }
    return exitCode;
}

// --apply PLAN [--not-before SPAN]: deletes (or with --trash moves) exactly the plan's files that
// are still the files planned, folder by folder as the plan is read.
int RunApply(const TCommandLine& Cmd) {
    std::optional<TPlanReader> plan;
    TPurgell job;
    TMetricsTarget metrics;
    try {
        metrics = OpenMetricsTarget(Cmd.MetricsFile);
        plan.emplace(Cmd.ApplyFile, Cmd.NotBefore);
        job.SetTrash(Cmd.Trash);
        job.SetDeleteReadOnly(Cmd.Force);
        TJobFilters filters;
        filters.DeleteReadOnly = Cmd.Force;
        filters.MaxCount = Cmd.MaxCount;
        filters.MaxBytes = Cmd.MaxBytes;
        filters.MaxRate = Cmd.MaxRate;
        job.SetFilters(filters);
    } catch (const TPlanError& e) {
        Message(e.what());
        return ExitSetupFailed;
    } catch (const TSetupError& e) {
        Message(e.what());
        return ExitSetupFailed;
    }
    ApplyOutputForm(Cmd, job);
    TListedCounts left;
    return RunJob(job, Cmd, metrics, [&](TStrings& Lines) {
        job.RunPlanned([&](TListedFiles& Into) { return plan->NextGroup(Into); }, Lines, left);
    }, &left);
}

// A closed standard output (">&-") is held open on /dev/null, so that no file or folder the run opens
// gets its number; returns whether it was closed.
bool HoldClosedStandardOutput() {
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return false;
    const int held = open("/dev/null", O_WRONLY);
    if (held >= 0 && held != STDOUT_FILENO) {
        dup2(held, STDOUT_FILENO);
        close(held);
    }
    return true;
}

// As find and systemd do: the soft limit of open files is raised to the hard one, so that the walk
// keeps more folders open (under a low limit it reopens them, which costs only speed).
void RaiseOpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// "--undo [JOBFILE]": one line per file put back, "NOT RESTORED: " and the path for one that
// cannot be, with its reason on standard error; exit 1 then. A preview only lists.
int RunUndo(const TCommandLine& Cmd) {
    // As a run of the job file does: an undo of a job never overlaps a run of it, which could
    // still be adding to the record the undo would take.
    TRunLock lock;
    const TRunLock::TResult locked =
        Cmd.JobFile.empty() ? TRunLock::TResult::Held : lock.Take(Cmd.JobFile, false, nullptr);
    if (locked == TRunLock::TResult::Busy) {
        Message("a run of " + Cmd.JobFile + " is in progress; undo it once that run has ended");
        return ExitSetupFailed;
    }
    if (locked == TRunLock::TResult::Unavailable) {
        Message("cannot take the lock of " + Cmd.JobFile + ": " + lock.Reason());
        return ExitSetupFailed;
    }
    TPurgell job;
    job.SetPreview(Cmd.Preview);
    if (!Cmd.JobFile.empty()) job.SetFileName(Cmd.JobFile);
    job.SetOnNotRestored([](const std::string& Path, const std::string& Reason) {
        Message("cannot restore " + Path + ": " + Reason);
    });
    TStreamLines lines(STDOUT_FILENO, Cmd.NullEnds ? '\0' : '\n');
    TUndoOutcome outcome;
    try {
        outcome = job.UndoLastTrashRun(lines, !Cmd.JobFile.empty());
        lines.Flush();
    } catch (const std::exception& e) {
        Message(std::string("the undo stopped: ") + e.what());
        return ExitRunFailed;
    }
    if (!outcome.Refusal.empty()) {
        Message("nothing undone: " + outcome.Refusal);
        return ExitSetupFailed;
    }
    const bool ignored = ReportIgnoredRecords(outcome.Ignored);
    if (!outcome.Found) {
        Message(Cmd.JobFile.empty() ? "no trash run to undo" : "no trash run of " + Cmd.JobFile + " to undo");
        return ignored ? ExitRefusals : ExitDone;
    }
    Message(Plural(outcome.Restored, "file") + (Cmd.Preview ? " would be restored, " : " restored, ") +
            std::to_string(outcome.NotRestored) + " not restored");
    return outcome.NotRestored > 0 || ignored ? ExitRefusals : ExitDone;
}

// The figures of a run that did not start (a job that does not load, a run of it in progress):
// its exit status, no file, so that the monitor sees the job did not run.
TRunFigures NotStartedFigures(std::chrono::system_clock::time_point StartedAt, std::chrono::steady_clock::time_point Started) {
    TRunFigures figures;
    figures.StartTime = std::chrono::duration<double>(StartedAt.time_since_epoch()).count();
    figures.Duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    figures.Files = FilesByAction(TRunResult());
    return figures;
}

int Main(const std::vector<std::string>& Args, bool StdoutClosed) {
    const auto startedAt = std::chrono::system_clock::now();
    const auto started = std::chrono::steady_clock::now();
    TCommandLine cmd;
    try {
        cmd = ParseCommandLine(Args);
    } catch (const TUsageError& e) {
        Message(e.what());
        std::fprintf(stderr, "Try 'purgell --help'.\n");
        return ExitSetupFailed;
    }
    // Every run given --metrics writes it, whatever its end, once the file's folder is known to
    // take it: a run that cannot start says so to the monitor too.
    TMetricsTarget metrics;
    if (cmd.Action == TCommandLine::TAction::Run || cmd.Action == TCommandLine::TAction::Save) {
        try {
            metrics = OpenMetricsTarget(cmd.MetricsFile);
        } catch (const TSetupError& e) {
            Message(e.what());
            return ExitSetupFailed;
        }
    }
    const auto notStarted = [&](int ExitCode) {
        return cmd.Action == TCommandLine::TAction::Run
                   ? WriteMetrics(cmd, metrics, NotStartedFigures(startedAt, started), ExitCode)
                   : ExitCode;
    };
    const bool linesWanted = cmd.Action != TCommandLine::TAction::Save && cmd.Action != TCommandLine::TAction::Check &&
                             cmd.Action != TCommandLine::TAction::PurgeTrash && !(cmd.Action == TCommandLine::TAction::Run && cmd.Quiet && !cmd.Json);
    if (StdoutClosed && linesWanted) {
        Message("standard output is closed, so the lines would be lost; send them to a file or to /dev/null");
        return notStarted(cmd.Action == TCommandLine::TAction::Run || cmd.Action == TCommandLine::TAction::Undo
                              ? ExitSetupFailed
                              : ExitRunFailed);
    }
    switch (cmd.Action) {
        case TCommandLine::TAction::Help:
            std::fputs(HelpText(DateExample()).c_str(), stdout);
            return std::fflush(stdout) == 0 ? ExitDone : ExitRunFailed;
        case TCommandLine::TAction::Version:
            std::fputs(VersionText, stdout);
            return std::fflush(stdout) == 0 ? ExitDone : ExitRunFailed;
        case TCommandLine::TAction::Check:
            return CheckJobFiles(cmd);
        case TCommandLine::TAction::Undo:
            return RunUndo(cmd);
        case TCommandLine::TAction::PurgeTrash:
            return ReportPurge(cmd.PurgeTrash, TPurgell::PurgeTrash(cmd.PurgeTrash, NotPurged), ExitDone, true);
        case TCommandLine::TAction::Apply:
            return RunApply(cmd);
        case TCommandLine::TAction::Run:
        case TCommandLine::TAction::Save:
            break;
    }

    TRunLock lock;
    const TRunLock::TResult locked =
        cmd.Action == TCommandLine::TAction::Run && cmd.UsesJobFile()
            ? lock.Take(cmd.JobFile, cmd.Wait, [](const std::string& JobFile) {
                  Message("waiting for the run of " + JobFile + " in progress to end");
              })
            : TRunLock::TResult::Held;
    if (locked == TRunLock::TResult::Busy) {
        Message("a run of " + cmd.JobFile + " is in progress; --wait waits for it to end");
        return notStarted(ExitSetupFailed);
    }
    if (locked == TRunLock::TResult::Unavailable) {
        Message("cannot take the lock of " + cmd.JobFile + ": " + lock.Reason());
        return notStarted(ExitSetupFailed);
    }
    TPurgell job;
    try {
        if (cmd.UsesJobFile()) LoadJobFile(cmd, job);
        else SetUpJobFromOptions(cmd, job);
        if (cmd.Action == TCommandLine::TAction::Run) CheckRunnable(job);
    } catch (const TSetupError& e) {
        Message(e.what());
        return notStarted(ExitSetupFailed);
    }
    ApplyOutputForm(cmd, job);
    // --purge-trash SPAN stands for the job file's PurgeTrashAfter (and --save writes it).
    if (cmd.PurgeTrash >= 0) job.SetPurgeTrashAfter(cmd.PurgeTrash);
    if (cmd.Action == TCommandLine::TAction::Save) return SaveJobFile(cmd, job);
    return RunJob(job, cmd, metrics);
}

}  // namespace

int main(int argc, char** argv) {
    // Found before anything is opened, which could otherwise take its number and receive the lines.
    const bool stdoutClosed = HoldClosedStandardOutput();
    std::setlocale(LC_ALL, "");
    LoadFormatSettingsFromLocale();
    RaiseOpenFileLimit();
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc), stdoutClosed);
    } catch (const std::exception& e) {
        Message(e.what());
        return ExitRunFailed;
    }
}
