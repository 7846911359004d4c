// Helpers for the safety tests: running the command line, dropping the administrator's override
// of file permissions in a child process, and mounting a file system for one test.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace safety {

// Makes this process obey file permissions even when it runs as root: drops the capabilities that
// override them, also for programs it starts. Harmless (and needless) for other users.
inline void DropPermissionOverride() {
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    syscall(SYS_capset, &header, data);
}

// Runs Body in a child process bound by file permissions; returns its result (0..255), or -1
// when the child did not exit normally.
inline int InChildBoundByPermissions(const std::function<int()>& Body) {
    const pid_t pid = fork();
    if (pid == 0) {
        DropPermissionOverride();
        _exit(Body() & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TCliResult {
    int Exit = -1;    // exit status, -1 when killed by a signal
    std::string Out;  // standard output
    std::string Err;  // standard error
};

inline std::string ReadAll(const std::string& Path) {
    std::string text;
    const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the built command line with Args; its output goes through files in Folder (so that a
// large output cannot block it). BoundByPermissions: as an ordinary user would, even under root.
inline TCliResult RunCli(const std::vector<std::string>& Args, const std::string& Folder,
                         bool BoundByPermissions = false) {
    const std::string out = Folder + "/.cli-out", err = Folder + "/.cli-err";
    std::vector<std::string> argv{PURGELL_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    TCliResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        if (BoundByPermissions) DropPermissionOverride();
        const int devNull = open("/dev/null", O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (devNull < 0 || outFd < 0 || errFd < 0) _exit(127);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadAll(out);
    result.Err = ReadAll(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return result;
}

// A file system mounted for the length of one test and always unmounted at its end.
class TMount {
public:
    TMount() = default;
    ~TMount() { Unmount(); }
    TMount(const TMount&) = delete;
    TMount& operator=(const TMount&) = delete;

    // A tmpfs of the given size in bytes at Target. False (with Error set) when not permitted.
    bool Tmpfs(const std::string& Target, size_t Bytes) {
        const std::string options = "size=" + std::to_string(Bytes) + ",mode=0755";
        return Done(Target, mount("purgell-test", Target.c_str(), "tmpfs", 0, options.c_str()));
    }
    // Source bound onto Target.
    bool Bind(const std::string& Source, const std::string& Target) {
        return Done(Target, mount(Source.c_str(), Target.c_str(), nullptr, MS_BIND, nullptr));
    }
    // Target bound onto itself and made read-only.
    bool ReadOnlyBind(const std::string& Target) {
        if (!Done(Target, mount(Target.c_str(), Target.c_str(), nullptr, MS_BIND, nullptr))) return false;
        if (mount(nullptr, Target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            Error = std::strerror(errno);
            return false;
        }
        return true;
    }
    void Unmount() {
        if (!FTarget.empty() && umount2(FTarget.c_str(), MNT_DETACH) != 0)
            ADD_FAILURE() << "could not unmount " << FTarget << ": " << std::strerror(errno);
        FTarget.clear();
    }

    std::string Error;

private:
    bool Done(const std::string& Target, int Result) {
        if (Result != 0) {
            Error = std::strerror(errno);
            return false;
        }
        FTarget = Target;
        return true;
    }
    std::string FTarget;
};

}  // namespace safety
