// floor_walk: the kernel's floor for a recursive listing. Opens every folder below DIR relative to
// its parent (openat, no links followed), reads it with getdents64 and prints nothing: what any
// walker pays at least for the same tree.
//
//   floor_walk DIR     prints "folders files" to standard error when done
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

long Folders = 0;
long Files = 0;

// Depth first, one buffer per level: the trees of the benchmarks are a few levels deep, the
// deep chain is walked with its buffers on the heap.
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
    if (Argc != 2) {
        std::fprintf(stderr, "usage: floor_walk DIR\n");
        return 2;
    }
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
    std::fprintf(stderr, "%ld folders %ld files\n", Folders, Files);
    return 0;
}
