/*
 * Reads, writes and checks the job file's JobFiltersHeader section, which holds the TJobFilters
 * settings and the move-to-trash switch. The SettingKeys table drives all of it: AppendJobFilters
 * writes each entry's values in table order, ReadLine finds a line's entry and calls its Read, and
 * HoldsSetting uses the same keys to spot settings lying outside the section. ReadSection finds
 * the header at or after From, reads lines until the first empty one, then looks at every other
 * line for a key the reader would pass over. ReadJobFilters keeps the values and fails on the
 * first problem, while CheckJobSettings keeps only the problems. ReadExemptions parses a separate
 * text of masks and paths.
 */
#include "JobFiltersFile.h"

#include "JobLines.h"
#include "Owners.h"
#include "Strings.h"
#include "Units.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

// What the section holds, read or written as one.
struct TSettings {
    // Kept beside the filters because MoveToTrash is not a TJobFilters field, yet the table's Read
    // and Write must reach it like any other setting.
    TJobFilters Filters;
    bool MoveToTrash = false;
};

using TValues = std::vector<std::string>;

// Only the exact texts "0" and "1" are accepted, so "yes", " 1" or "01" fail. On failure Target
// keeps its value.
bool ReadSwitch(const std::string& Value, bool& Target, std::string& Error) {
    if (Value != "0" && Value != "1") {
        Error = "the value \"" + Value + "\" is neither 0 nor 1";
        return false;
    }
    Target = Value == "1";
    return true;
}

// A setting that is off (-1 for spans, sizes and counts, false for switches) writes no line, so
// reading the file back leaves the default in place.
TValues SpanValues(int64_t Seconds) { return Seconds >= 0 ? TValues{FormatTimeSpan(Seconds)} : TValues{}; }
TValues SizeValues(int64_t Bytes) { return Bytes >= 0 ? TValues{FormatSize(Bytes)} : TValues{}; }
TValues SwitchValues(bool On) { return On ? TValues{"1"} : TValues{}; }
TValues CountValues(int64_t Count) { return Count >= 0 ? TValues{std::to_string(Count)} : TValues{}; }

// An owner filter's user or group: a name the account database knows, or a number.
bool ReadUser(const std::string& Value, std::vector<std::string>& Into, std::string& Error) {
    // The lookup only proves that the name or number is known; the value is stored as typed, the
    // uid is dropped, and the run resolves it again.
    uid_t uid = 0;
    if (!FindUserId(Value, uid)) {
        Error = OwnerNotFound("user", Value);
        return false;
    }
    Into.push_back(Value);
    return true;
}

bool ReadGroup(const std::string& Value, std::vector<std::string>& Into, std::string& Error) {
    gid_t gid = 0;
    if (!FindGroupId(Value, gid)) {
        Error = OwnerNotFound("group", Value);
        return false;
    }
    Into.push_back(Value);
    return true;
}

// A skip path: a folder's path, never empty; the walk finds it below each listed directory.
bool ReadSkipPath(const std::string& Value, std::vector<std::string>& Into, std::string& Error) {
    // An empty value is the one skip path refused; any other text is kept as it is.
    if (Value.empty()) {
        Error = "a skip path cannot be empty";
        return false;
    }
    Into.push_back(Value);
    return true;
}

// One key of the section: how a line's value is read, and the values written for it (none when the
// setting is off). A key that Repeats gives one line per value, in their order; any other may
// appear once. This table is the one place where the section's keys are defined: the writer, the
// reader and the check for settings outside the section all read it, and the lines are written
// in its order.
struct TSettingKey {
    // Matched against a line's key by SameText in FindSettingKey, and written exactly as spelled
    // here.
    const char* Key;
    // When false, a second line with this key in the section is refused (see ReadLine's Seen).
    bool Repeats;
    // Returns false and sets Error when the value does not read.
    bool (*Read)(const std::string& Value, TSettings& Into, std::string& Error);
    // An empty list means the setting is off and no line is written for it.
    TValues (*Write)(const TSettings& From);
};

// The order of the entries is the order in which lines are written and in which JobSettingKeys
// lists the keys.
const TSettingKey SettingKeys[] = {
    {"OlderThan", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseTimeSpan(V, S.Filters.OlderThan, E); },
     [](const TSettings& S) { return SpanValues(S.Filters.OlderThan); }},
    {"NewerThan", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseTimeSpan(V, S.Filters.NewerThan, E); },
     [](const TSettings& S) { return SpanValues(S.Filters.NewerThan); }},
    {"LargerThan", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseSize(V, S.Filters.LargerThan, E); },
     [](const TSettings& S) { return SizeValues(S.Filters.LargerThan); }},
    {"SmallerThan", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseSize(V, S.Filters.SmallerThan, E); },
     [](const TSettings& S) { return SizeValues(S.Filters.SmallerThan); }},
    {"ExcludeMask", true,
     [](const std::string& V, TSettings& S, std::string&) { S.Filters.ExcludeMasks.push_back(V); return true; },
     [](const TSettings& S) { return S.Filters.ExcludeMasks; }},
    {"SkipFolderMask", true,
     [](const std::string& V, TSettings& S, std::string&) { S.Filters.SkipFolderMasks.push_back(V); return true; },
     [](const TSettings& S) { return S.Filters.SkipFolderMasks; }},
    {"ShowHidden", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ReadSwitch(V, S.Filters.ShowHidden, E); },
     [](const TSettings& S) { return SwitchValues(S.Filters.ShowHidden); }},
    {"RemoveEmptiedFolders", false,
     [](const std::string& V, TSettings& S, std::string& E) {
         return ReadSwitch(V, S.Filters.RemoveEmptiedFolders, E);
     },
     [](const TSettings& S) { return SwitchValues(S.Filters.RemoveEmptiedFolders); }},
    {"MoveToTrash", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ReadSwitch(V, S.MoveToTrash, E); },
     [](const TSettings& S) { return SwitchValues(S.MoveToTrash); }},
    {"DeleteReadOnly", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ReadSwitch(V, S.Filters.DeleteReadOnly, E); },
     [](const TSettings& S) { return SwitchValues(S.Filters.DeleteReadOnly); }},
    {"KeepNewest", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseCount(V, S.Filters.KeepNewest, E); },
     [](const TSettings& S) {
         // 0 is off for KeepNewest, so only a value above 0 is written, unlike the -1-based
         // settings, which write from 0 up.
         return S.Filters.KeepNewest > 0 ? TValues{std::to_string(S.Filters.KeepNewest)} : TValues{};
     }},
    {"MaxTotal", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseSize(V, S.Filters.MaxTotal, E); },
     [](const TSettings& S) { return SizeValues(S.Filters.MaxTotal); }},
    {"MinFree", false,
     [](const std::string& V, TSettings& S, std::string& E) {
         // A single MinFree line sets either a byte size or a percentage, through
         // ParseSizeOrPercent.
         return ParseSizeOrPercent(V, S.Filters.MinFree, S.Filters.MinFreePercent, E);
     },
     [](const TSettings& S) {
         // The percentage is written first, so MinFreePercent 10 writes "MinFree=10%" and no byte
         // value is written even when MinFree is also set.
         if (S.Filters.MinFreePercent >= 0) return TValues{std::to_string(S.Filters.MinFreePercent) + "%"};
         return SizeValues(S.Filters.MinFree);
     }},
    {"AgeBy", false,
     [](const std::string& V, TSettings& S, std::string& E) {
         // ParseAgeBasis gives no message, so the error text is built here.
         if (ParseAgeBasis(V, S.Filters.AgeBy)) return true;
         E = "the value \"" + V + "\" is none of mtime, atime, ctime and newest";
         return false;
     },
     [](const TSettings& S) {
         // Mtime is the default and is not written.
         return S.Filters.AgeBy != TAgeBasis::Mtime ? TValues{AgeBasisName(S.Filters.AgeBy)} : TValues{};
     }},
    {"PurgeTrashAfter", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseTimeSpan(V, S.Filters.PurgeTrashAfter, E); },
     [](const TSettings& S) { return SpanValues(S.Filters.PurgeTrashAfter); }},
    {"User", true, [](const std::string& V, TSettings& S, std::string& E) { return ReadUser(V, S.Filters.Users, E); },
     [](const TSettings& S) { return S.Filters.Users; }},
    {"Group", true, [](const std::string& V, TSettings& S, std::string& E) { return ReadGroup(V, S.Filters.Groups, E); },
     [](const TSettings& S) { return S.Filters.Groups; }},
    {"ExcludeUser", true,
     [](const std::string& V, TSettings& S, std::string& E) { return ReadUser(V, S.Filters.ExcludeUsers, E); },
     [](const TSettings& S) { return S.Filters.ExcludeUsers; }},
    {"MaxCount", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseCount(V, S.Filters.MaxCount, E); },
     [](const TSettings& S) { return CountValues(S.Filters.MaxCount); }},
    {"MaxBytes", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseSize(V, S.Filters.MaxBytes, E); },
     [](const TSettings& S) { return SizeValues(S.Filters.MaxBytes); }},
    {"MaxRate", false,
     [](const std::string& V, TSettings& S, std::string& E) { return ParseCount(V, S.Filters.MaxRate, E); },
     [](const TSettings& S) { return CountValues(S.Filters.MaxRate); }},
    {"SkipPath", true,
     [](const std::string& V, TSettings& S, std::string& E) { return ReadSkipPath(V, S.Filters.SkipPaths, E); },
     [](const TSettings& S) { return S.Filters.SkipPaths; }},
};

// A linear scan of the table. The returned pointer is the entry's identity in ReadLine's Seen set;
// unknown keys give nullptr.
const TSettingKey* FindSettingKey(std::string_view Key) {
    for (const TSettingKey& setting : SettingKeys)
        if (SameText(Key, setting.Key)) return &setting;
    return nullptr;
}

// True for an empty list; false as soon as one entry is text JobFileCanHold refuses.
bool Storable(const std::vector<std::string>& Masks) {
    return std::all_of(Masks.begin(), Masks.end(), [](const std::string& Mask) { return JobFileCanHold(Mask); });
}

// Only spaces and tabs count as blanks, and an all-blank text gives an empty view. For example, "
// a b\t" gives "a b".
std::string_view TrimBlanks(std::string_view Text) {
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

// The text before the line's first "=" without the blanks around it; empty when there is no "=".
std::string_view KeyOf(std::string_view Line) {
    // Unlike ReadLine, this trims the key, so "OlderThan = 1d" still counts as holding a setting.
    const size_t equals = Line.find('=');
    return equals == std::string_view::npos ? std::string_view() : TrimBlanks(Line.substr(0, equals));
}

// The whole line must match, so a header with blanks around it is not a header; WhyNotRead names
// that case.
bool IsHeaderLine(std::string_view Line) { return SameText(Line, JobFiltersHeader); }

// A negative From is read as 0. Returns -1 when no line from From on is the header.
int FindHeader(const TJobLines& Lines, int From) {
    for (int k = std::max(From, 0); k < Lines.Count(); ++k)
        if (IsHeaderLine(Lines[k])) return k;
    return -1;
}

// One line of the section; Seen holds the settings read so far that may appear once.
bool ReadLine(const std::string& Line, TSettings& Into, std::set<const TSettingKey*>& Seen, std::string& Error) {
    // The key is the text before the first "=" as it stands, untrimmed. The value is everything
    // after it, any further "=" included.
    const size_t equals = Line.find('=');
    if (equals == std::string::npos) {
        Error = "it is not a Key=value line";
        return false;
    }
    // A key with blanks before its "=" finds no entry and is refused as an unknown setting.
    const TSettingKey* setting = FindSettingKey(Line.substr(0, equals));
    // A setting this version does not know may change what a run deletes: refused, not skipped.
    if (setting == nullptr) {
        Error = "this version of Purgell does not know the setting";
        return false;
    }
    // Repeating keys bypass Seen; for the rest, the second occurrence fails because the insert
    // finds the entry already there.
    if (!setting->Repeats && !Seen.insert(setting).second) {
        Error = "the setting is given twice";
        return false;
    }
    return setting->Read(Line.substr(equals + 1), Into, Error);
}

std::string LineNumber(int Index) { return "line " + std::to_string(Index + 1); }

// Why the line Index, which holds one of the section's keys, is not read as part of the section.
std::string WhyNotRead(const TJobLines& Lines, int Index, int From, const TJobSettingsCheck& Span) {
    // The reasons are tried in file order: inside the masks, above From, no header, above the
    // header, after the section's end.
    const int masks = Lines.IndexOf("[FileNameMasks]");
    if (masks >= 0 && Index > masks && Index < From)
        return "it lies in the [FileNameMasks] section, where it reads as a mask; an empty line must end the "
               "masks before the " + std::string(JobFiltersHeader) + " header";
    // Lines before From lie in the part of the file read before the section.
    if (Index < From)
        return std::string("it lies above the end of the mask section, and the ") + JobFiltersHeader +
               " section is read only after the masks";
    // With no header found, a near-miss header between From and the line is named when there is
    // one; otherwise the header is reported missing.
    if (Span.Header < 0) {
        for (int k = From; k < Index; ++k)
            if (SameText(TrimBlanks(Lines.Get(k)), JobFiltersHeader))
                return "the " + LineNumber(k) + " \"" + Lines.Get(k) + "\" is not the header " + JobFiltersHeader +
                       ": a header has no blanks around it";
        return std::string("no ") + JobFiltersHeader + " header comes before it";
    }
    // A header exists but comes after the line.
    if (Index < Span.Header)
        return std::string("it lies above the ") + JobFiltersHeader + " header (" + LineNumber(Span.Header) + ")";
    // The line comes after the section's empty end line. Only the first header after From is read,
    // so later settings are passed over.
    return "the section ended at the empty " + LineNumber(Span.End) +
           " above it, and the job file holds one such section";
}

// No key is empty: a line without "=" (a directory or mask line, most of a job file) is passed over
// without comparing it with each key.
bool HoldsSetting(std::string_view Line) {
    // Empty keys, from lines without "=" or with nothing before it, are ruled out before the table
    // scan.
    const std::string_view key = KeyOf(Line);
    return !key.empty() && FindSettingKey(key) != nullptr;
}

void AddProblem(TJobSettingsCheck& Check, int Index, std::string Message) {
    // Problems stop being stored at MaxProblems; only their count grows in More.
    if (Check.Problems.size() < TJobSettingsCheck::MaxProblems) Check.Problems.emplace_back(Index, std::move(Message));
    else ++Check.More;
}

// Reads the section into Into and notes every problem: each line of it that does not read, and
// each line outside it that holds one of its keys (a setting the reader would pass over would
// leave the run without it: a move to the trash that deletes, an age that no longer holds back).
TJobSettingsCheck ReadSection(const TJobLines& Lines, int From, TSettings& Into) {
    // Problems inside the section come first, in line order, then those outside it, in line order.
    TJobSettingsCheck check;
    std::set<const TSettingKey*> seen;
    check.Header = FindHeader(Lines, From);
    check.End = Lines.Count();
    // With no header the loop starts at Count and reads nothing, and End stays at Count.
    for (int k = check.Header < 0 ? Lines.Count() : check.Header + 1; k < Lines.Count(); ++k) {
        const std::string line = Lines.Get(k);
        // The first empty line ends the section, and End is its index. With none, End stays at
        // Count and the section runs to the file's end.
        if (line.empty()) {
            check.End = k;
            break;
        }
        std::string why;
        // A line that fails to read does not stop the loop, so every bad line of the section is
        // reported.
        if (!ReadLine(line, Into, seen, why))
            AddProblem(check, k, "the line \"" + line + "\" of the job file's " + JobFiltersHeader +
                                     " section does not read: " + why);
    }
    // The second pass covers every line not read as part of the section, the header included.
    for (int k = 0; k < Lines.Count(); ++k) {
        if (check.Header >= 0 && k > check.Header && k < check.End) continue;
        // Lines[k] is read as a view rather than copied with Get, since a copy is needed only for
        // the message.
        const std::string_view line = Lines[k];  // a view: most lines hold no setting
        if (HoldsSetting(line))
            AddProblem(check, k, "the " + LineNumber(k) + " \"" + std::string(line) + "\" of the job file holds a " +
                                     JobFiltersHeader + " setting that would not be read: " +
                                     WhyNotRead(Lines, k, From, check));
    }
    return check;
}

}  // namespace

bool IsJobSettingKey(std::string_view Key) { return FindSettingKey(Key) != nullptr; }

bool HoldsJobSetting(std::string_view Line) { return HoldsSetting(Line); }

std::vector<std::string> JobSettingKeys() {
    std::vector<std::string> keys;
    for (const TSettingKey& setting : SettingKeys) keys.emplace_back(setting.Key);
    return keys;
}

std::string JobFiltersDifference(const TJobFilters& Saved, const TJobFilters& Loaded) {
    // Returns empty when the two match. The three lists are checked first because they hold free
    // text whose round trip is most likely to differ; any other difference gets the general
    // message.
    if (Saved == Loaded) return {};
    if (Saved.ExcludeMasks != Loaded.ExcludeMasks) return "the exclude masks would not read back as they are";
    if (Saved.SkipFolderMasks != Loaded.SkipFolderMasks) return "the skip-folder masks would not read back as they are";
    if (Saved.SkipPaths != Loaded.SkipPaths) return "the skip paths would not read back as they are";
    return std::string("the settings of the ") + JobFiltersHeader + " section would not read back as they are";
}

// Only the free-text lists are checked; numbers and switches are written in forms the reader reads
// back.
bool JobFiltersStorable(const TJobFilters& Filters) {
    return Storable(Filters.ExcludeMasks) && Storable(Filters.SkipFolderMasks) && Storable(Filters.Users) &&
           Storable(Filters.Groups) && Storable(Filters.ExcludeUsers) && Storable(Filters.SkipPaths);
}

void AppendJobFilters(std::string& Text, const TJobFilters& Filters, bool MoveToTrash) {
    // With every setting at its default and no trash, nothing is written, and reading the file
    // back gives those defaults anyway.
    if (!Filters.AnyInUse() && !MoveToTrash) return;
    const TSettings settings{Filters, MoveToTrash};
    // The empty line ahead of the header ends whatever precedes it; the masks, for one, must end
    // before the header or the header reads as a mask.
    Text += "\r\n";
    Text += JobFiltersHeader;
    Text += "\r\n";
    // One Key=value line per written value, each ending with CR LF. Repeating keys give one line
    // per list entry.
    for (const TSettingKey& setting : SettingKeys)
        for (const std::string& value : setting.Write(settings)) {
            Text += setting.Key;
            Text += '=';
            Text += value;
            Text += "\r\n";
        }
}

TJobSettingsCheck CheckJobSettings(const TJobLines& Lines, int From) {
    // The settings read are thrown away; only the problems and the section's span are returned.
    TSettings ignored;
    return ReadSection(Lines, From, ignored);
}

bool ReadJobFilters(const TJobLines& Lines, int From, TJobFilters& Filters, bool& MoveToTrash,
                    std::string& Error) {
    // Read into a local first, so Filters and MoveToTrash are left untouched when any problem is
    // found.
    TSettings read;
    const TJobSettingsCheck check = ReadSection(Lines, From, read);
    if (!check.Problems.empty()) {
        // The first problem is the first bad line of the section, or failing that, the first
        // setting found outside it.
        Error = check.Problems.front().second;
        return false;
    }
    Filters = read.Filters;
    MoveToTrash = read.MoveToTrash;
    return true;
}

bool ReadExemptions(std::string_view Text, std::vector<std::string>& Masks, std::vector<std::string>& Paths,
                    std::string& Error) {
    const bool crLf = Text.find('\r') != std::string_view::npos;
    std::vector<std::string> masks, paths;
    int number = 0;
    while (!Text.empty()) {
        const size_t end = Text.find('\n');
        std::string_view line = Text.substr(0, end);
        // A text without a final LF still gives its last line, and the loop ends when nothing
        // follows it.
        Text = end == std::string_view::npos ? std::string_view() : Text.substr(end + 1);
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (crLf && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        } else if (crLf && end != std::string_view::npos) {
            Error = where + "the line ends with LF alone where the others end with CR LF";
            return false;
        }
        // Blank lines and lines starting with # are skipped once their CR is removed. A line of
        // spaces is not empty and fails the blank check below.
        if (line.empty() || line[0] == '#') continue;
        if (TrimBlanks(line) != line) {
            Error = where + "\"" + std::string(line) + "\" has blanks around it, which would be part of the " +
                    (line.find('/') != std::string_view::npos ? "path" : "mask");
            return false;
        }
        if (!JobFileCanHold(line)) {
            Error = where + "it holds a character a job file cannot hold (CR or character 26)";
            return false;
        }
        (line.find('/') != std::string_view::npos ? paths : masks).emplace_back(line);
    }
    // Results are appended only once every line has read, so on error Masks and Paths keep their
    // earlier contents.
    Masks.insert(Masks.end(), masks.begin(), masks.end());
    Paths.insert(Paths.end(), paths.begin(), paths.end());
    return true;
}
