// TPurgell's job file: writing it in one atomic step, and reading it back by its line rules.
//
// Reading rules: a line ends at CR (an LF right after it is skipped, a lone LF is an ordinary
// character); character 26 ends the file. Headers are found by a case-insensitive whole-line search
// and keys by the first name=value line anywhere in the file. Every lookup is one pass over the
// lines, so loading costs time linear in the file's size.
#include "Purgell.h"

#include "DirSearch.h"
#include "Exceptions.h"
#include "IntConv.h"
#include "JobFiltersFile.h"
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

const char* const LineEnd = "\r\n";
constexpr char EndOfFile = 26;

// A directory or mask the file cannot hold: it would read back as something else.
bool IsStorable(const std::string& Text) {
    return Text.find_first_of(std::string("\r\n") + EndOfFile) == std::string::npos;
}

// The first line of List that the file cannot hold; nullptr when there is none.
const std::string* FirstUnstorable(const TStringList& List) {
    for (const std::string& line : List.Lines())
        if (!IsStorable(line)) return &line;
    return nullptr;
}

void AddLine(std::string& Text, const std::string& Line) {
    Text += Line;
    Text += LineEnd;
}

// The keys the described reader looks up, with the integer ones first.
const char* const IntegerKeys[] = {"RecursiveDirs", "PreviewMode", "UseFromDate", "UseToDate"};
const char* const AdvancedHeader = "[Advanced Options]";

// The text before a line's first "=", as the reader compares it with a key; nullopt without "=".
std::optional<std::string_view> KeyText(std::string_view Line) {
    const size_t equals = Line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Line.substr(0, equals);
}

// The first directory or mask of the job, in file order, that Reads says the reader takes for
// something else; named with its place in the job and its line in the file. Empty when none.
// Directories are written from line 5, the masks two lines after the last directory.
template <class TReads>
std::string FirstListedLine(const TStringList& Directories, const TStringList& Masks, TReads Reads) {
    const auto& dirs = Directories.Lines();
    const auto& masks = Masks.Lines();
    for (size_t i = 0; i < dirs.size(); ++i)
        if (Reads(dirs[i]))
            return "the directory \"" + dirs[i] + "\" (directory " + std::to_string(i + 1) + ", line " +
                   std::to_string(5 + i) + " of the job file)";
    for (size_t i = 0; i < masks.size(); ++i)
        if (Reads(masks[i]))
            return "the mask \"" + masks[i] + "\" (mask " + std::to_string(i + 1) + ", line " +
                   std::to_string(5 + dirs.size() + 2 + i) + " of the job file)";
    return {};
}

// The directory or mask that reads as the key Key, and that the reader finds before the job's
// own line; empty when none does.
std::string ListedLineReadAs(const TStringList& Directories, const TStringList& Masks, const char* Key) {
    const std::string listed = FirstListedLine(Directories, Masks, [Key](const std::string& Line) {
        const auto key = KeyText(Line);
        return key && SameText(*key, Key);
    });
    return listed.empty() ? listed : listed + " reads as the key " + Key;
}

// The directory or mask that reads as an integer switch whose value does not convert.
std::string ListedLineWithBadSwitch(const TStringList& Directories, const TStringList& Masks) {
    for (const char* key : IntegerKeys) {
        const std::string listed = FirstListedLine(Directories, Masks, [key](const std::string& Line) {
            const auto name = KeyText(Line);
            int value = 0;
            return name && SameText(*name, key) && !TryStrToInt(Line.substr(name->size() + 1), value);
        });
        if (!listed.empty()) return listed + " reads as the key " + key;
    }
    return {};
}

}  // namespace

// The job file's lines by the reading rules above, as views into its bytes: besides the bytes, a
// line costs four bytes of index, whatever the file holds. Read-only: Add, Delete and Clear throw.
class TJobLines final : public TStrings {
public:
    explicit TJobLines(std::string Bytes) : FBytes(std::move(Bytes)) {
        FBytes.resize(std::min(FBytes.find(EndOfFile), FBytes.size()));
        // Sized once: growing the index would hold its old and new copies at the same time.
        FStarts.reserve(static_cast<size_t>(std::count(FBytes.begin(), FBytes.end(), '\r')) + 1);
        for (size_t start = 0; start < FBytes.size();) {
            FStarts.push_back(static_cast<uint32_t>(start));
            const size_t cr = FBytes.find('\r', start);
            if (cr == std::string::npos) break;  // the last line had no line end
            start = cr + 1;
            if (start < FBytes.size() && FBytes[start] == '\n') ++start;
        }
    }

    int Count() const override { return static_cast<int>(FStarts.size()); }
    std::string Get(int Index) const override { return std::string(Line(Index)); }
    std::string_view operator[](int Index) const { return Line(Index); }
    int Add(const std::string&) override { throw std::logic_error("the job file's lines are read-only"); }
    void Clear() override { throw std::logic_error("the job file's lines are read-only"); }
    void Delete(int) override { throw std::logic_error("the job file's lines are read-only"); }

    int IndexOf(const std::string& S) const override {
        for (int i = 0; i < Count(); ++i) {
            const std::string_view line = Line(i);
            if (line.empty() ? S.empty() : SameText(line, S)) return i;  // a run of empty lines costs little
        }
        return -1;
    }
    int IndexOfName(const std::string& Name) const override {
        for (int i = 0; i < Count(); ++i) {
            const std::string_view line = Line(i);
            const size_t equals = line.find('=');
            if (equals != std::string_view::npos && SameText(line.substr(0, equals), Name)) return i;
        }
        return -1;
    }

private:
    // The bytes from the line's start to the next line's, without the line end.
    std::string_view Line(int Index) const {
        const size_t k = static_cast<size_t>(Index);
        if (k >= FStarts.size()) throw std::out_of_range("List index out of bounds");
        const size_t start = FStarts[k];
        const size_t next = k + 1 < FStarts.size() ? FStarts[k + 1] : FBytes.size();
        std::string_view line(FBytes.data() + start, next - start);
        if (line.ends_with("\r\n")) line.remove_suffix(2);
        else if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    std::string FBytes;
    std::vector<uint32_t> FStarts;  // where each line begins (the file is far below 4 GiB)
};

namespace {

// The most a job file may hold. Job files are a few kilobytes; a larger file is refused before it
// is read, so that a hostile one cannot spend the machine's memory.
constexpr size_t MaxJobFileBytes = size_t(64) << 20;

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

// A NUL byte would cut the path short at the system call and so name another folder.
bool IsExistingDirectory(std::string_view Line) {
    return Line.find('\0') == std::string_view::npos && DirectoryExists(std::string(Line));
}

// What a directory line must at least be for any folder to exist there; the save's own check reads
// its text with this instead of the file system, so that it does not depend on what exists now.
bool CouldBeDirectory(std::string_view Line) {
    return !Line.empty() && Line.find('\0') == std::string_view::npos;
}

// The directories after the "[Directories]" header. The first line after a header is never
// tested for being empty or the next header; from the second on, either ends the section. A line
// that is not a directory (by IsDirectory) discards all and is returned in Missing.
TStringList CollectDirectories(const TJobLines& Lines, bool (*IsDirectory)(std::string_view), std::string& Missing) {
    TStringList collected;
    const int header = Lines.IndexOf("[Directories]");
    if (header < 0) return collected;
    for (int k = header + 1; k < Lines.Count();) {
        if (!IsDirectory(Lines[k])) {
            Missing = Lines[k];
            return TStringList();
        }
        collected.Add(std::string(Lines[k]));
        ++k;
        if (k >= Lines.Count() || Lines[k].empty() || Lines[k] == "[FileNameMasks]") break;
    }
    return collected;
}

// The masks after the "[FileNameMasks]" header, by the same first-line rule; not validated.
TStringList CollectMasks(const TJobLines& Lines) {
    TStringList collected;
    const int header = Lines.IndexOf("[FileNameMasks]");
    if (header < 0) return collected;
    for (int k = header + 1; k < Lines.Count();) {
        collected.Add(std::string(Lines[k]));
        ++k;
        if (k >= Lines.Count() || Lines[k].empty() || Lines[k] == "[Options]") break;
    }
    return collected;
}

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

// Text in quotation marks, a NUL byte shown as \0 so that a message does not end there.
std::string Quoted(const std::string& Text) {
    std::string shown = "\"";
    for (const char ch : Text) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    return shown + "\"";
}

}  // namespace

// ---- Writing --------------------------------------------------------------------------------

std::string TPurgell::JobText(TDateTime GeneratedOn) const {
    std::string text;
    AddLine(text, "This is a generated file - Please DO NOT Edit!");
    AddLine(text, "Generated on: " + DateTimeToStr(GeneratedOn));
    AddLine(text, "");
    AddLine(text, "[Directories]");
    for (const std::string& dir : FJob.Directories.Lines()) AddLine(text, dir);
    AddLine(text, "");
    AddLine(text, "[FileNameMasks]");
    for (const std::string& mask : FJob.Masks.Lines()) AddLine(text, mask);
    AddLine(text, "");
    AddLine(text, "[Options]");
    AddLine(text, GetRecursive() ? "RecursiveDirs=1" : "RecursiveDirs=0");
    AddLine(text, GetPreview() ? "PreviewMode=1" : "PreviewMode=0");
    if (FJob.Advanced) {
        AddLine(text, "");
        AddLine(text, "[Advanced Options]");
        AddBoundLines(text, "From", FJob.UseFromDate, GetFromDate(), GetFromTime());
        AddBoundLines(text, "To", FJob.UseToDate, GetToDate(), GetToTime());
    }
    AppendJobFilters(text, FJob.Filters, FJob.Trash);
    return text;
}

// Reads Text back by the reading rules into a fresh job and says how it differs from this one;
// empty when it loads back as the same job.
std::string TPurgell::RoundTripDifference(const std::string& Text) const {
    TPurgell loaded;
    try {
        if (loaded.ReadJobLines(TJobLines(Text), CouldBeDirectory, false) != 0) {
            const std::string listed =
                FirstListedLine(FJob.Directories, FJob.Masks, [](const std::string& Line) { return HoldsJobSetting(Line); });
            if (!listed.empty())
                return listed + " reads as a setting of the " + JobFiltersHeader +
                       " section, which a directory or mask line cannot hold";
            return "it would not load back: " + loaded.LoadFailureReason();
        }
    } catch (const EConvertError& e) {
        const std::string listed = ListedLineWithBadSwitch(FJob.Directories, FJob.Masks);
        if (!listed.empty()) return listed + ", whose value does not convert: " + e.what();
        return std::string("it would not load back: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("it would not load back: ") + e.what();
    }
    return DifferenceFrom(loaded);
}

namespace {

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
std::string SwitchDifference(const TStringList& Directories, const TStringList& Masks, bool Saved, bool Loaded,
                             const char* Key) {
    if (Saved == Loaded) return {};
    const std::string readBack = std::string(" would read back as ") + (Loaded ? "1" : "0");
    const std::string listed =
        Key[0] == '['
            ? FirstListedLine(Directories, Masks, [Key](const std::string& Line) { return SameText(Line, Key); })
            : ListedLineReadAs(Directories, Masks, Key);
    if (listed.empty())
        return std::string("the switch ") + Key + readBack + ": a directory or mask reads as a line of the job file";
    if (Key[0] == '[')
        return listed + " reads as the header " + Key + ", so the advanced options would read back as " +
               (Loaded ? "on" : "off");
    return listed + ", so the switch" + readBack;
}

// The bound as the job file writes it, and the two values in a form that no locale changes.
std::string BoundDifference(const char* Which, TDateTime Date, TDateTime Time, TDateTime LoadedDate, TDateTime LoadedTime) {
    const TFormatSettings iso;
    auto unambiguous = [&](TDateTime D, TDateTime T) {
        return FormatDateTime("yyyy-mm-dd", D, iso) + " " + FormatDateTime("hh:nn:ss", T, iso);
    };
    return std::string("the ") + Which + " bound " + Quoted(DateToStr(Date) + " " + TimeToStr(Time)) +
           " would read back as " + unambiguous(LoadedDate, LoadedTime) + " instead of " + unambiguous(Date, Time) +
           " under your date and time format";
}

}  // namespace

// Compares every setting that the job file holds: the lists in order, the switches, and each bound
// in use to the second. Every setting the file holds must be compared here.
std::string TPurgell::DifferenceFrom(const TPurgell& Loaded) const {
    std::string difference = ListDifference(FJob.Directories, Loaded.FJob.Directories, "directory");
    if (difference.empty()) difference = ListDifference(FJob.Masks, Loaded.FJob.Masks, "mask");
    auto switchDifference = [this](bool Saved, bool Loaded, const char* Key) {
        return SwitchDifference(FJob.Directories, FJob.Masks, Saved, Loaded, Key);
    };
    if (difference.empty()) difference = switchDifference(GetRecursive(), Loaded.GetRecursive(), "RecursiveDirs");
    if (difference.empty()) difference = switchDifference(GetPreview(), Loaded.GetPreview(), "PreviewMode");
    if (difference.empty()) difference = switchDifference(GetAdvanced(), Loaded.GetAdvanced(), AdvancedHeader);
    if (difference.empty()) difference = switchDifference(GetUseFromDate(), Loaded.GetUseFromDate(), "UseFromDate");
    if (difference.empty()) difference = switchDifference(GetUseToDate(), Loaded.GetUseToDate(), "UseToDate");
    if (!difference.empty()) return difference;
    // A bound's text that a directory or mask holds instead is named before the bound itself.
    auto boundDifference = [this](const char* Which, const char* DateKey, const char* TimeKey, TDateTime Date,
                                  TDateTime Time, TDateTime LoadedDate, TDateTime LoadedTime) {
        for (const char* key : {DateKey, TimeKey}) {
            const std::string listed = ListedLineReadAs(FJob.Directories, FJob.Masks, key);
            if (!listed.empty()) return listed + ", so the " + Which + " bound would not read back as it is";
        }
        return BoundDifference(Which, Date, Time, LoadedDate, LoadedTime);
    };
    if (GetUseFromDate() && WholeSeconds(GetFromDate(), GetFromTime()) != WholeSeconds(Loaded.GetFromDate(), Loaded.GetFromTime()))
        return boundDifference("lower", "FromDate", "FromTime", GetFromDate(), GetFromTime(), Loaded.GetFromDate(),
                               Loaded.GetFromTime());
    if (GetUseToDate() && WholeSeconds(GetToDate(), GetToTime()) != WholeSeconds(Loaded.GetToDate(), Loaded.GetToTime()))
        return boundDifference("upper", "ToDate", "ToTime", GetToDate(), GetToTime(), Loaded.GetToDate(),
                               Loaded.GetToTime());
    if (FJob.Trash != Loaded.FJob.Trash) return "the move to the trash would not read back as it is";
    return JobFiltersDifference(FJob.Filters, Loaded.FJob.Filters);
}

int TPurgell::SaveJob() {
    FSaveFailureReason.clear();
    if (FFileName.empty()) {
        FSaveFailureReason = "no job file was named";
        return 1;
    }
    if (FJob.Directories.Count() == 0 || FJob.Masks.Count() == 0) {
        FSaveFailureReason = FJob.Directories.Count() == 0 ? "the job has no directories" : "the job has no file-name masks";
        return 2;
    }
    const std::string* unstorable = FirstUnstorable(FJob.Directories);
    const char* what = "directory";
    if (unstorable == nullptr) {
        unstorable = FirstUnstorable(FJob.Masks);
        what = "mask";
    }
    if (unstorable != nullptr) {
        FSaveFailureReason = std::string("the ") + what + " " + Quoted(*unstorable) +
                             " holds a line break or character 26, which a job file line cannot hold";
        return 3;
    }
    if (!JobFiltersStorable(FJob.Filters)) {
        FSaveFailureReason = "an exclude or skip-folder mask holds a line break, which the job file cannot hold";
        return 3;
    }
    try {
        const std::string text = JobText(Now());
        FSaveFailureReason = RoundTripDifference(text);
        if (!FSaveFailureReason.empty()) return 3;
        WriteFileAtomically(FFileName, text);
    } catch (const EInOutError& e) {
        FSaveFailureReason = e.Cause().empty() ? std::string(e.what())
                                               : "cannot write the job file " + Quoted(FFileName) + ": " + e.Cause();
        return 3;
    } catch (const std::exception& e) {
        FSaveFailureReason = e.what();
        return 3;  // every write failure is this code; the earlier file is left whole
    } catch (...) {
        FSaveFailureReason = "the job file could not be written";
        return 3;
    }
    return 0;
}

// ---- Reading --------------------------------------------------------------------------------

int TPurgell::LoadJob() {
    FLoadFailureReason.clear();
    if (FFileName.empty()) {
        FLoadFailureReason = "no job file was named";
        return 1;
    }
    if (DirectoryExists(FFileName)) {
        FLoadFailureReason = Quoted(FFileName) + " is a directory, not a job file";
        return 1;
    }
    if (!FileExists(FFileName)) {
        const int error = ExamineError(FFileName);
        // A missing file, a path through a file or a loop of links names no job file; any other
        // cause (a folder the user may not search) is the system's reason.
        if (error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP)
            FLoadFailureReason = "there is no job file " + Quoted(FFileName);
        else
            FLoadFailureReason = "cannot read the job file " + Quoted(FFileName) + ": " + std::strerror(error);
        return 1;
    }
    std::string bytes = ReadFileBytes(FFileName, MaxJobFileBytes);
    const bool lfOnly = bytes.find('\r') == std::string::npos && bytes.find('\n') != std::string::npos;
    return ReadJobLines(TJobLines(std::move(bytes)), IsExistingDirectory, lfOnly);
}

int TPurgell::ReadJobLines(const TJobLines& Lines, bool (*IsDirectory)(std::string_view), bool LfOnly) {
    FLoadFailureReason.clear();
    std::string missing;
    TStringList directories = CollectDirectories(Lines, IsDirectory, missing);
    TStringList masks = CollectMasks(Lines);
    const int recursive = IntegerValue(Lines, "RecursiveDirs");
    const int preview = IntegerValue(Lines, "PreviewMode");
    TJobFilters filters;
    bool trash = false;
    const int masksEnd = Lines.IndexOf("[FileNameMasks]") + 1 + masks.Count();
    if (!ReadJobFilters(Lines, masksEnd, filters, trash, FLoadFailureReason)) return 1;  // the job is unchanged

    // Applied before the check below: a file that fails it still sets the advanced options.
    LoadAdvancedOptions(Lines);

    if (!missing.empty() || directories.Count() == 0 || masks.Count() == 0) {
        if (!missing.empty())
            FLoadFailureReason = "the directory " + Quoted(missing) + " listed in the job file does not exist";
        else if (directories.Count() == 0)
            FLoadFailureReason = LfOnly ? "the job file lists no directories (its lines end in LF alone, "
                                          "and job file lines end in CR LF)"
                                        : "the job file lists no directories";
        else
            FLoadFailureReason = "the job file lists no file-name masks";
        return 1;
    }
    FJob.Directories.Assign(directories);
    FJob.Masks.Assign(masks);
    SetRecursive(recursive == 1);
    SetPreview(preview == 1);
    SetFilters(filters);
    SetTrash(trash);
    return 0;
}

namespace {

// The bound's date or time read from Text, and Text kept in Unreadable when it does not read.
TDateTime ReadBound(const std::string& Key, const std::string& Text, std::vector<TUnreadableBound>& Unreadable) {
    TDateTime value = 0;
    if (TryStrToDateTime(Text, value)) return value;
    Unreadable.push_back({Key, Text});
    return 0;
}

}  // namespace

void TPurgell::LoadAdvancedOptions(const TStrings& Lines) {
    FUnreadableBounds.clear();
    if (Lines.IndexOf("[Advanced Options]") < 0) {
        SetAdvanced(false);
        return;
    }
    // Every value is read before the first setter runs, so that a conversion error leaves the
    // engine as it was.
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

    // An unreadable text loads as 0 (ParseDateTime's rule); it is kept for the caller only when
    // its bound is in use.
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

    SetAdvanced(true);
    SetUseFromDate(useFrom == 1);
    SetFromDate(values[0]);
    SetFromTime(values[1]);
    SetUseToDate(useTo == 1);
    SetToDate(values[2]);
    SetToTime(values[3]);
    FUnreadableBounds = std::move(unreadable);
}

TDateTime TPurgell::ParseDateTime(const std::string& S) {
    try {
        TDateTime result = 0;
        return TryStrToDateTime(S, result) ? result : 0;
    } catch (...) {
        return 0;
    }
}
