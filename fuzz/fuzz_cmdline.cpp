// The command line's argument reader on any arguments (the input split at NUL bytes): it never
// crashes, and it either refuses with a usage error or gives a command that makes sense.
#include "CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<std::string> args;
    if (Size > 0) args.emplace_back();
    for (size_t i = 0; i < Size; ++i) {
        if (Data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(Data[i]);
    }
    TCommandLine cmd;
    try {
        cmd = ParseCommandLine(args);
    } catch (const TUsageError& e) {
        if (std::string(e.what()).empty()) std::abort();  // a refusal must say why
        return 0;
    }
    using TAction = TCommandLine::TAction;
    if (cmd.Action == TAction::Run || cmd.Action == TAction::Save) {
        // A job by options has masks and folders (an empty name is left to the engine, which names
        // no folder or job file by it); masks are never empty and never hold "/".
        if (!cmd.UsesJobFile() && cmd.Directories.empty()) std::abort();
        for (const std::string& mask : cmd.Masks)
            if (mask.empty() || mask.find('/') != std::string::npos) std::abort();
        if (cmd.Action == TAction::Save && cmd.SaveFile.empty()) std::abort();
    }
    return 0;
}
