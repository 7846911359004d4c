#include "JobFiltersFile.h"

#include "Strings.h"
#include "Units.h"

#include <algorithm>
#include <set>

namespace {

constexpr char EndOfFile = 26;

void AddLine(std::string& Text, const std::string& Key, const std::string& Value) {
    Text += Key;
    Text += '=';
    Text += Value;
    Text += "\r\n";
}

bool Storable(const std::vector<std::string>& Masks) {
    for (const std::string& mask : Masks)
        if (mask.find_first_of(std::string("\r\n") + EndOfFile) != std::string::npos) return false;
    return true;
}

std::string AsciiLower(std::string Text) {
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Text;
}

int FindHeader(const TStrings& Lines, int From) {
    for (int k = std::max(From, 0); k < Lines.Count(); ++k)
        if (SameText(Lines.Get(k), JobFiltersHeader)) return k;
    return -1;
}

bool ReadSpan(const std::string& Value, int64_t& Target, std::string& Error) {
    return ParseTimeSpan(Value, Target, Error);
}

bool ReadSize(const std::string& Value, int64_t& Target, std::string& Error) {
    return ParseSize(Value, Target, Error);
}

bool ReadSwitch(const std::string& Value, bool& Target, std::string& Error) {
    if (Value != "0" && Value != "1") {
        Error = "the value \"" + Value + "\" is neither 0 nor 1";
        return false;
    }
    Target = Value == "1";
    return true;
}

// Applies one Key=value line of the section to Filters.
bool ReadSetting(const std::string& Key, const std::string& Value, TJobFilters& Filters, bool& MoveToTrash,
                 std::string& Error) {
    if (SameText(Key, "OlderThan")) return ReadSpan(Value, Filters.OlderThan, Error);
    if (SameText(Key, "NewerThan")) return ReadSpan(Value, Filters.NewerThan, Error);
    if (SameText(Key, "LargerThan")) return ReadSize(Value, Filters.LargerThan, Error);
    if (SameText(Key, "SmallerThan")) return ReadSize(Value, Filters.SmallerThan, Error);
    if (SameText(Key, "ShowHidden")) return ReadSwitch(Value, Filters.ShowHidden, Error);
    if (SameText(Key, "RemoveEmptiedFolders")) return ReadSwitch(Value, Filters.RemoveEmptiedFolders, Error);
    if (SameText(Key, "MoveToTrash")) return ReadSwitch(Value, MoveToTrash, Error);
    // A setting this version does not know may change what a run deletes: refused, not skipped.
    Error = "this version of Purgell does not know the setting";
    return false;
}

// One line of the section; Seen holds the (lower-case) keys of the settings read so far.
bool ReadLine(const std::string& Line, TJobFilters& Filters, bool& MoveToTrash, std::set<std::string>& Seen,
              std::string& Error) {
    const size_t equals = Line.find('=');
    if (equals == std::string::npos) {
        Error = "it is not a Key=value line";
        return false;
    }
    const std::string key = Line.substr(0, equals);
    const std::string value = Line.substr(equals + 1);
    if (SameText(key, "ExcludeMask")) {
        Filters.ExcludeMasks.push_back(value);
        return true;
    }
    if (SameText(key, "SkipFolderMask")) {
        Filters.SkipFolderMasks.push_back(value);
        return true;
    }
    if (!Seen.insert(AsciiLower(key)).second) {
        Error = "the setting is given twice";
        return false;
    }
    return ReadSetting(key, value, Filters, MoveToTrash, Error);
}

}  // namespace

std::string JobFiltersDifference(const TJobFilters& Saved, const TJobFilters& Loaded) {
    if (Saved == Loaded) return {};
    if (Saved.ExcludeMasks != Loaded.ExcludeMasks) return "the exclude masks would not read back as they are";
    if (Saved.SkipFolderMasks != Loaded.SkipFolderMasks) return "the skip-folder masks would not read back as they are";
    return std::string("the settings of the ") + JobFiltersHeader + " section would not read back as they are";
}

bool JobFiltersStorable(const TJobFilters& Filters) {
    return Storable(Filters.ExcludeMasks) && Storable(Filters.SkipFolderMasks);
}

void AppendJobFilters(std::string& Text, const TJobFilters& Filters, bool MoveToTrash) {
    if (!Filters.AnyInUse() && !MoveToTrash) return;
    Text += "\r\n";
    Text += JobFiltersHeader;
    Text += "\r\n";
    if (Filters.OlderThan >= 0) AddLine(Text, "OlderThan", FormatTimeSpan(Filters.OlderThan));
    if (Filters.NewerThan >= 0) AddLine(Text, "NewerThan", FormatTimeSpan(Filters.NewerThan));
    if (Filters.LargerThan >= 0) AddLine(Text, "LargerThan", FormatSize(Filters.LargerThan));
    if (Filters.SmallerThan >= 0) AddLine(Text, "SmallerThan", FormatSize(Filters.SmallerThan));
    for (const std::string& mask : Filters.ExcludeMasks) AddLine(Text, "ExcludeMask", mask);
    for (const std::string& mask : Filters.SkipFolderMasks) AddLine(Text, "SkipFolderMask", mask);
    if (Filters.ShowHidden) AddLine(Text, "ShowHidden", "1");
    if (Filters.RemoveEmptiedFolders) AddLine(Text, "RemoveEmptiedFolders", "1");
    if (MoveToTrash) AddLine(Text, "MoveToTrash", "1");
}

bool ReadJobFilters(const TStrings& Lines, int From, TJobFilters& Filters, bool& MoveToTrash,
                    std::string& Error) {
    TJobFilters read;
    bool trash = false;
    std::set<std::string> seen;
    const int header = FindHeader(Lines, From);
    for (int k = header < 0 ? Lines.Count() : header + 1; k < Lines.Count(); ++k) {
        const std::string line = Lines.Get(k);
        if (line.empty()) break;
        std::string why;
        if (!ReadLine(line, read, trash, seen, why)) {
            Error = "the line \"" + line + "\" of the job file's " + JobFiltersHeader +
                    " section does not read: " + why;
            return false;
        }
    }
    Filters = read;
    MoveToTrash = trash;
    return true;
}
