/*
 * Binds each TSysCalls entry to the plain system call and keeps the mutable table that Sys()
 * returns. That table starts as a copy of the fixed set. Callers go through Sys() so tests can
 * swap entries, and RealSysCalls hands back the originals for restoring. Only OpenAt and GetDents
 * retry on EINTR; every other entry passes EINTR back to its caller.
 */
#include "Sys.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int RealOpenAt(int DirFd, const char* Path, int Flags, mode_t Mode) {
    int fd;
    do fd = openat(DirFd, Path, Flags, Mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int RealFStatAt(int DirFd, const char* Path, struct stat* St, int Flags) {
    return fstatat(DirFd, Path, St, Flags);
}

int RealUnlinkAt(int DirFd, const char* Path, int Flags) { return unlinkat(DirFd, Path, Flags); }

ssize_t RealGetDents(int Fd, void* Buffer, size_t Size) {
    ssize_t n;
    // getdents64 is reached through syscall with its number, and the wrapper retries the same call
    // after an interruption.
    do n = syscall(SYS_getdents64, Fd, Buffer, Size);
    while (n < 0 && errno == EINTR);
    return n;
}

int RealClose(int Fd) { return close(Fd); }

ssize_t RealWrite(int Fd, const void* Buffer, size_t Size) { return write(Fd, Buffer, Size); }

int RealFSync(int Fd) { return fsync(Fd); }

int RealRenameAt(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath) {
    return renameat(OldDirFd, OldPath, NewDirFd, NewPath);
}

std::time_t RealTime() { return std::time(nullptr); }

int RealMkDirAt(int DirFd, const char* Path, mode_t Mode) { return mkdirat(DirFd, Path, Mode); }

int RealRenameAt2(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath, unsigned Flags) {
    return renameat2(OldDirFd, OldPath, NewDirFd, NewPath, Flags);
}

int RealLinkAt(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath, int Flags) {
    return linkat(OldDirFd, OldPath, NewDirFd, NewPath, Flags);
}

int RealFStatVfs(int Fd, struct statvfs* St) { return fstatvfs(Fd, St); }

int RealFChown(int Fd, uid_t Owner, gid_t Group) { return fchown(Fd, Owner, Group); }

int RealStatX(int DirFd, const char* Path, int Flags, unsigned Mask, struct statx* St) {
    return statx(DirFd, Path, Flags, Mask, St);
}

int RealFlock(int Fd, int Operation) { return flock(Fd, Operation); }

// The entries are positional and must follow the field order of TSysCalls. Close and FSync share a
// signature, so swapping those two would still compile.
const TSysCalls Real{RealOpenAt, RealFStatAt, RealUnlinkAt, RealGetDents, RealClose,    RealWrite,
                     RealFSync,  RealRenameAt, RealTime,    RealMkDirAt,  RealRenameAt2, RealLinkAt,
                     RealFStatVfs, RealFChown, RealStatX, RealFlock};

}  // namespace

const TSysCalls& RealSysCalls() { return Real; }

TSysCalls& Sys() {
    // The table is a copy of Real, made once on the first call. Edits to it never reach Real,
    // which keeps the originals available for restoring.
    static TSysCalls table = Real;
    return table;
}
