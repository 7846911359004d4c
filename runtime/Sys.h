// The one seam through which the run-time layer makes its file-system calls, so that tests can
// make a call fail (EACCES, EROFS, ENOENT, EINTR) or change the tree at a chosen moment.
#pragma once

#include <ctime>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct TSysCalls {
    int (*OpenAt)(int DirFd, const char* Path, int Flags, mode_t Mode);
    int (*FStatAt)(int DirFd, const char* Path, struct stat* St, int Flags);
    int (*UnlinkAt)(int DirFd, const char* Path, int Flags);
    ssize_t (*GetDents)(int Fd, void* Buffer, size_t Size);
    int (*Close)(int Fd);
    // The steps of an atomic save, so that a test can fail one or stop the process between them.
    ssize_t (*Write)(int Fd, const void* Buffer, size_t Size);
    int (*FSync)(int Fd);
    int (*RenameAt)(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath);
    // The clock, in seconds since the epoch, so that a test can fix the moment a run starts.
    std::time_t (*Time)();
    // Moving to the trash: its folders are made on first use, and a move never replaces a file.
    int (*MkDirAt)(int DirFd, const char* Path, mode_t Mode);
    int (*RenameAt2)(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath, unsigned Flags);
    // An info file written whole under no name is linked into the trash's info/ under its own.
    int (*LinkAt)(int OldDirFd, const char* OldPath, int NewDirFd, const char* NewPath, int Flags);
    // The free-space rule reads a file system's size and the space available on it.
    int (*FStatVfs)(int Fd, struct statvfs* St);
    // A save of another user's job keeps its owner.
    int (*FChown)(int Fd, uid_t Owner, gid_t Group);
    // A folder's identity and whether it is a mount's root, in one call.
    int (*StatX)(int DirFd, const char* Path, int Flags, unsigned Mask, struct statx* St);
    // An undo never runs beside a trash run, nor a purge beside the run whose record it would change.
    int (*Flock)(int Fd, int Operation);
};

// The table in use. Tests replace entries and restore them with TSysCallsOverride.
TSysCalls& Sys();
// The plain system calls.
const TSysCalls& RealSysCalls();

// Restores the table on scope exit.
class TSysCallsOverride {
public:
    TSysCallsOverride() : FSaved(Sys()) {}
    ~TSysCallsOverride() { Sys() = FSaved; }
    TSysCallsOverride(const TSysCallsOverride&) = delete;
    TSysCallsOverride& operator=(const TSysCallsOverride&) = delete;

private:
    TSysCalls FSaved;
};
