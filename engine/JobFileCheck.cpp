#include "JobFileCheck.h"

#include "DateTime.h"
#include "IntConv.h"
#include "JobFiltersFile.h"
#include "JobLines.h"
#include "TextFile.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <limits>

namespace {

// In the order the reader reads them; the last two only under the advanced header.
const char* const SwitchKeys[] = {"RecursiveDirs", "PreviewMode", "UseFromDate", "UseToDate"};
const char* const BoundKeys[] = {"FromDate", "FromTime", "ToDate", "ToTime"};
const char* const Headers[] = {"[Directories]", "[FileNameMasks]", "[Options]", "[Advanced Options]",
                               JobFiltersHeader};
const char* const AdvancedHeader = "[Advanced Options]";
// The two heading lines a save writes; the reader passes over them.
const char* const FirstHeadingLine = "This is a generated file - Please DO NOT Edit!";
const char* const GeneratedPrefix = "Generated on: ";

// Text with its control characters escaped, so that it stays on one line of output (a line break
// in a finding would split it in two).
std::string EscapedControls(std::string_view Text) {
    static const char* const Hex = "0123456789abcdef";
    std::string shown;
    for (const char ch : Text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\0') shown += "\\0";
        else if (byte == '\n') shown += "\\n";
        else if (byte == '\r') shown += "\\r";
        else if (byte == '\t') shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f) shown += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        else shown += ch;
    }
    return shown;
}

// Text between two Marks, cut short past MaxQuoted bytes at the start of a character (a line of a
// hostile file may be megabytes long).
std::string Quoted(std::string_view Text, char Mark = '"') {
    constexpr size_t MaxQuoted = 256;
    size_t shownBytes = std::min(Text.size(), MaxQuoted);
    while (shownBytes > 0 && shownBytes < Text.size() && (static_cast<unsigned char>(Text[shownBytes]) & 0xC0) == 0x80)
        --shownBytes;
    return Mark + EscapedControls(Text.substr(0, shownBytes)) + (shownBytes < Text.size() ? "..." : "") + Mark;
}

std::string NotAnInteger(std::string_view Key, std::string_view Value) {
    return std::string(Key) + ": " + Quoted(Value, '\'') + " is not a valid integer value";
}

std::string LineNumber(int Index) { return "line " + std::to_string(Index + 1); }

bool IsSwitchKey(std::string_view Key) {
    return std::any_of(std::begin(SwitchKeys), std::end(SwitchKeys), [Key](const char* K) { return SameText(Key, K); });
}

bool IsBoundKey(std::string_view Key) {
    return std::any_of(std::begin(BoundKeys), std::end(BoundKeys), [Key](const char* K) { return SameText(Key, K); });
}

bool IsDescribedKey(std::string_view Key) { return IsSwitchKey(Key) || IsBoundKey(Key); }

// The key as the known keys spell it.
std::string Spelled(std::string_view Key) {
    for (const char* const* list : {std::begin(SwitchKeys), std::begin(BoundKeys)})
        for (int i = 0; i < 4; ++i)
            if (SameText(Key, list[i])) return list[i];
    return std::string(Key);
}

// The header a line equals without regard to case, or nullptr.
const char* HeaderOf(std::string_view Line) {
    for (const char* header : Headers)
        if (SameText(Line, header)) return header;
    return nullptr;
}

char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// Edit distance (insert, delete, replace, swap of two neighbours) without regard to ASCII case.
size_t Distance(std::string_view A, std::string_view B) {
    std::vector<std::vector<size_t>> d(A.size() + 1, std::vector<size_t>(B.size() + 1));
    for (size_t i = 0; i <= A.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= B.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= A.size(); ++i)
        for (size_t j = 1; j <= B.size(); ++j) {
            const size_t cost = Lower(A[i - 1]) == Lower(B[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && Lower(A[i - 1]) == Lower(B[j - 2]) && Lower(A[i - 2]) == Lower(B[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[A.size()][B.size()];
}

// " (did you mean X?)" for the one known name nearest to Text, when it is near; empty otherwise.
std::string DidYouMean(std::string_view Text, const std::vector<std::string>& Known) {
    if (Text.size() > 64) return {};  // far from every known name; keeps the cost small
    const std::string* best = nullptr;
    size_t bestDistance = 3, ties = 0;
    for (const std::string& name : Known) {
        const size_t distance = Distance(Text, name);
        if (distance < bestDistance) {
            best = &name;
            bestDistance = distance;
            ties = 0;
        } else if (distance == bestDistance) {
            ++ties;
        }
    }
    return best != nullptr && ties == 0 ? " (did you mean " + *best + "?)" : std::string();
}

std::string_view TrimBlanks(std::string_view Text) {
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

// A blank at either end of a mask, or a control character in it: part of what the reader reads, yet
// not what its text shows. (The described lists keep such masks and folders as typed: a save writes
// them and reads them back, so only the values of Purgell's own section are held to this.)
struct TUnseen {
    std::string What;   // "ends with a blank"
    std::string Names;  // "end with a blank": what a name must do for the mask to take it
    bool Nul = false;   // no name holds one
};

std::optional<TUnseen> UnseenCharacters(std::string_view Text) {
    if (Text.starts_with(' ')) return TUnseen{"begins with a blank", "begin with one"};
    if (Text.ends_with(' ')) return TUnseen{"ends with a blank", "end with one"};
    for (const char ch : Text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == 0) return TUnseen{"holds a NUL byte", "", true};
        if (byte < 0x20 || byte == 0x7f)
            return TUnseen{"holds the control character " + EscapedControls(std::string_view(&ch, 1)), "hold it"};
    }
    return std::nullopt;
}

// How a kind of mask acts, for its findings: "the exclude mask", "excludes only names that",
// "excludes no file".
struct TMaskRole {
    const char* Named;
    const char* Takes;
    const char* TakesNone;
};
const TMaskRole ExcludeMask = {"the exclude mask", "excludes only names that", "excludes no file"};
const TMaskRole SkipFolderMask = {"the skip-folder mask", "skips only folders whose names", "skips no folder"};

class TChecker {
public:
    TChecker(const std::string& Bytes, bool (*IsDirectory)(std::string_view))
        : FBytes(Bytes), FLines(Bytes), FIsDirectory(IsDirectory), FDirectories(DirectoryLines(FLines)),
          FMasks(MaskLines(FLines)), FSettings(CheckJobSettings(FLines, FMasks.Header < 0 ? 0 : FMasks.End)),
          FAdvanced(FLines.IndexOf(AdvancedHeader)) {}

    std::vector<TJobFinding> Findings() {
        CheckLineEnds();
        CheckSections();
        for (int k = 0; k < FLines.Count(); ++k) CheckLine(k);
        for (const auto& [index, message] : FSettings.Problems) Add(index, message);
        FMore += FSettings.More;
        CheckMissing();
        KeepFirst();
        if (FMore > 0) FFindings.push_back({FLines.Count(), std::to_string(FMore) + " more findings are not shown"});
        return FFindings;
    }

private:
    // A hostile file could hold millions of findings: the first MaxFindings in line order are kept,
    // the others only counted, so that the findings cost a bounded amount of memory.
    static constexpr size_t MaxFindings = 500;
    void Add(int Index, const std::string& Message, bool MissingFolder = false) {
        if (Dropped(Index)) return;
        FFindings.push_back({Index + 1, EscapedControls(Message), MissingFolder});
        if (FFindings.size() >= 2 * MaxFindings) KeepFirst();
    }
    void AddMissing(const std::string& Message) { Add(-1, Message); }
    // Whether a finding on line Index would not be kept (it is then counted): MaxFindings kept ones
    // lie on lines before it or on its line, added earlier.
    bool Dropped(int Index) {
        if (FFindings.size() < MaxFindings || Index + 1 < FCutLine) return false;  // FCutLine: INT_MAX at first
        ++FMore;
        return true;
    }
    // Sorts the findings by line (those of one line in the order they were found) and keeps the first
    // MaxFindings.
    void KeepFirst() {
        std::stable_sort(FFindings.begin(), FFindings.end(),
                         [](const TJobFinding& A, const TJobFinding& B) { return A.Line < B.Line; });
        if (FFindings.size() <= MaxFindings) return;
        FMore += FFindings.size() - MaxFindings;
        FFindings.resize(MaxFindings);
        FCutLine = FFindings.back().Line;
    }

    // Character 26, and lone LFs in a file that holds CR, which the reader takes otherwise than most
    // tools show them.
    void CheckLineEnds() {
        const size_t end = std::min(FBytes.find(JobFileEnd), FBytes.size());
        int line = 0, lastFlagged = -1;
        const char lineEnd = FLines.EndsAtLf() ? '\n' : '\r';
        for (size_t i = 0; i < end; ++i) {
            if (FBytes[i] == lineEnd) ++line;
            else if (FBytes[i] == '\n' && (i == 0 || FBytes[i - 1] != '\r') && line != lastFlagged) {
                Add(line, "an LF without a CR before it does not end a line in a file that mixes CR LF line ends "
                          "with LF alone (the reader then ends lines at CR), so what follows it is part of this line");
                lastFlagged = line;
            }
        }
        if (end + 1 < FBytes.size())
            Add(line, "the text after character 26 (Ctrl+Z) is not read: that character ends the job file");
    }

    void CheckSections() {
        if (FDirectories.Header < 0) AddMissing("the job file has no [Directories] section, so it does not load");
        else if (FDirectories.First == FDirectories.End)
            Add(FDirectories.Header, "no directory follows [Directories], so the job file does not load");
        if (FMasks.Header < 0) AddMissing("the job file has no [FileNameMasks] section, so it does not load");
        else if (FMasks.First == FMasks.End) Add(FMasks.Header, "no mask follows [FileNameMasks], so the job file does not load");
    }

    void CheckLine(int K) {
        const std::string_view line = FLines[K];
        if (FDirectories.Contains(K)) return CheckDirectory(K, line);
        if (FMasks.Contains(K)) return CheckMask(K, line);
        if (FSettings.Header >= 0 && K >= FSettings.Header && K < FSettings.End) {
            if (K > FSettings.Header) CheckSettingMask(K, line);
            return;  // the rest is the section's own check
        }
        if (line.empty() || line == FirstHeadingLine || line.starts_with(GeneratedPrefix)) return;
        if (line.starts_with('[')) return CheckHeader(K, line);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return Add(K, "this line is not a header, a key, a directory or a mask: the reader passes over it");
        CheckKey(K, line.substr(0, equals), line.substr(equals + 1));
    }

    // A line that the reader takes for a directory (and perhaps for something else as well).
    void CheckDirectory(int K, std::string_view Line) {
        if (SameText(Line, "[FileNameMasks]"))
            return Add(K, Quoted(Line) + " is read as a directory: only [FileNameMasks], written so, ends the directories");
        if (!FIsDirectory(Line)) {
            Add(K, "the directory " + Quoted(Line) + " does not exist, so the job file does not load", true);
            return;
        }
        CheckListedLine(K, Line, "directory");
    }

    void CheckMask(int K, std::string_view Line) {
        if (Line.empty()) return Add(K, "this empty line right after [FileNameMasks] is read as a mask, which matches no file");
        if (SameText(Line, "[Options]"))
            return Add(K, Quoted(Line) + " is read as a mask: only [Options], written so, ends the masks");
        CheckListedLine(K, Line, "mask");
    }

    // A mask whose text does not show all it holds: the match then takes other names than it seems to.
    void CheckUnseen(int K, std::string_view Mask, const TMaskRole& Role) {
        const auto unseen = UnseenCharacters(Mask);
        if (!unseen) return;
        Add(K, std::string(Role.Named) + " " + Quoted(Mask) + " " + unseen->What +
                   (unseen->Nul ? std::string(", which no name holds: it ") + Role.TakesNone
                                : ", which is part of the mask: it " + std::string(Role.Takes) + " " + unseen->Names));
    }

    // An exclude or skip-folder mask of Purgell's section: empty, or holding what its text does not show.
    void CheckSettingMask(int K, std::string_view Line) {
        const size_t equals = Line.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = Line.substr(0, equals), mask = Line.substr(equals + 1);
        const bool exclude = SameText(key, "ExcludeMask");
        if (!exclude && !SameText(key, "SkipFolderMask")) return;
        const TMaskRole& role = exclude ? ExcludeMask : SkipFolderMask;
        if (mask.empty())
            return Add(K, std::string(exclude ? "ExcludeMask" : "SkipFolderMask") + " is empty: an empty mask " +
                              role.TakesNone);
        CheckUnseen(K, mask, role);
    }

    // A directory or mask that reads as a header or a key as well.
    void CheckListedLine(int K, std::string_view Line, const char* What) {
        if (const char* header = HeaderOf(Line))
            return Add(K, std::string("this ") + What + " reads like the header " + header +
                              ", which a directory or mask line cannot be");
        const size_t equals = Line.find('=');
        if (equals != std::string_view::npos && IsDescribedKey(Line.substr(0, equals)))
            Add(K, std::string("this ") + What + " also reads as the key " + Spelled(Line.substr(0, equals)) +
                       ", which the reader finds anywhere in the file");
    }

    void CheckHeader(int K, std::string_view Line) {
        const char* header = HeaderOf(Line);
        if (header == nullptr) {
            if (Dropped(K)) return;
            std::vector<std::string> known(std::begin(Headers), std::end(Headers));
            return Add(K, "unknown section header " + Quoted(Line) + DidYouMean(Line, known));
        }
        if (header == std::string_view(JobFiltersHeader))
            return Add(K, std::string("this ") + JobFiltersHeader + " header is not read: the section is read once, "
                          "from its first header after the masks");
        if (header == std::string_view("[Options]")) return;
        const int first = FLines.IndexOf(header);
        if (first != K)
            Add(K, std::string("the header ") + header + " is given again: the reader reads only the first, on " +
                       LineNumber(first));
    }

    void CheckKey(int K, std::string_view Key, std::string_view Value) {
        if (IsJobSettingKey(TrimBlanks(Key))) return;  // the section's own check names it
        if (!IsDescribedKey(Key)) {
            if (IsDescribedKey(TrimBlanks(Key)))
                return Add(K, "the key " + Quoted(Key) + " has blanks around it, so the reader does not take it for " +
                                  Spelled(TrimBlanks(Key)));
            if (Dropped(K)) return;  // only counted: its suggestion costs far more than the count
            return Add(K, "unknown key " + Quoted(Key) + ": the reader passes over this line" +
                              DidYouMean(Key, JobFileKeys()));
        }
        const std::string key = Spelled(Key);
        const int first = FLines.IndexOfName(key);
        if (first != K)
            return Add(K, key + " is given again: the reader takes the first, on " + LineNumber(first));
        const bool advanced = key != "RecursiveDirs" && key != "PreviewMode";
        if (advanced && FAdvanced < 0)
            return Add(K, key + " without an [Advanced Options] header is not read: the job has no date range");
        if (IsSwitchKey(key)) return CheckSwitch(K, key, std::string(Value));
        CheckBound(K, key, std::string(Value));
    }

    void CheckSwitch(int K, const std::string& Key, const std::string& Value) {
        int number = 0;
        if (!TryStrToInt(Value, number))
            return Add(K, NotAnInteger(Key, Value) + ", so the job file does not load");
        if (number != 0 && number != 1)
            Add(K, Key + "=" + Value + " is read as 0 (off): a switch is 0 or 1");
    }

    // The use switch of a bound key, "UseFromDate" for "FromDate" and "FromTime".
    static std::string UseKeyOf(const std::string& BoundKey) {
        return BoundKey.starts_with("From") ? "UseFromDate" : "UseToDate";
    }

    int SwitchValue(const char* Key) const {
        const int index = FLines.IndexOfName(Key);
        int value = 0;
        if (index < 0) return 0;
        const std::string line = FLines.Get(index);
        return TryStrToInt(line.substr(line.find('=') + 1), value) ? value : 0;
    }

    void CheckBound(int K, const std::string& Key, const std::string& Value) {
        const std::string use = UseKeyOf(Key);
        if (SwitchValue(use.c_str()) != 1)
            return Add(K, Key + " is not read, because " + use + " is not 1");
        TDateTime read = 0;
        if (!TryStrToDateTime(Value, read))
            Add(K, Key + "=" + Quoted(Value) + " does not read as a " + (Key.ends_with("Date") ? "date" : "time") +
                       " in your date and time format (such as " +
                       Quoted(DateTimeToStr(EncodeDate(2024, 12, 31) + EncodeTime(18, 0, 0, 0))) + "): it loads as " +
                       (Key.ends_with("Date") ? "30 December 1899" : "midnight"));
    }

    void CheckMissing() {
        if (FLines.IndexOfName("RecursiveDirs") < 0)
            AddMissing("RecursiveDirs is missing: read as 0, so the job does not enter subfolders");
        if (FLines.IndexOfName("PreviewMode") < 0) AddMissing("PreviewMode is missing: read as 0, so the job deletes");
        if (FAdvanced < 0) return;
        for (const char* use : {"UseFromDate", "UseToDate"}) {
            const int index = FLines.IndexOfName(use);
            const std::string bound = std::string(use).substr(3, std::string(use).size() - 7);  // "From", "To"
            if (index < 0) {
                AddMissing(std::string(use) + " is missing: read as 0, so the job has no " +
                           (bound == "From" ? "lower" : "upper") + " bound");
                continue;
            }
            if (SwitchValue(use) != 1) continue;
            for (const std::string part : {"Date", "Time"})
                if (FLines.IndexOfName(bound + part) < 0)
                    Add(index, std::string(use) + "=1 but " + bound + part + " is missing: it loads as " +
                                   (part == "Date" ? "30 December 1899" : "midnight"));
        }
    }

    const std::string& FBytes;
    const TJobLines FLines;
    bool (*FIsDirectory)(std::string_view);
    const TLineSpan FDirectories;
    const TLineSpan FMasks;
    const TJobSettingsCheck FSettings;
    const int FAdvanced;
    std::vector<TJobFinding> FFindings;
    size_t FMore = 0;
    int FCutLine = std::numeric_limits<int>::max();  // once MaxFindings are kept, the line of the last
};

}  // namespace

std::vector<std::string> JobFileKeys() {
    std::vector<std::string> keys(std::begin(SwitchKeys), std::end(SwitchKeys));
    keys.insert(keys.end(), std::begin(BoundKeys), std::end(BoundKeys));
    for (const std::string& key : JobSettingKeys()) keys.push_back(key);
    return keys;
}

std::vector<TJobFinding> CheckJobText(const std::string& Bytes, bool (*IsDirectory)(std::string_view)) {
    return TChecker(Bytes, IsDirectory).Findings();
}

std::vector<TJobFinding> CheckJobFile(const std::string& Path) {
    return CheckJobText(ReadFileBytes(Path, MaxJobFileBytes), IsExistingDirectory);
}

TJobFinding UnconvertedSwitch(const std::string& Bytes) {
    const TJobLines lines(Bytes);
    const bool advanced = lines.IndexOf(AdvancedHeader) >= 0;
    for (const char* key : SwitchKeys) {
        if (!advanced && std::string_view(key).starts_with("Use")) break;
        const int index = lines.IndexOfName(key);
        if (index < 0) continue;
        const std::string_view line = lines[index];
        const std::string_view value = line.substr(line.find('=') + 1);
        int number = 0;
        if (!TryStrToInt(std::string(value), number)) return {index + 1, NotAnInteger(key, value)};
    }
    return {};
}
