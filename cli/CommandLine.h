// The command line of purgell: what the user asked for, checked for form before any file is touched.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// A command line that does not make sense; what() says why, in the user's words.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommandLine {
    enum class TAction { Run, Save, Help, Version };

    TAction Action = TAction::Run;
    bool Preview = false;
    bool Recursive = false;
    bool HasFrom = false;
    bool HasTo = false;
    std::string FromText;
    std::string ToText;
    std::vector<std::string> Masks;
    std::vector<std::string> Directories;  // the job given by options
    std::string JobFile;                   // the job file to run (when no mask is given)
    std::string SaveFile;                  // --save

    bool UsesJobFile() const noexcept { return Masks.empty(); }
};

// Reads the arguments after the program name. Throws TUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The text of --help; DateExample is a date and time in the user's own format.
std::string HelpText(const std::string& DateExample);
