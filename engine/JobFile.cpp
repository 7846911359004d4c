#include "JobFile.h"

#include "DirSearch.h"
#include "Exceptions.h"
#include "IntConv.h"
#include "JobFileCheck.h"
#include "JobFiltersFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

// ---- The lines ----------------------------------------------------------------------------------

TJobLines::TJobLines(std::string Bytes) : FBytes(std::move(Bytes)) {
    FBytes.resize(std::min(FBytes.find(JobFileEnd), FBytes.size()));
    FLineEnd = FBytes.find('\r') == std::string::npos ? '\n' : '\r';
    // Sized once: growing the index would hold its old and new copies at the same time.
    FStarts.reserve(static_cast<size_t>(std::count(FBytes.begin(), FBytes.end(), FLineEnd)) + 1);
    for (size_t start = 0; start < FBytes.size();) {
        FStarts.push_back(static_cast<uint32_t>(start));
        const size_t end = FBytes.find(FLineEnd, start);
        if (end == std::string::npos) break;  // the last line had no line end
        start = end + 1;
        if (FLineEnd == '\r' && start < FBytes.size() && FBytes[start] == '\n') ++start;
    }
}

int TJobLines::Add(const std::string&) { throw std::logic_error("the job file's lines are read-only"); }
void TJobLines::Clear() { throw std::logic_error("the job file's lines are read-only"); }
void TJobLines::Delete(int) { throw std::logic_error("the job file's lines are read-only"); }

int TJobLines::IndexOf(const std::string& S) const {
    // An ASCII character other than a letter folds to itself alone (the only characters above ASCII
    // that fold into ASCII fold to "k" and "s"), so a line equal to a header such as "[Options]"
    // without regard to case begins with that byte: the other lines need no comparison.
    const auto first = S.empty() ? 0x80u : static_cast<unsigned char>(S[0]);
    const bool markFirst = first < 0x80 && !((first | 0x20) >= 'a' && (first | 0x20) <= 'z');
    for (int i = 0; i < Count(); ++i) {
        const std::string_view line = Line(i);
        if (markFirst && (line.empty() || line[0] != S[0])) continue;
        if (line.empty() ? S.empty() : SameText(line, S)) return i;  // a run of empty lines costs little
    }
    return -1;
}

int TJobLines::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string_view line = Line(i);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && SameText(line.substr(0, equals), Name)) return i;
    }
    return -1;
}

std::string_view TJobLines::Line(int Index) const {
    const size_t k = static_cast<size_t>(Index);
    if (k >= FStarts.size()) throw std::out_of_range("List index out of bounds");
    const size_t start = FStarts[k];
    const size_t next = k + 1 < FStarts.size() ? FStarts[k + 1] : FBytes.size();
    std::string_view line(FBytes.data() + start, next - start);
    if (FLineEnd == '\n') {
        if (line.ends_with('\n')) line.remove_suffix(1);
    } else if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    } else if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

TLineSpan SectionLines(const TJobLines& Lines, const char* Header, const char* Ender) {
    TLineSpan span;
    span.Header = Lines.IndexOf(Header);
    if (span.Header < 0) return span;
    span.First = span.End = span.Header + 1;
    for (int k = span.First; k < Lines.Count();) {
        span.End = ++k;
        if (k >= Lines.Count() || Lines[k].empty() || Lines[k] == Ender) break;
    }
    return span;
}

namespace {

const char* const LineEnd = "\r\n";
const char* const AdvancedHeader = "[Advanced Options]";
// The keys the described reader looks up as integers.
const char* const IntegerKeys[] = {"RecursiveDirs", "PreviewMode", "UseFromDate", "UseToDate"};

void AddLine(std::string& Text, const std::string& Line) {
    Text += Line;
    Text += LineEnd;
}

// Text in quotation marks, a NUL byte shown as \0 so that a message does not end there.
std::string Quoted(const std::string& Text) {
    std::string shown = "\"";
    for (const char ch : Text) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    return shown + "\"";
}

// The text before a line's first "=", as the reader compares it with a key; nullopt without "=".
std::optional<std::string_view> KeyText(std::string_view Line) {
    const size_t equals = Line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Line.substr(0, equals);
}

// The value of the first Name=value line; false when there is none.
bool FindValue(const TStrings& Lines, const std::string& Name, std::string& Value) {
    const int index = Lines.IndexOfName(Name);
    if (index < 0) return false;
    const std::string line = Lines.Get(index);
    Value = line.substr(line.find('=') + 1);
    return true;
}

// The key's value as an integer, 0 when the key is missing; a value that does not convert
// raises the conversion error.
int IntegerValue(const TStrings& Lines, const std::string& Name) {
    std::string value;
    return FindValue(Lines, Name, value) ? StrToInt(value) : 0;
}

std::string TextValue(const TStrings& Lines, const std::string& Name) {
    std::string value;
    FindValue(Lines, Name, value);
    return value;
}

// What a directory line must at least be for any folder to exist there; the save's own check reads
// its text with this instead of the file system, so that it does not depend on what exists now.
bool CouldBeDirectory(std::string_view Line) {
    return !Line.empty() && Line.find('\0') == std::string_view::npos;
}

// ---- Writing

// "UseFromDate=1" with the bound's date and time lines, or "UseFromDate=0" ("To" likewise).
void AddBoundLines(std::string& Text, const std::string& Bound, bool InUse, TDateTime Date, TDateTime Time) {
    if (!InUse) {
        AddLine(Text, "Use" + Bound + "Date=0");
        return;
    }
    AddLine(Text, "Use" + Bound + "Date=1");
    AddLine(Text, Bound + "Date=" + DateToStr(Date));
    AddLine(Text, Bound + "Time=" + TimeToStr(Time));
}

// The first line of List that the file cannot hold; nullptr when there is none.
const std::string* FirstUnstorable(const TStringList& List) {
    for (const std::string& line : List.Lines())
        if (!JobFileCanHold(line)) return &line;
    return nullptr;
}

// ---- The round trip

// Directories are written from line 5, the masks two lines after the last directory.
constexpr size_t FirstDirectoryLine = 5;
size_t FirstMaskLine(const TJob& Job) { return FirstDirectoryLine + Job.Directories.Lines().size() + 2; }

// The I-th directory, or mask, of the job named with its place in the job and its line in the file.
std::string ListedName(const TJob& Job, bool Mask, size_t I) {
    const std::string& line = Mask ? Job.Masks.Lines()[I] : Job.Directories.Lines()[I];
    const size_t fileLine = (Mask ? FirstMaskLine(Job) : FirstDirectoryLine) + I;
    return std::string("the ") + (Mask ? "mask " : "directory ") + Quoted(line) + " (" +
           (Mask ? "mask " : "directory ") + std::to_string(I + 1) + ", line " + std::to_string(fileLine) +
           " of the job file)";
}

// The first directory or mask of the job, in file order, that Reads says the reader takes for
// something else, named by ListedName. Empty when none.
template <class TReads>
std::string FirstListedLine(const TJob& Job, TReads Reads) {
    const auto& dirs = Job.Directories.Lines();
    const auto& masks = Job.Masks.Lines();
    for (size_t i = 0; i < dirs.size(); ++i)
        if (Reads(dirs[i])) return ListedName(Job, false, i);
    for (size_t i = 0; i < masks.size(); ++i)
        if (Reads(masks[i])) return ListedName(Job, true, i);
    return {};
}

// The directory or mask written on line Line of the job's file, named by ListedName; empty when
// that line holds neither.
std::string ListedLineAt(const TJob& Job, int Line) {
    if (Line < 1) return {};
    const size_t line = static_cast<size_t>(Line);
    if (line >= FirstDirectoryLine && line - FirstDirectoryLine < Job.Directories.Lines().size())
        return ListedName(Job, false, line - FirstDirectoryLine);
    if (line >= FirstMaskLine(Job) && line - FirstMaskLine(Job) < Job.Masks.Lines().size())
        return ListedName(Job, true, line - FirstMaskLine(Job));
    return {};
}

// The directory or mask that reads as the key Key, which the reader finds before the job's own
// line; empty when none does.
std::string ListedLineReadAs(const TJob& Job, const char* Key) {
    const std::string listed = FirstListedLine(Job, [Key](const std::string& Line) {
        const auto key = KeyText(Line);
        return key && SameText(*key, Key);
    });
    return listed.empty() ? listed : listed + " reads as the key " + Key;
}

// The directory or mask that reads as an integer switch whose value does not convert.
std::string ListedLineWithBadSwitch(const TJob& Job) {
    for (const char* key : IntegerKeys) {
        const std::string listed = FirstListedLine(Job, [key](const std::string& Line) {
            const auto name = KeyText(Line);
            int value = 0;
            return name && SameText(*name, key) && !TryStrToInt(Line.substr(name->size() + 1), value);
        });
        if (!listed.empty()) return listed + " reads as the key " + key;
    }
    return {};
}

// The first entry where the two lists differ, described in the user's words; empty when equal.
std::string ListDifference(const TStringList& Saved, const TStringList& Loaded, const char* What) {
    const size_t n = std::min(Saved.Lines().size(), Loaded.Lines().size());
    for (size_t i = 0; i < n; ++i)
        if (Saved.Lines()[i] != Loaded.Lines()[i])
            return std::string("the ") + What + " " + Quoted(Saved.Lines()[i]) + " would read back as " +
                   Quoted(Loaded.Lines()[i]);
    if (Saved.Lines().size() > n)
        return std::string("the ") + What + " " + Quoted(Saved.Lines()[n]) +
               " would not read back (an empty line, a section header or a key line ends its section)";
    if (Loaded.Lines().size() > n)
        return std::string("the job file would hold the extra ") + What + " " + Quoted(Loaded.Lines()[n]);
    return {};
}

// Key is the switch's key, or the header that switches the advanced options on.
std::string SwitchDifference(const TJob& Job, bool Saved, bool Loaded, const char* Key) {
    if (Saved == Loaded) return {};
    const std::string readBack = std::string(" would read back as ") + (Loaded ? "1" : "0");
    const std::string listed =
        Key[0] == '[' ? FirstListedLine(Job, [Key](const std::string& Line) { return SameText(Line, Key); })
                      : ListedLineReadAs(Job, Key);
    if (listed.empty())
        return std::string("the switch ") + Key + readBack + ": a directory or mask reads as a line of the job file";
    if (Key[0] == '[')
        return listed + " reads as the header " + Key + ", so the advanced options would read back as " +
               (Loaded ? "on" : "off");
    return listed + ", so the switch" + readBack;
}

// The bound as the job file writes it, and the two values in a form that no locale changes; a
// directory or mask that holds the bound's key is named instead.
std::string BoundDifference(const TJob& Job, bool Lower, TDateTime Date, TDateTime Time, TDateTime LoadedDate,
                            TDateTime LoadedTime) {
    const char* which = Lower ? "lower" : "upper";
    // Named arrays: a list made inside the conditional would not outlive it.
    static constexpr const char* LowerKeys[] = {"FromDate", "FromTime"};
    static constexpr const char* UpperKeys[] = {"ToDate", "ToTime"};
    for (const char* key : Lower ? LowerKeys : UpperKeys) {
        const std::string listed = ListedLineReadAs(Job, key);
        if (!listed.empty()) return listed + ", so the " + which + " bound would not read back as it is";
    }
    const TFormatSettings iso;
    auto unambiguous = [&](TDateTime D, TDateTime T) {
        return FormatDateTime("yyyy-mm-dd", D, iso) + " " + FormatDateTime("hh:nn:ss", T, iso);
    };
    return std::string("the ") + which + " bound " + Quoted(DateToStr(Date) + " " + TimeToStr(Time)) +
           " would read back as " + unambiguous(LoadedDate, LoadedTime) + " instead of " + unambiguous(Date, Time) +
           " under your date and time format";
}

// ---- Reading

// The directories by the reading rules; a line that is not a directory (by IsDirectory) discards
// all, and its index is returned in Missing (-1 when every line is one).
TStringList CollectDirectories(const TJobLines& Lines, bool (*IsDirectory)(std::string_view), int& Missing) {
    TStringList collected;
    const TLineSpan span = DirectoryLines(Lines);
    Missing = -1;
    for (int k = span.First; k < span.End; ++k) {
        if (!IsDirectory(Lines[k])) {
            Missing = k;
            return TStringList();
        }
        collected.Add(std::string(Lines[k]));
    }
    return collected;
}

// A path as a message shows it: a NUL byte as \0, so that the message does not end there.
std::string ShownPath(std::string_view Path) {
    std::string shown;
    for (const char ch : Path) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    return shown;
}

// The masks by the reading rules (the lines of MaskLines); not validated.
TStringList CollectMasks(const TJobLines& Lines, const TLineSpan& Span) {
    TStringList collected;
    for (int k = Span.First; k < Span.End; ++k) collected.Add(std::string(Lines[k]));
    return collected;
}

// The bound's date or time read from Text, and Text kept in Unreadable when it does not read.
TDateTime ReadBound(const std::string& Key, const std::string& Text, std::vector<TUnreadableBound>& Unreadable) {
    TDateTime value = 0;
    if (TryStrToDateTime(Text, value)) return value;
    Unreadable.push_back({Key, Text});
    return 0;
}

// The whole days of a value, and its fraction of a day (truncation toward zero).
TDateTime WholeDays(TDateTime Value) { return std::trunc(Value); }
TDateTime DayFraction(TDateTime Value) { return Value - std::trunc(Value); }

}  // namespace

// ---- Writing ------------------------------------------------------------------------------------

std::string JobFileText(const TJob& Job, TDateTime GeneratedOn) {
    std::string text;
    AddLine(text, "This is a generated file - Please DO NOT Edit!");
    AddLine(text, "Generated on: " + DateTimeToStr(GeneratedOn));
    AddLine(text, "");
    AddLine(text, "[Directories]");
    for (const std::string& dir : Job.Directories.Lines()) AddLine(text, dir);
    AddLine(text, "");
    AddLine(text, "[FileNameMasks]");
    for (const std::string& mask : Job.Masks.Lines()) AddLine(text, mask);
    AddLine(text, "");
    AddLine(text, "[Options]");
    AddLine(text, Job.Recursive ? "RecursiveDirs=1" : "RecursiveDirs=0");
    AddLine(text, Job.Preview ? "PreviewMode=1" : "PreviewMode=0");
    if (Job.Advanced) {
        AddLine(text, "");
        AddLine(text, AdvancedHeader);
        AddBoundLines(text, "From", Job.UseFromDate, WholeDays(Job.FromDate), DayFraction(Job.FromTime));
        AddBoundLines(text, "To", Job.UseToDate, WholeDays(Job.ToDate), DayFraction(Job.ToTime));
    }
    AppendJobFilters(text, Job.Filters, Job.Trash);
    return text;
}

std::string UnstorableItem(const TJob& Job) {
    const std::string* unstorable = FirstUnstorable(Job.Directories);
    const char* what = "directory";
    if (unstorable == nullptr) {
        unstorable = FirstUnstorable(Job.Masks);
        what = "mask";
    }
    if (unstorable != nullptr)
        return std::string("the ") + what + " " + Quoted(*unstorable) +
               " holds a line break or character 26, which a job file line cannot hold";
    if (!JobFiltersStorable(Job.Filters))
        return "an exclude or skip-folder mask holds a line break, which the job file cannot hold";
    return {};
}

std::string RoundTripDifference(const TJob& Job, const std::string& Text) {
    TJob loaded;
    std::string reason;
    std::vector<TUnreadableBound> unreadable;
    try {
        if (ReadJob(TJobLines(Text), CouldBeDirectory, loaded, reason, unreadable) != 0) {
            const std::string listed = FirstListedLine(Job, [](const std::string& Line) { return HoldsJobSetting(Line); });
            if (!listed.empty())
                return listed + " reads as a setting of the " + JobFiltersHeader +
                       " section, which a directory or mask line cannot hold";
            return "it would not load back: " + reason;
        }
    } catch (const EConvertError& e) {
        const std::string listed = ListedLineWithBadSwitch(Job);
        if (!listed.empty()) return listed + ", whose value does not convert: " + e.what();
        return std::string("it would not load back: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("it would not load back: ") + e.what();
    }
    const std::string difference = JobDifference(Job, loaded);
    if (!difference.empty()) return difference;
    // A saved file checks clean: a line whose meaning differs from its text is not written.
    const std::vector<TJobFinding> findings = CheckJobText(Text, CouldBeDirectory);
    if (!findings.empty()) {
        const TJobFinding& first = findings.front();
        const std::string listed = ListedLineAt(Job, first.Line);
        return (listed.empty() ? "line " + std::to_string(first.Line) + " of the job file" : listed) +
               " would not say what it means: " + first.Message;
    }
    return {};
}

// Every setting the file holds must be compared here.
std::string JobDifference(const TJob& Saved, const TJob& Loaded) {
    std::string difference = ListDifference(Saved.Directories, Loaded.Directories, "directory");
    if (difference.empty()) difference = ListDifference(Saved.Masks, Loaded.Masks, "mask");
    auto switchDifference = [&Saved](bool Was, bool Is, const char* Key) {
        return SwitchDifference(Saved, Was, Is, Key);
    };
    if (difference.empty()) difference = switchDifference(Saved.Recursive, Loaded.Recursive, "RecursiveDirs");
    if (difference.empty()) difference = switchDifference(Saved.Preview, Loaded.Preview, "PreviewMode");
    if (difference.empty()) difference = switchDifference(Saved.Advanced, Loaded.Advanced, AdvancedHeader);
    if (difference.empty())
        difference = switchDifference(Saved.FromDateInUse(), Loaded.FromDateInUse(), "UseFromDate");
    if (difference.empty()) difference = switchDifference(Saved.ToDateInUse(), Loaded.ToDateInUse(), "UseToDate");
    if (!difference.empty()) return difference;
    if (Saved.FromDateInUse() &&
        WholeSeconds(WholeDays(Saved.FromDate), DayFraction(Saved.FromTime)) !=
            WholeSeconds(WholeDays(Loaded.FromDate), DayFraction(Loaded.FromTime)))
        return BoundDifference(Saved, true, WholeDays(Saved.FromDate), DayFraction(Saved.FromTime),
                               WholeDays(Loaded.FromDate), DayFraction(Loaded.FromTime));
    if (Saved.ToDateInUse() && WholeSeconds(WholeDays(Saved.ToDate), DayFraction(Saved.ToTime)) !=
                                   WholeSeconds(WholeDays(Loaded.ToDate), DayFraction(Loaded.ToTime)))
        return BoundDifference(Saved, false, WholeDays(Saved.ToDate), DayFraction(Saved.ToTime),
                               WholeDays(Loaded.ToDate), DayFraction(Loaded.ToTime));
    if (Saved.Trash != Loaded.Trash) return "the move to the trash would not read back as it is";
    return JobFiltersDifference(Saved.Filters, Loaded.Filters);
}

// ---- Reading ------------------------------------------------------------------------------------

int ReadJob(const TJobLines& Lines, bool (*IsDirectory)(std::string_view), TJob& Job, std::string& Reason,
            std::vector<TUnreadableBound>& Unreadable) {
    Reason.clear();
    int missing = -1;
    TStringList directories = CollectDirectories(Lines, IsDirectory, missing);
    const TLineSpan maskSpan = MaskLines(Lines);  // a pass over every line: found once
    TStringList masks = CollectMasks(Lines, maskSpan);
    const int recursive = IntegerValue(Lines, "RecursiveDirs");
    const int preview = IntegerValue(Lines, "PreviewMode");
    TJobFilters filters;
    bool trash = false;
    if (!ReadJobFilters(Lines, maskSpan.Header < 0 ? 0 : maskSpan.End, filters, trash, Reason)) return 1;

    // Applied before the check below: a file that fails it still sets the advanced options.
    ApplyAdvancedOptions(Lines, Job, Unreadable);

    if (missing >= 0 || directories.Count() == 0 || masks.Count() == 0) {
        if (missing >= 0)
            Reason = "the folder " + ShownPath(Lines[missing]) + " listed on line " + std::to_string(missing + 1) +
                     " does not exist";
        else if (directories.Count() == 0)
            Reason = "the job file lists no directories";
        else
            Reason = "the job file lists no file-name masks";
        return 1;
    }
    Job.Directories.Assign(directories);
    Job.Masks.Assign(masks);
    Job.Recursive = recursive == 1;
    Job.Preview = preview == 1;
    Job.Filters = filters;
    Job.Trash = trash;
    return 0;
}

void ApplyAdvancedOptions(const TStrings& Lines, TJob& Job, std::vector<TUnreadableBound>& Unreadable) {
    Unreadable.clear();
    if (Lines.IndexOf(AdvancedHeader) < 0) {
        Job.Advanced = false;
        return;
    }
    const int useFrom = IntegerValue(Lines, "UseFromDate");
    std::string fromDate, fromTime, toDate, toTime;
    if (useFrom == 1) {
        fromDate = TextValue(Lines, "FromDate");
        fromTime = TextValue(Lines, "FromTime");
    }
    const int useTo = IntegerValue(Lines, "UseToDate");
    if (useTo == 1) {
        toDate = TextValue(Lines, "ToDate");
        toTime = TextValue(Lines, "ToTime");
    }

    // An unreadable text loads as 0; it is kept for the caller only when its bound is in use.
    std::vector<TUnreadableBound> unreadable;
    TDateTime values[4] = {0, 0, 0, 0};
    if (useFrom == 1) {
        values[0] = ReadBound("FromDate", fromDate, unreadable);
        values[1] = ReadBound("FromTime", fromTime, unreadable);
    }
    if (useTo == 1) {
        values[2] = ReadBound("ToDate", toDate, unreadable);
        values[3] = ReadBound("ToTime", toTime, unreadable);
    }

    Job.Advanced = true;
    Job.UseFromDate = useFrom == 1;
    if (Job.UseFromDate) {
        Job.FromDate = WholeDays(values[0]);
        Job.FromTime = DayFraction(values[1]);
    }
    Job.UseToDate = useTo == 1;
    if (Job.UseToDate) {
        Job.ToDate = WholeDays(values[2]);
        Job.ToTime = DayFraction(values[3]);
    }
    Unreadable = std::move(unreadable);
}
