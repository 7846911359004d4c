/*
 * Turns the arguments after the program name into a TCommandLine, or throws TUsageError with a
 * message for the user when they do not make a valid command. ParseCommandLine reads the arguments
 * once through TArgReader. Long options are found in the Options table by their exact name or by a
 * prefix that names only one option, short letters are read in groups, each option's Apply writes
 * its part of the TCommandLine, and every other argument is kept as an operand. Checks on the
 * finished result then choose the action, the job file or the directories, and the options allowed
 * with them. Several messages show a corrected command line built from the user's own arguments.
 */
#include "CommandLine.h"

#include "Retention.h"
#include "Units.h"

#include <string_view>
#include <sys/stat.h>

namespace {

// One option of the command line, as getopt_long knows it: "--mask VALUE", "--mask=VALUE", any
// unambiguous prefix of the long name ("--ma"), "-m VALUE", "-mVALUE", and switches grouped ("-nr").
// To add an option: a row in Options, its line in HelpText, and the same in the manual page and the
// shell completions (a test compares those with --help). An option added later must not take a
// prefix that named an older one (scripts and timers written with "--r" or "--s" keep their
// meaning): its MinPrefix is the shortest prefix of it that it accepts.
struct TOption {
    const char* Long;  // the name after "--"
    char Short;        // the letter after "-", or 0 for none
    bool TakesValue;
    void (*Apply)(TCommandLine& Cmd, const std::string& Value);  // Value is "" for a switch
    // With the default of 1, any non-empty prefix counts. An empty name, as in "--=x", is shorter
    // than every MinPrefix, so it names no option and is reported as unknown.
    size_t MinPrefix = 1;
};

using TAction = TCommandLine::TAction;

// Runs the span parser on the text and returns the seconds. A parse error is thrown as
// TUsageError, with "--" and the option's long name in front, so "--older-than: ..." tells the
// user which option was wrong. SizeValue and CountValue below do the same for byte sizes and
// counts.
int64_t SpanValue(const char* Option, const std::string& Value) {
    int64_t seconds = 0;
    std::string error;
    if (!ParseTimeSpan(Value, seconds, error)) throw TUsageError(std::string("--") + Option + ": " + error);
    return seconds;
}

// Bytes for the size options. Errors are worded as in SpanValue.
int64_t SizeValue(const char* Option, const std::string& Value) {
    int64_t bytes = 0;
    std::string error;
    if (!ParseSize(Value, bytes, error)) throw TUsageError(std::string("--") + Option + ": " + error);
    return bytes;
}

// A count for --keep-newest, --max-count and --max-rate. Errors are worded as in SpanValue.
int64_t CountValue(const char* Option, const std::string& Value) {
    int64_t count = 0;
    std::string error;
    if (!ParseCount(Value, count, error)) throw TUsageError(std::string("--") + Option + ": " + error);
    return count;
}

// --min-free: a size, or a percentage of the file system's size ("10%").
void ReadMinFree(TCommandLine& Cmd, const std::string& Value) {
    // ParseSizeOrPercent writes into both Cmd.MinFree and Cmd.MinFreePercent. The form checks
    // count --min-free as given when either of the two is 0 or more.
    std::string error;
    if (!ParseSizeOrPercent(Value, Cmd.MinFree, Cmd.MinFreePercent, error)) throw TUsageError("--min-free: " + error);
}

// The basis is stored under the name AgeBasisName gives it, not as the user typed it, so each
// basis has a single spelling in Cmd. The form checks take an empty AgeBy to mean that --age-by
// was not given.
void ReadAgeBy(TCommandLine& Cmd, const std::string& Value) {
    TAgeBasis basis;
    if (!ParseAgeBasis(Value, basis))
        throw TUsageError("--age-by: '" + Value + "' is none of mtime, atime, ctime and newest");
    Cmd.AgeBy = AgeBasisName(basis);
}

// Row order only decides which row a short letter finds first and the order of names in an
// ambiguity message, because long lookups test every row. With the MinPrefix values below, "--r"
// and "--re" name --recursive and "--rem" names --remove-empty-dirs. "--s" names --save, "--sk"
// and "--skip-" name --skip-dir, and "--skip-p" names --skip-path. "--n" is ambiguous between
// --newer-than and --null. "--c" names nothing, because --check needs at least "--ch".
const TOption Options[] = {
    {"mask", 'm', true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.Masks.push_back(Value); }},
    {"recursive", 'r', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Recursive = true; }},
    {"preview", 'n', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Preview = true; }},
    {"from", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.HasFrom = true; Cmd.FromText = Value; }},
    {"to", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.HasTo = true; Cmd.ToText = Value; }},
    {"save", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // Both "--save=" and "--save ''" pass an empty value to Apply, and it is refused here
         // rather than used as a file name.
         if (Value.empty()) throw TUsageError("option --save needs a file name");
         // A second --save replaces the first. Rows for options that can repeat, such as --mask or
         // --exclude, add to their list instead, and every other option with a value keeps the
         // last one given.
         Cmd.SaveFile = Value;
     }},
    {"help", 'h', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Action = TAction::Help; }},
    {"version", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Action = TAction::Version; }},
    {"older-than", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.OlderThan = SpanValue("older-than", Value); }},
    {"newer-than", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.NewerThan = SpanValue("newer-than", Value); }},
    {"exclude", 'x', true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.ExcludeMasks.push_back(Value); }},
    {"skip-dir", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.SkipDirMasks.push_back(Value); },
     2},
    {"larger-than", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.LargerThan = SizeValue("larger-than", Value); }},
    {"smaller-than", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.SmallerThan = SizeValue("smaller-than", Value); }, 2},
    {"hidden", 'H', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Hidden = true; }, 2},
    {"remove-empty-dirs", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.RemoveEmptyDirs = true; }, 3},
    {"trash", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Trash = true; }, 2},
    {"null", '0', false, [](TCommandLine& Cmd, const std::string&) { Cmd.NullEnds = true; }},
    {"long", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.LineForm = 'l'; }},
    {"short", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.LineForm = 's'; }, 2},
    {"quiet", 'q', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Quiet = true; }},
    {"json", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Json = true; }},
    {"metrics", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // An empty value is refused here, as with --save.
         if (Value.empty()) throw TUsageError("option --metrics needs a file name");
         Cmd.MetricsFile = Value;
     },
     2},
    {"wait", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Wait = true; }},
    {"check", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Action = TAction::Check; }, 2},
    {"verbose", 'v', false, [](TCommandLine& Cmd, const std::string&) { Cmd.Verbose = true; }, 4},
    {"force", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Force = true; }, 2},
    {"keep-newest", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.KeepNewest = CountValue("keep-newest", Value); }},
    // "--ma" keeps naming --mask.
    {"max-total", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.MaxTotal = SizeValue("max-total", Value); }, 3},
    {"min-free", 0, true, ReadMinFree, 2},
    {"age-by", 0, true, ReadAgeBy},
    {"lenient", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Lenient = true; }, 2},
    {"undo", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.Undo = true; }},
    // "--p" keeps naming --preview.
    {"purge-trash", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.PurgeTrash = SpanValue("purge-trash", Value); }, 2},
    // "--p" keeps naming --preview.
    {"plan", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // An empty value is refused here, as with --save.
         if (Value.empty()) throw TUsageError("option --plan needs a file name");
         Cmd.PlanFile = Value;
     },
     2},
    {"plan-by-owner", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // An empty value is refused here. --plan-by-owner needs at least "--plan-b", so "--plan-"
         // names no option.
         if (Value.empty()) throw TUsageError("option --plan-by-owner needs a folder");
         Cmd.PlanByOwnerDir = Value;
     },
     6},
    // "--a" keeps naming --age-by.
    {"apply", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // An empty value is refused here. A bare "--a" still names --age-by, because this row
         // needs at least "--ap".
         if (Value.empty()) throw TUsageError("option --apply needs a plan file");
         Cmd.ApplyFile = Value;
     },
     2},
    {"not-before", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.NotBefore = SpanValue("not-before", Value); }, 3},
    // "--u" keeps naming --undo.
    {"user", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.Users.push_back(Value); }, 2},
    {"group", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.Groups.push_back(Value); }},
    // "--exclude" and its prefixes keep naming --exclude.
    {"exclude-user", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.ExcludeUsers.push_back(Value); },
     9},
    {"by-owner", 0, false, [](TCommandLine& Cmd, const std::string&) { Cmd.ByOwner = true; }},
    // "--max" and "--max-" keep naming --max-total.
    {"max-count", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.MaxCount = CountValue("max-count", Value); }, 5},
    {"max-bytes", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.MaxBytes = SizeValue("max-bytes", Value); }, 5},
    {"max-rate", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) { Cmd.MaxRate = CountValue("max-rate", Value); }, 5},
    // "--skip" and "--skip-" keep naming --skip-dir.
    {"skip-path", 0, true, [](TCommandLine& Cmd, const std::string& Value) { Cmd.SkipPaths.push_back(Value); }, 6},
    {"exclude-from", 0, true,
     [](TCommandLine& Cmd, const std::string& Value) {
         // Each --exclude-from adds its file to the list in the order given. Because of its
         // MinPrefix of 9, "--exclude-" names no option at all, while "--exclude-f" does.
         if (Value.empty()) throw TUsageError("option --exclude-from needs a file name");
         Cmd.ExcludeFrom.push_back(Value);
     },
     9},
};

// The option a long name stands for: the one of that name, else the only one whose name it begins.
const TOption& FindLongOption(const std::string& Name) {
    // An exact name returns at once, even if rows before it already matched as prefixes, so a full
    // name is never reported as ambiguous. A prefix counts only when it is at least as long as the
    // row's MinPrefix. One match is the answer and no match is an unknown option. Several matches
    // give a message that lists them in table order, as in "--n": "it could be --newer-than,
    // --null".
    std::vector<const TOption*> matches;
    for (const TOption& option : Options) {
        const std::string_view longName = option.Long;
        if (longName == Name) return option;
        if (Name.size() >= option.MinPrefix && longName.starts_with(Name)) matches.push_back(&option);
    }
    if (matches.size() == 1) return *matches.front();
    if (matches.empty()) throw TUsageError("unknown option '--" + Name + "'");
    std::string names;
    for (const TOption* option : matches) names += std::string(names.empty() ? "" : ", ") + "--" + option->Long;
    throw TUsageError("option '--" + Name + "' is ambiguous: it could be " + names);
}

const TOption* FindShortOption(char Letter) {
    // The Letter test keeps a zero character from matching the rows that have no short letter,
    // since their Short is 0. A letter that no row has gives nullptr.
    for (const TOption& option : Options)
        if (Letter != 0 && option.Short == Letter) return &option;
    return nullptr;
}

// Walks the arguments after the program name once.
class TArgReader {
public:
    // Only a reference to Args is kept, so the vector must outlive the reader, as
    // ParseCommandLine's argument does.
    explicit TArgReader(const std::vector<std::string>& Args) : FArgs(Args) {}

    bool AtEnd() const { return FPos >= FArgs.size(); }
    // Next does not check the bound. Each caller tests AtEnd first, as ParseCommandLine's loop and
    // ValueFor do.
    const std::string& Next() { return FArgs[FPos++]; }

    // An option's value: the text attached to it when there is one, else the next argument.
    std::string ValueFor(const std::string& Shown, const std::string* Attached) {
        // Text attached with '=' is used even when it is empty. Otherwise the next argument is
        // taken whatever it looks like, so "-m -x" gives the mask "-x" and does not set the -x
        // option.
        if (Attached != nullptr) return *Attached;
        if (AtEnd()) throw TUsageError("option " + Shown + " needs a value");
        return Next();
    }

private:
    const std::vector<std::string>& FArgs;
    size_t FPos = 0;
};

// Masks are matched against file names alone, so a mask with '/' in it could never match.
// CheckForm runs this on the -m masks and the -x masks.
void CheckMask(const std::string& Mask) {
    if (Mask.empty()) throw TUsageError("a mask cannot be empty");
    if (Mask.find('/') != std::string::npos)
        throw TUsageError("a mask names files, not folders: '" + Mask + "' (give the folder as a DIR)");
}

// Applies one long option ("--name", "--name=value" or a prefix of the name).
void ReadLongOption(const std::string& Arg, TArgReader& Reader, TCommandLine& Cmd) {
    // The name is the text between "--" and the first '=', or the whole rest of the argument.
    // "--older-than=30d" gives the name "older-than" and the attached text "30d".
    const size_t equals = Arg.find('=');
    const TOption& option = FindLongOption(Arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
    // Messages give the option's full name, not the prefix typed, so "--prev=x" is reported as
    // --preview.
    const std::string shown = std::string("--") + option.Long;
    const std::string attachedText = equals == std::string::npos ? "" : Arg.substr(equals + 1);
    // A null pointer means no '=' was given, which differs from an empty value after '='.
    // attachedText lives until the end of the call, so the pointer to it stays valid.
    const std::string* attached = equals == std::string::npos ? nullptr : &attachedText;
    // An option without a value refuses any attached text, even the empty text of "--recursive=".
    if (!option.TakesValue) {
        if (attached != nullptr) throw TUsageError("option " + shown + " takes no value");
        option.Apply(Cmd, "");
        return;
    }
    option.Apply(Cmd, Reader.ValueFor(shown, attached));
}

// Applies a group of short options such as "-nr" or "-m*.tmp" (a value takes the rest of the group).
void ReadShortOptions(const std::string& Arg, TArgReader& Reader, TCommandLine& Cmd) {
    // Letters are read left to right, and each one that takes no value is applied at once: "-nr"
    // sets preview and then recursion. The first letter that takes a value ends the group and
    // takes the rest of the argument as its value. So "-m*.tmp" is the mask "*.tmp" and "-mn" is
    // the mask "n". "-nm" takes its mask from the next argument, because nothing follows the m.
    for (size_t i = 1; i < Arg.size(); ++i) {
        const TOption* option = FindShortOption(Arg[i]);
        if (option == nullptr) throw TUsageError(std::string("unknown option '-") + Arg[i] + "'");
        if (!option->TakesValue) {
            option->Apply(Cmd, "");
            continue;
        }
        const std::string rest = Arg.substr(i + 1);
        option->Apply(Cmd, Reader.ValueFor(std::string("-") + Arg[i], rest.empty() ? nullptr : &rest));
        return;
    }
}

// An argument as a shell takes it back: in single quotes unless it holds only safe characters.
std::string ShellWord(const std::string& Arg) {
    // An argument made only of the listed characters is returned as it is. Any other, the empty
    // one included, is put in single quotes, and each quote inside becomes '\'' (close, escaped
    // quote, open again), so it's becomes 'it'\''s'.
    const bool plain = !Arg.empty() && Arg.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_./=:,+-@%") == std::string::npos;
    if (plain) return Arg;
    std::string quoted = "'";
    for (const char ch : Arg) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// The command line with Insert placed before each argument that Before picks.
template <class TPicks>
std::string LineWith(const std::vector<std::string>& Args, const std::string& Insert, TPicks Before) {
    // The line starts with the fixed name purgell, not with the name the program was run under.
    // Insert is written as given, not through ShellWord, so callers pass it already quoted. With
    // Args {"-r", "*.tmp", "/srv"}, where Before picks "*.tmp", the result is "purgell -r -m
    // '*.tmp' /srv".
    std::string line = "purgell";
    for (const std::string& arg : Args) line += (Before(arg) ? " " + Insert + " " : " ") + ShellWord(arg);
    return line;
}

// An operand that a user meant as a mask: it holds a wildcard, no "/", and names nothing on disk.
bool LooksLikeMask(const std::string& Operand) {
    // The wildcard test is done first. lstat does not follow links, so a link with that name, even
    // a broken one, counts as something on disk, and the operand is then not taken for a mask.
    struct stat st {};
    return Operand.find_first_of("*?") != std::string::npos && Operand.find('/') == std::string::npos &&
           lstat(Operand.c_str(), &st) != 0;
}

bool IsDirectory(const std::string& Path) {
    // stat follows links, so a link to a folder counts as a directory.
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "--a", "--a and --b", "--a, --b and --c": the options of Names that were given.
std::string NamesGiven(const std::vector<std::pair<const char*, bool>>& Names, int& Count) {
    // Count receives how many options were given. Three give "--a, --b and --c", two give "--a and
    // --b", one gives just its name, and none gives the empty text.
    std::vector<const char*> given;
    for (const auto& [name, isGiven] : Names)
        if (isGiven) given.push_back(name);
    Count = static_cast<int>(given.size());
    std::string text;
    for (size_t i = 0; i < given.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") + given[i];
    return text;
}

// Options that describe a new job, which a job file cannot take; nothing when none was given.
void RefuseJobOptions(const std::vector<std::pair<const char*, bool>>& Names) {
    int count = 0;
    const std::string given = NamesGiven(Names, count);
    // With none given, nothing is thrown. Otherwise the message lists the options and says "it" or
    // "them" by their count.
    if (count == 0) return;
    throw TUsageError("options that describe a new job, not a job file, were given: " + given + "; give -m MASK and "
                      "directories with " + (count == 1 ? "it" : "them") + ", or run the job file alone");
}

// The operands of a command line without -m: one job file. An operand that is a mask or a folder
// says what the user meant, and the message shows the line that does it.
void CheckJobFileOperands(const std::vector<std::string>& Args, const std::vector<std::string>& Operands) {
    // The tests run in a fixed order: nothing given, then any operand that looks like a mask, then
    // any operand that is a directory, then more than one operand. A mistaken mask or folder is
    // therefore reported before the operand count. A single operand that passes all of them is
    // taken as the job file.
    if (Operands.empty()) throw TUsageError("no job file given, and no --mask with directories");
    // The suggested line puts -m before every argument LooksLikeMask picks, option values
    // included, and keeps the rest as typed.
    for (const std::string& operand : Operands)
        if (LooksLikeMask(operand))
            throw TUsageError("'" + operand + "' is not a job file: a mask is given with -m, as in: " +
                              LineWith(Args, "-m", LooksLikeMask));
    for (const std::string& operand : Operands)
        if (IsDirectory(operand)) {
            bool first = true;
            // Only the first argument equal to the folder gets "-m '*.tmp'" in front of it: first
            // turns false once it has been picked, so a folder typed twice gets the mask once.
            // With Args {"-r", "/srv/app"} the line is "purgell -r -m '*.tmp' /srv/app".
            const std::string line = LineWith(Args, "-m '*.tmp'", [&](const std::string& Arg) {
                const bool picked = first && Arg == operand;
                if (picked) first = false;
                return picked;
            });
            throw TUsageError("\"" + operand + "\" is a directory, not a job file; to delete files in a folder, give "
                              "their masks first: " + line);
        }
    // Reached only when no operand was a mask or a folder.
    if (Operands.size() > 1)
        throw TUsageError("more than one job file given: purgell runs one at a time (to name directories, give "
                          "their masks with -m)");
}

// --undo [JOBFILE]: only -n and -0 go with it.
void CheckUndoForm(TCommandLine& Cmd, std::vector<std::string>& Operands) {
    // Any of these options makes --undo fail with the same message, which names the forms it does
    // accept.
    if (!Cmd.Masks.empty() || Cmd.Trash || Cmd.Recursive || Cmd.HasFrom || Cmd.HasTo || Cmd.UsesFilters() ||
        !Cmd.SaveFile.empty() || Cmd.Wait || Cmd.Lenient || Cmd.Quiet || Cmd.LineForm != 0 || !Cmd.MetricsFile.empty() ||
        Cmd.PurgeTrash >= 0 || Cmd.Json)
        throw TUsageError("--undo puts back the files of the last trash run: give it alone, with -n to list them "
                          "first, or with the job file whose last run to undo");
    if (Operands.size() > 1) throw TUsageError("--undo takes at most one job file");
    // JobFile stays empty when no job file was given.
    Cmd.JobFile = Operands.empty() ? std::string() : Operands.front();
    Cmd.Action = TAction::Undo;
}

// --apply PLAN: acts on the plan alone; only the trash, the limits and the output's options go with it.
void CheckApplyForm(TCommandLine& Cmd, const std::vector<std::string>& Operands) {
    // Gathers every option that describes which files to select: masks, recursion, dates, filters
    // and retention rules. Number-valued options count as given at 0 or more.
    const bool jobOptions = !Cmd.Masks.empty() || Cmd.Recursive || Cmd.HasFrom || Cmd.HasTo || Cmd.OlderThan >= 0 ||
                            Cmd.NewerThan >= 0 || Cmd.LargerThan >= 0 || Cmd.SmallerThan >= 0 ||
                            !Cmd.ExcludeMasks.empty() || !Cmd.SkipDirMasks.empty() || Cmd.Hidden ||
                            Cmd.RemoveEmptyDirs || Cmd.KeepNewest >= 0 || Cmd.MaxTotal >= 0 || Cmd.MinFree >= 0 ||
                            Cmd.MinFreePercent >= 0 || !Cmd.AgeBy.empty() || !Cmd.Users.empty() ||
                            !Cmd.Groups.empty() || !Cmd.ExcludeUsers.empty() || !Cmd.SkipPaths.empty() ||
                            !Cmd.ExcludeFrom.empty();
    // Operands, any of those options, a preview, --save, --wait, --lenient, --purge-trash or a
    // plan option all make --apply fail. The plan's own file is already in Cmd.ApplyFile.
    if (!Operands.empty() || jobOptions || Cmd.Preview || !Cmd.SaveFile.empty() || Cmd.Wait || Cmd.Lenient ||
        Cmd.PurgeTrash >= 0 || !Cmd.PlanFile.empty() || !Cmd.PlanByOwnerDir.empty())
        throw TUsageError("--apply acts on the files of a plan alone: give it with --not-before, --trash, --force, "
                          "the limits (--max-count, --max-bytes, --max-rate) and the output's options, but no job, "
                          "folder, filter or preview");
    // --not-before is accepted here, and ParseCommandLine later refuses it without --apply.
    Cmd.Action = TAction::Apply;
}

// The checks of form: one job file, or masks with directories; options that fit the form.
void CheckForm(TCommandLine& Cmd, const std::vector<std::string>& Args, std::vector<std::string>& Operands) {
    // This test comes before every other one, so --purge-trash with -n is refused in every form of
    // the command.
    if (Cmd.PurgeTrash >= 0 && Cmd.Preview)
        throw TUsageError("--purge-trash removes trash entries for good: it goes alone, with a run or with --save, "
                          "not with -n");
    // With neither masks nor operands, --purge-trash is the whole command and the options listed
    // here make it fail. Given with masks or a job file, it falls through to the tests below and
    // stays set in Cmd.
    if (Cmd.PurgeTrash >= 0 && Cmd.Masks.empty() && Operands.empty()) {
        if (Cmd.Trash || Cmd.Recursive || Cmd.HasFrom || Cmd.HasTo || Cmd.UsesFilters() || Cmd.Wait || Cmd.Lenient ||
            Cmd.Quiet || Cmd.NullEnds || Cmd.LineForm != 0 || !Cmd.MetricsFile.empty() || Cmd.Json ||
            !Cmd.SaveFile.empty())
            throw TUsageError("--purge-trash alone takes no other option; after a run, give it with the job file or "
                              "the masks and directories");
        Cmd.Action = TAction::PurgeTrash;
        return;
    }
    // Both of these --json tests come after the purge-trash-alone case has already returned.
    if (Cmd.Json && Cmd.NullEnds)
        throw TUsageError("--json writes one JSON object a line, its names escaped; -0 does not go with it");
    if (Cmd.Json && !Cmd.SaveFile.empty()) throw TUsageError("--json goes with a run, not with --save");
    // These tests run only on the forms that reach this point, so a bad mask given with a lone
    // --purge-trash is refused above for being there at all, not for its form.
    for (const std::string& mask : Cmd.Masks) CheckMask(mask);
    for (const std::string& mask : Cmd.ExcludeMasks) CheckMask(mask);
    for (const std::string& path : Cmd.SkipPaths)
        if (path.empty()) throw TUsageError("a --skip-path cannot be empty");
    // A --skip-dir mask is matched against one folder name, so, like a file mask, it must not be
    // empty or hold a '/'.
    for (const std::string& mask : Cmd.SkipDirMasks) {
        if (mask.empty()) throw TUsageError("a --skip-dir mask cannot be empty");
        if (mask.find('/') != std::string::npos)
            throw TUsageError("a --skip-dir mask matches a folder's name, not a path: '" + mask + "'");
    }
    // --wait and --lenient need the job-file form, and neither goes with --save.
    if (Cmd.Wait && (!Cmd.UsesJobFile() || !Cmd.SaveFile.empty()))
        throw TUsageError("--wait waits for another run of the same job file to end: give it with a job file");
    if (Cmd.Lenient && (!Cmd.UsesJobFile() || !Cmd.SaveFile.empty()))
        throw TUsageError("--lenient runs a job file whose text has findings: give it with a job file");
    if (!Cmd.UsesJobFile()) {
        if (Operands.empty()) throw TUsageError("no directory given: name at least one DIR after the masks");
        // The operands are moved into the directory list. --save turns the job into Action Save,
        // and otherwise the action is not changed here.
        Cmd.Directories = std::move(Operands);
        if (!Cmd.SaveFile.empty()) Cmd.Action = TAction::Save;
        return;
    }
    // The operands are checked before the options, so a folder or mask given by mistake is
    // reported ahead of options that do not fit. The options in this list describe a job, so a job
    // file refuses them. --trash, -n and the output options are not in it and pass.
    CheckJobFileOperands(Args, Operands);
    RefuseJobOptions({{"--recursive", Cmd.Recursive}, {"--from", Cmd.HasFrom}, {"--to", Cmd.HasTo},
                      {"--older-than", Cmd.OlderThan >= 0}, {"--newer-than", Cmd.NewerThan >= 0},
                      {"--exclude", !Cmd.ExcludeMasks.empty()}, {"--skip-dir", !Cmd.SkipDirMasks.empty()},
                      {"--larger-than", Cmd.LargerThan >= 0}, {"--smaller-than", Cmd.SmallerThan >= 0},
                      {"--hidden", Cmd.Hidden}, {"--remove-empty-dirs", Cmd.RemoveEmptyDirs},
                      {"--force", Cmd.Force},
                      {"--keep-newest", Cmd.KeepNewest >= 0}, {"--max-total", Cmd.MaxTotal >= 0},
                      {"--min-free", Cmd.MinFree >= 0 || Cmd.MinFreePercent >= 0}, {"--age-by", !Cmd.AgeBy.empty()},
                      {"--user", !Cmd.Users.empty()}, {"--group", !Cmd.Groups.empty()},
                      {"--exclude-user", !Cmd.ExcludeUsers.empty()}, {"--max-count", Cmd.MaxCount >= 0},
                      {"--max-bytes", Cmd.MaxBytes >= 0}, {"--max-rate", Cmd.MaxRate >= 0},
                      {"--skip-path", !Cmd.SkipPaths.empty()}, {"--exclude-from", !Cmd.ExcludeFrom.empty()}});
    if (!Cmd.SaveFile.empty())
        throw TUsageError("--save writes a job given by --mask and directories, not a job file");
    // CheckJobFileOperands has made sure that exactly one operand is left.
    Cmd.JobFile = Operands.front();
}

}  // namespace

// Operands may come anywhere among the options. Options are applied in the order given, so for
// single values the last one wins.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
    TCommandLine cmd;
    std::vector<std::string> operands;
    TArgReader reader(Args);
    bool optionsEnded = false;
    while (!reader.AtEnd()) {
        const std::string& arg = reader.Next();
        // "-" alone and the empty argument are operands. After a bare "--", every argument is an
        // operand, even one that starts with '-'.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') operands.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg.compare(0, 2, "--") == 0) ReadLongOption(arg, reader, cmd);
        else ReadShortOptions(arg, reader, cmd);
    }
    // Whichever of --help, --version and --check was given last sets the action. Help and version
    // skip every later check, but an unknown option or a missing value has already thrown in the
    // loop above.
    if (cmd.Action == TAction::Help || cmd.Action == TAction::Version) return cmd;
    if (cmd.Action == TAction::Check) {
        // --check takes every operand as a job file to check and refuses the options that belong
        // to a run.
        if (operands.empty()) throw TUsageError("--check needs the job files to check");
        if (!cmd.Masks.empty()) throw TUsageError("--check reads job files, not a job given by --mask");
        if (cmd.Lenient) throw TUsageError("--lenient goes with a run of a job file, not with --check");
        if (cmd.Undo) throw TUsageError("--undo puts back the files of a trash run; give it without --check");
        if (cmd.PurgeTrash >= 0) throw TUsageError("--purge-trash goes alone or with a run, not with --check");
        if (cmd.Json) throw TUsageError("--json goes with a run, not with --check");
        cmd.CheckFiles = std::move(operands);
        return cmd;
    }
    // --undo is checked before --apply, so when both are given, the undo form's tests decide.
    if (cmd.Undo) CheckUndoForm(cmd, operands);
    else if (!cmd.ApplyFile.empty()) CheckApplyForm(cmd, operands);
    else CheckForm(cmd, Args, operands);
    // This test runs after the form checks, whatever action they chose.
    if (cmd.NotBefore >= 0 && cmd.ApplyFile.empty())
        throw TUsageError("--not-before says how old a plan must be to be applied: give it with --apply");
    if (!cmd.PlanFile.empty() || !cmd.PlanByOwnerDir.empty()) {
        // A plan needs Action Run once the form checks are done, so --save, --undo, --apply and a
        // lone --purge-trash all refuse it. Preview is forced only after CheckForm, whose tests
        // saw -n as the user gave it.
        if (cmd.Action != TAction::Run) throw TUsageError("--plan and --plan-by-owner go with a run's preview");
        cmd.Preview = true;  // a plan is written by a preview: nothing is deleted
    }
    return cmd;
}

// DateExample comes from the caller and is the only part that changes. It goes into the --from and
// --to lines as an example written in the locale's date format, and the rest of the text is fixed.
std::string HelpText(const std::string& DateExample) {
    return
        "Usage: purgell [-n] [--trash] [-q|-v] [-0|--json] [--long|--short] [--metrics FILE]\n"
        "               [--wait] [--lenient] JOBFILE\n"
        "       purgell [-n] [--trash] [-r] [FILTERS] -m MASK [-m MASK]... DIR [DIR]...\n"
        "       purgell [-n] [--trash] [-r] [FILTERS] -m MASK... DIR... --save JOBFILE\n"
        "       purgell --check [--verbose] JOBFILE...\n"
        "       purgell [-n] --undo [JOBFILE]\n"
        "       purgell --purge-trash SPAN\n"
        "       purgell --apply PLAN [--not-before SPAN] [--trash]\n"
        "Deletes the files in each DIR whose names match a MASK, or runs a job file saved by\n"
        "the Purgell window or by --save.\n"
        "\n"
        "  -m, --mask MASK   file names to delete: * any run of characters, ? any one, letters\n"
        "                    in any case; give -m once per mask\n"
        "  -r, --recursive   also every subfolder (hidden ones and other file systems excepted)\n"
        "  -n, --preview     only list what would be deleted (also for a job file that deletes)\n"
        "      --trash       move the files to the trash instead of deleting them (also for a\n"
        "                    job file); a file that cannot go there is not deleted either\n"
        "      --save FILE   write the job to FILE instead of running it\n"
        "      --undo [JOBFILE]  put back, each to its path, the files of the last trash run\n"
        "                    not yet undone (of JOBFILE's runs when given); never over a file;\n"
        "                    with -n only list them\n"
        "      --purge-trash SPAN  remove for good the trash entries Purgell's runs made SPAN or\n"
        "                    longer ago (alone, or after a run); never another program's;\n"
        "                    kept by --save in the job file, for each of its runs\n"
        "\n"
        "Filters (every one given must hold):\n"
        "      --from WHEN   only files last written at or after WHEN, and lines with date,\n"
        "      --to WHEN     time and size; WHEN is a date and time in your locale's format,\n"
        "                    such as '" + DateExample + "', or ISO 8601: 2024-03-10,\n"
        "                    '2024-03-10 06:00', 2024-03-10T06:00:00; both bounds are inclusive\n"
        "      --older-than SPAN  only files last written SPAN or longer before the run started;\n"
        "      --newer-than SPAN  only files written at most SPAN before; SPAN as systemd writes\n"
        "                    it, a unit after each number: 30d, 12h, 90min, 2w, '1d 12h', 45s\n"
        "  -x, --exclude MASK  never touch a file whose name matches MASK (repeatable)\n"
        "      --skip-dir MASK  do not enter a subfolder whose name matches MASK (repeatable)\n"
        "      --larger-than SIZE   only files of at least SIZE, and\n"
        "      --smaller-than SIZE  at most SIZE; SIZE is a number and a unit: b, k, m, g, t\n"
        "                    (1000s) or ki, mi, gi, ti (1024s), in any case: 10k, 1mi, 2GiB\n"
        "  -H, --hidden      also names starting with '.' (files, and folders to enter)\n"
        "      --remove-empty-dirs  remove each subfolder this run emptied, after its files;\n"
        "                    its line is the folder's path and '/' (never in a preview)\n"
        "      --force       also delete (or trash) read-only files, as rm -f does\n"
        "      --age-by TIME  the time the ages and the ranks below go by: mtime (last write,\n"
        "                    the default), atime (last access), ctime (last change) or newest\n"
        "                    (the latest of the three); --from and --to compare the last write\n"
        "      --user NAME|UID   only files this user owns (repeatable: any of them)\n"
        "      --group NAME|GID  only files of this group (repeatable: any of them)\n"
        "      --exclude-user NAME|UID  never touch a file this user owns (repeatable)\n"
        "      --skip-path PATH  never enter the folder PATH: below a DIR as typed, or relative\n"
        "                    to each DIR (repeatable)\n"
        "      --exclude-from FILE  exclude masks and skip paths (lines with '/') from FILE, one\n"
        "                    a line, '#' comments; read strictly, as a job file is checked\n"
        "\n"
        "Limits (a run that reaches one stops there, says which, and exits 0):\n"
        "      --max-count N     act on at most N files\n"
        "      --max-bytes SIZE  act on files whose sizes add up to at most SIZE\n"
        "      --max-rate N      act on at most N files a second\n"
        "\n"
        "Retention (decided before anything is touched; the set is what the masks select):\n"
        "      --keep-newest N   never touch the N newest files of each folder's set, whatever\n"
        "                    the filters say (at equal times the greater name is the newer)\n"
        "      --max-total SIZE  keep the newest files under each DIR while they add up to at\n"
        "                    most SIZE of disk usage (as du counts it); older ones go\n"
        "      --min-free SIZE|N%  when the file system of a DIR has less than SIZE (or N% of\n"
        "                    its size) available, the oldest files go until that is covered;\n"
        "                    with --max-total or --min-free, only the files they send go\n"
        "\n"
        "Plans (docs/plan-format.md: JSON Lines, one object per file with its identity):\n"
        "      --plan FILE   preview, and write what would go to FILE (mode 0600)\n"
        "      --plan-by-owner DIR  preview, and write DIR/USER.jsonl, each owner's part of the\n"
        "                    plan, owned by that user, mode 0400 (DIR your own)\n"
        "      --apply PLAN  delete (with --trash, move) exactly the plan's files that are still\n"
        "                    as planned, reached again from their listed folders; the others get\n"
        "                    'NOT DELETED: PATH (changed since it was planned)'\n"
        "      --not-before SPAN  refuse a plan made less than SPAN ago (the owners' grace)\n"
        "\n"
        "Output:\n"
        "  -0, --null        end each line with a NUL byte instead of a line break\n"
        "      --long        lines with date, time and size, with or without --from and --to\n"
        "      --short       lines with the path alone\n"
        "  -q, --quiet       no lines, only the summary and the errors (on standard error)\n"
        "  -v, --verbose     also each refusal's reason and each file a retention rule kept,\n"
        "                    with the rule, on standard error (with --check, a line for each\n"
        "                    file found clean)\n"
        "      --json        JSON Lines on standard output instead of the lines: an object for\n"
        "                    each file (path, action, size, mtime, reason), then a summary\n"
        "                    object (with -q only the summary); messages stay on standard error\n"
        "      --by-owner    after the run, a line per owner (files, space freed), largest\n"
        "                    first; with --json an \"owners\" array in the summary\n"
        "      --metrics FILE  after the run, replace FILE with its figures in the Prometheus\n"
        "                    text format (for node_exporter's textfile collector)\n"
        "\n"
        "A run of a job file holds a lock on it: another run of the same file (or --undo of it)\n"
        "exits 2 at once.\n"
        "      --wait        wait for that run to end instead\n"
        "\n"
        "Checking job files:\n"
        "      --check       report each line of each JOBFILE whose meaning is not what its\n"
        "                    text suggests, as FILE:LINE: message; exit 0 when all are clean, else 2\n"
        "A run of a JOBFILE checks it first: on any finding it prints them and exits 2.\n"
        "      --lenient     run it as the reader reads it, the findings as warnings\n"
        "\n"
        "  -h, --help        show this help\n"
        "      --version     show the version\n"
        "Long options may be shortened to any prefix that names one option (--rec, --prev).\n"
        "\n"
        "Each file gives one line on standard output (\"NOT DELETED: \" marks a file that could\n"
        "not be deleted); a summary goes to standard error.\n"
        "Exit status: 0 done, 1 some files not deleted, 2 the job could not be set up,\n"
        "3 an error stopped the run, 128+N signal N stopped it (130 SIGINT, 143 SIGTERM).\n"
        "\n"
        "Example: list, then delete, the *.tmp and *.bak files under ~/work:\n"
        "  purgell -n -r -m '*.tmp' -m '*.bak' ~/work\n"
        "  purgell -r -m '*.tmp' -m '*.bak' ~/work\n"
        "Every night, the logs older than 30 days, but not *.keep, and never in .git:\n"
        "  purgell -r -m '*.log' --older-than 30d -x '*.keep' --skip-dir .git /srv/app\n"
        "Keep the 7 newest backups; keep a cache under 100 MB, oldest first:\n"
        "  purgell -m '*.tar.gz' --keep-newest 7 /srv/backup\n"
        "  purgell -r -m '*' --max-total 100m ~/.cache/app\n"
        "\n"
        "Full documentation: man purgell\n";
}
