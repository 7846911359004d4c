#include "CommandLine.h"

namespace {

// An option's value: the rest of "--opt=value", the rest of "-mVALUE", or the next argument.
class TArgReader {
public:
    explicit TArgReader(const std::vector<std::string>& Args) : FArgs(Args) {}

    bool AtEnd() const { return FPos >= FArgs.size(); }
    const std::string& Next() { return FArgs[FPos++]; }

    std::string ValueFor(const std::string& Option, const std::string* Attached) {
        if (Attached != nullptr) return *Attached;
        if (AtEnd()) throw TUsageError("option " + Option + " needs a value");
        return Next();
    }

private:
    const std::vector<std::string>& FArgs;
    size_t FPos = 0;
};

void CheckMask(const std::string& Mask) {
    if (Mask.empty()) throw TUsageError("a mask cannot be empty");
    if (Mask.find('/') != std::string::npos)
        throw TUsageError("a mask names files, not folders: '" + Mask + "' (give the folder as a DIR)");
}

// Applies one long option ("--name" or "--name=value").
void ReadLongOption(const std::string& Arg, TArgReader& Reader, TCommandLine& Cmd) {
    const size_t equals = Arg.find('=');
    const std::string name = Arg.substr(0, equals);
    const std::string attachedText = equals == std::string::npos ? "" : Arg.substr(equals + 1);
    const std::string* attached = equals == std::string::npos ? nullptr : &attachedText;
    auto noValue = [&] {
        if (attached != nullptr) throw TUsageError("option " + name + " takes no value");
    };

    if (name == "--help") { noValue(); Cmd.Action = TCommandLine::TAction::Help; }
    else if (name == "--version") { noValue(); Cmd.Action = TCommandLine::TAction::Version; }
    else if (name == "--preview") { noValue(); Cmd.Preview = true; }
    else if (name == "--recursive") { noValue(); Cmd.Recursive = true; }
    else if (name == "--mask") Cmd.Masks.push_back(Reader.ValueFor(name, attached));
    else if (name == "--from") { Cmd.HasFrom = true; Cmd.FromText = Reader.ValueFor(name, attached); }
    else if (name == "--to") { Cmd.HasTo = true; Cmd.ToText = Reader.ValueFor(name, attached); }
    else if (name == "--save") {
        Cmd.SaveFile = Reader.ValueFor(name, attached);
        if (Cmd.SaveFile.empty()) throw TUsageError("option --save needs a file name");
    }
    else throw TUsageError("unknown option '" + name + "'");
}

// Applies a group of short options such as "-nr" or "-m*.tmp".
void ReadShortOptions(const std::string& Arg, TArgReader& Reader, TCommandLine& Cmd) {
    for (size_t i = 1; i < Arg.size(); ++i) {
        switch (Arg[i]) {
            case 'n': Cmd.Preview = true; break;
            case 'r': Cmd.Recursive = true; break;
            case 'h': Cmd.Action = TCommandLine::TAction::Help; break;
            case 'm': {
                const std::string rest = Arg.substr(i + 1);
                Cmd.Masks.push_back(Reader.ValueFor("-m", rest.empty() ? nullptr : &rest));
                return;
            }
            default: throw TUsageError(std::string("unknown option '-") + Arg[i] + "'");
        }
    }
}

// The checks of form: one job file, or masks with directories; options that fit the form.
void CheckForm(TCommandLine& Cmd, std::vector<std::string>& Operands) {
    for (const std::string& mask : Cmd.Masks) CheckMask(mask);
    if (!Cmd.UsesJobFile()) {
        if (Operands.empty()) throw TUsageError("no directory given: name at least one DIR after the masks");
        Cmd.Directories = std::move(Operands);
        if (!Cmd.SaveFile.empty()) Cmd.Action = TCommandLine::TAction::Save;
        return;
    }
    if (Operands.empty()) throw TUsageError("no job file given, and no --mask with directories");
    if (Operands.size() > 1)
        throw TUsageError("more than one job file given (to name directories, give at least one --mask)");
    if (Cmd.Recursive || Cmd.HasFrom || Cmd.HasTo)
        throw TUsageError("--recursive, --from and --to describe a new job: give --mask and directories "
                          "with them, not a job file");
    if (!Cmd.SaveFile.empty())
        throw TUsageError("--save writes a job given by --mask and directories, not a job file");
    Cmd.JobFile = Operands.front();
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
    TCommandLine cmd;
    std::vector<std::string> operands;
    TArgReader reader(Args);
    bool optionsEnded = false;
    while (!reader.AtEnd()) {
        const std::string& arg = reader.Next();
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') operands.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg.compare(0, 2, "--") == 0) ReadLongOption(arg, reader, cmd);
        else ReadShortOptions(arg, reader, cmd);
    }
    if (cmd.Action == TCommandLine::TAction::Help || cmd.Action == TCommandLine::TAction::Version) return cmd;
    CheckForm(cmd, operands);
    return cmd;
}

std::string HelpText(const std::string& DateExample) {
    return
        "Usage: purgell [-n] JOBFILE\n"
        "       purgell [-n] [-r] [--from WHEN] [--to WHEN] -m MASK [-m MASK]... DIR [DIR]...\n"
        "       purgell [-n] [-r] [--from WHEN] [--to WHEN] -m MASK... DIR... --save JOBFILE\n"
        "Deletes the files in each DIR whose names match a MASK, or runs a job file saved by\n"
        "the Purgell window or by --save.\n"
        "\n"
        "  -m, --mask MASK   file names to delete: * any run of characters, ? any one, letters\n"
        "                    in any case; give -m once per mask\n"
        "  -r, --recursive   also every subfolder (hidden ones and other file systems excepted)\n"
        "  -n, --preview     only list what would be deleted (also for a job file that deletes)\n"
        "      --from WHEN   only files last written at or after WHEN, and lines with date,\n"
        "      --to WHEN     time and size; WHEN is a date and time in your locale's format,\n"
        "                    such as '" + DateExample + "'; both bounds are inclusive\n"
        "      --save FILE   write the job to FILE instead of running it\n"
        "  -h, --help        show this help\n"
        "      --version     show the version\n"
        "\n"
        "Each file gives one line on standard output (\"NOT DELETED: \" marks a file that could\n"
        "not be deleted); a summary goes to standard error.\n"
        "Exit status: 0 done, 1 some files not deleted, 2 the job could not be set up,\n"
        "3 an error stopped the run.\n"
        "\n"
        "Example: list, then delete, the *.tmp and *.bak files under ~/work:\n"
        "  purgell -n -r -m '*.tmp' -m '*.bak' ~/work\n"
        "  purgell -r -m '*.tmp' -m '*.bak' ~/work\n";
}
