// make_tree: builds the benchmark trees, deterministic from a seed.
//
//   make_tree balanced DIR [--files N] [--seed S]   N files (default 1,000,000), fan-out 10,
//                                                    about 100 files per folder
//   make_tree flat DIR [--files N] [--seed S]       N files (default 100,000) in one folder
//   make_tree deep DIR [--depth N] [--seed S]       a chain of N folders (default 5,000), two
//                                                    files in each
//   make_tree mixed DIR [--files N] [--seed S]      the balanced layout with ten extensions in
//                                                    mixed case: .tmp .log .bak .old .swp take
//                                                    14% each (70% together), .txt .cpp .h .dat
//                                                    .o 6% each
//   make_tree sparse DIR [--folders N] [--kinds K] [--seed S]
//                                                    N folders (default 111,111), fan-out 10, one
//                                                    file in each, named Item_I.eKK with KK one
//                                                    of K (default 50) two-digit kinds
//
// DIR must not exist yet: the tool never writes into a folder it did not create. Names are mixed
// case; about 20% end in ".tmp" (in any case), some carry UTF-8 letters; no name starts with ".".
// Last-write times are odd whole seconds spread over five years from 2020-01-01 UTC, so that a
// bound on an even second is never met exactly; sizes are set without writing data, unless
// --allocated is given: each file then has its first byte written, so that it holds disk space
// (what du counts) for the retention benchmarks.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every machine.
class TRandom {
public:
    explicit TRandom(uint64_t Seed) : FState(Seed) {}
    uint64_t Next() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t Below(uint64_t N) { return Next() % N; }

private:
    uint64_t FState;
};

constexpr time_t FirstTime = 1577836800;              // 2020-01-01 00:00:00 UTC
constexpr time_t TimeSpan = 5 * 365 * 86400 + 86400;  // five years and a leap day

const char* const Stems[] = {"Report", "cache", "IMG", "build", "Draft", "notes", "Backup",
                             "session", "Thumb", "output", "Résumé", "Übersicht", "data", "CORE"};

// Extension, share in percent. ".tmp" takes 20% in three spellings.
struct TExtension {
    const char* Text;
    unsigned Percent;
};
const TExtension Extensions[] = {
    {".tmp", 12}, {".TMP", 5}, {".Tmp", 3}, {".log", 10}, {".bak", 5}, {".old", 3}, {".swp", 2},
    {".txt", 15}, {".cpp", 10}, {".h", 10}, {".dat", 10}, {".o", 10}, {"", 5},
};

const TExtension MixedExtensions[] = {
    {".tmp", 14}, {".log", 14}, {".bak", 14}, {".old", 14}, {".swp", 14},
    {".txt", 6},  {".cpp", 6},  {".h", 6},    {".dat", 6},  {".o", 6},
};

// The table the files' extensions are drawn from (balanced and flat: Extensions).
const TExtension* ExtensionTable = Extensions;
size_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];
bool MixCase = false;  // spell each extension in lower, upper or title case at random

std::string PickExtension(TRandom& Random) {
    unsigned roll = static_cast<unsigned>(Random.Below(100));
    std::string text;
    for (size_t i = 0; i < ExtensionCount; ++i) {
        if (roll < ExtensionTable[i].Percent) {
            text = ExtensionTable[i].Text;
            break;
        }
        roll -= ExtensionTable[i].Percent;
    }
    if (!MixCase || text.size() < 2) return text;
    const uint64_t spelling = Random.Below(3);
    for (size_t i = 1; i < text.size(); ++i)
        if (spelling == 1 || (spelling == 2 && i == 1)) text[i] = static_cast<char>(text[i] - 'a' + 'A');
    return text;
}

[[noreturn]] void Fail(const std::string& What) {
    std::fprintf(stderr, "make_tree: %s: %s\n", What.c_str(), std::strerror(errno));
    std::exit(1);
}

bool Allocated = false;  // --allocated

// Creates one file relative to Dir with a given size and last-write time.
void MakeFile(int Dir, const std::string& Name, TRandom& Random) {
    const int fd = openat(Dir, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create " + Name);
    const off_t size = static_cast<off_t>(Random.Below(1 << 16));
    if (size > 0 && ftruncate(fd, size) != 0) Fail("cannot size " + Name);
    if (Allocated && size > 0 && pwrite(fd, "x", 1, 0) != 1) Fail("cannot write " + Name);
    const time_t mtime = FirstTime + static_cast<time_t>(Random.Below(TimeSpan / 2)) * 2 + 1;
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    if (futimens(fd, times) != 0) Fail("cannot stamp " + Name);
    close(fd);
}

std::string FileName(TRandom& Random, long Index) {
    std::string name = Stems[Random.Below(sizeof Stems / sizeof Stems[0])];
    name += '_';
    name += std::to_string(Index);
    name += PickExtension(Random);
    return name;
}

void MakeFiles(int Dir, long Count, TRandom& Random) {
    for (long i = 0; i < Count; ++i) MakeFile(Dir, FileName(Random, i), Random);
}

int MakeSubdirectory(int Parent, const std::string& Name) {
    if (mkdirat(Parent, Name.c_str(), 0755) != 0) Fail("cannot make folder " + Name);
    const int fd = openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail("cannot open folder " + Name);
    return fd;
}

int MakeRoot(const std::string& Path) {
    if (mkdir(Path.c_str(), 0755) != 0) Fail("cannot make " + Path + " (it must not exist yet)");
    const int fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + Path);
    return fd;
}

// Folder names alternate in case so that nothing depends on lower-case folders.
std::string FolderName(int Index) {
    static const char* const Names[] = {"src", "Docs", "TMP", "build", "Cache",
                                        "out", "Logs", "v1.2", "Assets", "misc"};
    return Names[Index % 10];
}

// Every folder of a fan-out-10 tree of the given depth holds PerFolder files (the first Extra
// folders in walk order one more), so that the total is exact.
struct TBalancedPlan {
    int Depth;
    long PerFolder;
    long Extra;
};

TBalancedPlan PlanBalanced(long Files) {
    long folders = 1;
    long level = 1;
    int depth = 0;
    while (folders * 100 < Files) {
        level *= 10;
        folders += level;
        ++depth;
    }
    return {depth, Files / folders, Files % folders};
}

void MakeBalancedLevel(int Dir, int DepthLeft, const TBalancedPlan& Plan, long& FolderIndex,
                       TRandom& Random) {
    MakeFiles(Dir, Plan.PerFolder + (FolderIndex < Plan.Extra ? 1 : 0), Random);
    ++FolderIndex;
    if (DepthLeft == 0) return;
    for (int i = 0; i < 10; ++i) {
        const int child = MakeSubdirectory(Dir, FolderName(i));
        MakeBalancedLevel(child, DepthLeft - 1, Plan, FolderIndex, Random);
        close(child);
    }
}

void MakeBalanced(const std::string& Root, long Files, TRandom& Random) {
    const TBalancedPlan plan = PlanBalanced(Files);
    const int root = MakeRoot(Root);
    long folderIndex = 0;
    MakeBalancedLevel(root, plan.Depth, plan, folderIndex, Random);
    close(root);
    std::printf("balanced: %ld files in %ld folders, depth %d\n", Files, folderIndex, plan.Depth);
}

void MakeFlat(const std::string& Root, long Files, TRandom& Random) {
    const int root = MakeRoot(Root);
    MakeFiles(root, Files, Random);
    close(root);
    std::printf("flat: %ld files in one folder\n", Files);
}

// Each level holds one matching and one other file; handles are closed as the chain goes down.
void MakeDeep(const std::string& Root, long Depth, TRandom& Random) {
    int dir = MakeRoot(Root);
    for (long i = 0; i < Depth; ++i) {
        MakeFile(dir, "Level_" + std::to_string(i) + ".tmp", Random);
        MakeFile(dir, "Level_" + std::to_string(i) + ".txt", Random);
        const int child = MakeSubdirectory(dir, "d");
        close(dir);
        dir = child;
    }
    close(dir);
    std::printf("deep: a chain of %ld folders, %ld files\n", Depth, 2 * Depth);
}

// A fan-out-10 tree of exactly Folders folders, made depth first (the first branches fill up
// first), with one file in each whose kind is drawn from Kinds.
void MakeSparseLevel(int Dir, int DepthLeft, long Folders, long Kinds, long& Made, TRandom& Random) {
    char name[64];
    std::snprintf(name, sizeof name, "Item_%ld.e%02ld", Made, static_cast<long>(Random.Below(Kinds)));
    MakeFile(Dir, name, Random);
    ++Made;
    for (int i = 0; i < 10 && DepthLeft > 0 && Made < Folders; ++i) {
        const int child = MakeSubdirectory(Dir, FolderName(i));
        MakeSparseLevel(child, DepthLeft - 1, Folders, Kinds, Made, Random);
        close(child);
    }
}

void MakeSparse(const std::string& Root, long Folders, long Kinds, TRandom& Random) {
    int depth = 0;
    for (long full = 1, level = 1; full < Folders; ++depth) {
        level *= 10;
        full += level;
    }
    const int root = MakeRoot(Root);
    long made = 0;
    MakeSparseLevel(root, depth, Folders, Kinds, made, Random);
    close(root);
    std::printf("sparse: %ld folders with one file each, depth %d\n", made, depth);
}

long NumberOption(int Argc, char** Argv, const char* Name, long Default) {
    for (int i = 3; i + 1 < Argc; ++i)
        if (std::strcmp(Argv[i], Name) == 0) return std::atol(Argv[i + 1]);
    return Default;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: make_tree balanced|flat|deep|mixed|sparse DIR [--files N] [--depth N]\n"
                 "                 [--folders N] [--kinds K] [--seed S] [--allocated]\n");
    return 2;
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc < 3) return Usage();
    const std::string kind = Argv[1];
    const std::string root = Argv[2];
    TRandom random(static_cast<uint64_t>(NumberOption(Argc, Argv, "--seed", 5)));
    for (int i = 3; i < Argc; ++i) Allocated = Allocated || std::strcmp(Argv[i], "--allocated") == 0;
    const auto start = std::chrono::steady_clock::now();
    if (kind == "balanced")
        MakeBalanced(root, NumberOption(Argc, Argv, "--files", 1000000), random);
    else if (kind == "flat")
        MakeFlat(root, NumberOption(Argc, Argv, "--files", 100000), random);
    else if (kind == "deep")
        MakeDeep(root, NumberOption(Argc, Argv, "--depth", 5000), random);
    else if (kind == "mixed") {
        ExtensionTable = MixedExtensions;
        ExtensionCount = sizeof MixedExtensions / sizeof MixedExtensions[0];
        MixCase = true;
        MakeBalanced(root, NumberOption(Argc, Argv, "--files", 1000000), random);
    } else if (kind == "sparse")
        MakeSparse(root, NumberOption(Argc, Argv, "--folders", 111111),
                   std::max(1L, std::min(100L, NumberOption(Argc, Argv, "--kinds", 50))), random);
    else
        return Usage();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "make_tree: %s in %.1f s\n", root.c_str(), took.count());
    return 0;
}
