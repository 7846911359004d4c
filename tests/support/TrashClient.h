// Helpers for the trash tests: a real trash client (Debian's trash-cli) run against a chosen home
// trash, and the reading of a trash's info files.
#pragma once

#include "Safety.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace trashtest {

// True when the trash client's programs are installed.
inline bool ClientInstalled() {
    return access("/usr/bin/trash-list", X_OK) == 0 && access("/usr/bin/trash-restore", X_OK) == 0;
}

struct TRun {
    int Exit = -1;
    std::string Out;
};

// Runs Program with Args, with XDG_DATA_HOME set to DataHome, Input on standard input and its
// standard output (and error) read back through files in Folder.
inline TRun Run(const std::string& Program, const std::vector<std::string>& Args, const std::string& DataHome,
                const std::string& Folder, const std::string& Input = "") {
    const std::string in = Folder + "/.client-in", out = Folder + "/.client-out";
    WriteWholeFile(in, Input);
    std::vector<std::string> argv{Program};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    TRun result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int inFd = open(in.c_str(), O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (inFd < 0 || outFd < 0) _exit(127);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(outFd, 2);
        setenv("XDG_DATA_HOME", DataHome.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = safety::ReadAll(out);
    unlink(in.c_str());
    unlink(out.c_str());
    return result;
}

// The original paths trash-list shows below Folder, sorted ("2026-12-16 06:01:02 /path" gives
// "/path"). It lists every mounted file system's trash, those of other tests included.
inline std::vector<std::string> Listed(const std::string& DataHome, const std::string& Folder) {
    const TRun run = Run("/usr/bin/trash-list", {}, DataHome, Folder);
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.Out.substr(start, end - start);
        if (line.size() > 20 && line[4] == '-' && line[19] == ' ' && line.substr(20).starts_with(Folder + "/"))
            paths.push_back(line.substr(20));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Restores the one file trashed from below Dir by answering trash-restore's question with 0.
inline TRun RestoreOnly(const std::string& Dir, const std::string& DataHome, const std::string& Folder) {
    return Run("/usr/bin/trash-restore", {Dir}, DataHome, Folder, "0\n");
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& Folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(Folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace trashtest
