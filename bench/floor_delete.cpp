// floor_delete: the kernel's floor for a recursive delete on one thread. Opens every folder below
// DIR relative to its parent (openat, no links followed), reads it with getdents64 and removes
// each entry that is not a folder and whose name matches MASK (unlinkat on the folder's handle):
// no stat, no output, no test of any kind. What any deleting walker pays at least for the same
// tree.
//
//   floor_delete DIR MASK   MASK as fnmatch(3) reads it, letters in any case ('*.tmp');
//                           prints "folders files deleted" to standard error when done
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct TKernelDirent {
    ino64_t Inode;
    off64_t Offset;
    unsigned short RecordLength;
    unsigned char Type;
    char Name[1];
};

const char* Mask = nullptr;
long Folders = 0;
long Files = 0;
long Deleted = 0;

// Depth first, one buffer per level, as floor_walk; a match is removed as it is read.
void Walk(int Dir) {
    ++Folders;
    constexpr size_t BufferSize = 64 * 1024;
    char* buffer = new char[BufferSize];
    for (;;) {
        const long n = syscall(SYS_getdents64, Dir, buffer, BufferSize);
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* record = reinterpret_cast<const TKernelDirent*>(buffer + pos);
            pos += record->RecordLength;
            const char* name = record->Name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (record->Type != DT_DIR) {
                ++Files;
                if (fnmatch(Mask, name, FNM_CASEFOLD) == 0 && unlinkat(Dir, name, 0) == 0) ++Deleted;
                continue;
            }
            const int child = openat(Dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) continue;
            Walk(child);
            close(child);
        }
    }
    delete[] buffer;
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: floor_delete DIR MASK\n");
        return 2;
    }
    Mask = Argv[2];
    // One handle per level is open: let deep chains use every handle the system allows.
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int root = open(Argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(Argv[1]);
        return 1;
    }
    Walk(root);
    close(root);
    std::fprintf(stderr, "%ld folders %ld files %ld deleted\n", Folders, Files, Deleted);
    return 0;
}
