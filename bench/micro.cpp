// In-process microbenchmarks of the run's hot kernels: the wildcard match per name, the long
// result line per entry, the totals rules' decision over a set, and loading a job file of many
// directory lines.
//
//   build-bench/bin/purgell_micro [--benchmark_filter=REGEX]
//
// The job-file benchmark writes its files and folders under /tmp/purgell-bench/micro (or
// $PURGELL_BENCH_DIR/micro) and removes only what it made there.
#include "DirSearch.h"
#include "EntryText.h"
#include "Purgell.h"
#include "Retention.h"
#include "Wildcard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Names shaped like those of the benchmark trees: mixed case, various extensions, some UTF-8.
std::vector<std::string> SampleNames(bool Utf8) {
    static const char* const stems[] = {"Report", "cache", "IMG", "build", "Draft", "notes",
                                        "Backup", "session", "Thumb", "output", "data", "CORE"};
    static const char* const utf8Stems[] = {"Résumé", "Übersicht", "Ωmega", "Straße"};
    static const char* const extensions[] = {".tmp", ".TMP", ".Tmp", ".log", ".bak", ".txt",
                                             ".cpp", ".h", ".dat", ".o", ""};
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) {
        std::string name = Utf8 ? utf8Stems[i % 4] : stems[i % 12];
        name += '_' + std::to_string(i * 7919 % 100000);
        name += extensions[i * 31 % 11];
        names.push_back(name);
    }
    return names;
}

void MatchNames(benchmark::State& State, const char* Mask, bool Utf8) {
    const TWildcard mask(Mask);
    const std::vector<std::string> names = SampleNames(Utf8);
    size_t i = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(mask.Matches(names[i]));
        i = (i + 1) & 1023;
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_WildcardSuffix(benchmark::State& State) { MatchNames(State, "*.tmp", false); }
void BM_WildcardSuffixUtf8Names(benchmark::State& State) { MatchNames(State, "*.tmp", true); }
void BM_WildcardInner(benchmark::State& State) { MatchNames(State, "*e*_1?3*.t*", false); }
void BM_WildcardEverything(benchmark::State& State) { MatchNames(State, "*", false); }
void BM_WildcardUtf8Mask(benchmark::State& State) { MatchNames(State, "résumé*.tmp", true); }
BENCHMARK(BM_WildcardSuffix);
BENCHMARK(BM_WildcardSuffixUtf8Names);
BENCHMARK(BM_WildcardInner);
BENCHMARK(BM_WildcardEverything);
BENCHMARK(BM_WildcardUtf8Mask);

// Search records with last-write times spread over five years, as in the trees.
std::vector<TSearchRec> SampleRecords() {
    std::vector<TSearchRec> records;
    const std::vector<std::string> names = SampleNames(false);
    for (size_t i = 0; i < names.size(); ++i) {
        TSearchRec rec;
        rec.Name = names[i];
        rec.Size = static_cast<int64_t>(i * 104729 % 65536);
        rec.Time = UnixTimeToDateTime(static_cast<time_t>(1577836800 + i * 154079 % 157766400));
        records.push_back(rec);
    }
    return records;
}

// The text of one result line as the run builds it: path and name, and in the long form (argument
// 1) date, time and size.
void BM_ResultLine(benchmark::State& State) {
    const std::vector<TSearchRec> records = SampleRecords();
    const std::string dir = "/tmp/purgell-bench/balanced/src/Docs/TMP";
    const bool longForm = State.range(0) != 0;
    TEntryText text;
    std::string line;
    size_t i = 0;
    for (auto _ : State) {
        line.assign(dir);
        line += '/';
        text.Append(line, records[i], longForm, longForm);
        benchmark::DoNotOptimize(line.data());
        i = (i + 1) & 1023;
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ResultLine)->ArgName("long")->Arg(1)->Arg(0);

// The local time of a file's time stamp, once per matched file in the long form.
void BM_UnixTimeToDateTime(benchmark::State& State) {
    time_t t = 1577836800;
    for (auto _ : State) {
        benchmark::DoNotOptimize(UnixTimeToDateTime(t));
        t += 154079;
        if (t > 1577836800 + 157766400) t -= 157766400;
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_UnixTimeToDateTime);

// The max-total decision over a set of Arg files of one block each, their times spread over five
// years in no order (as a walk meets them), half the usage as the bound: its sort by age, the
// pass that sends files, then the acting walk's sort by inode.
void BM_DecideMaxTotal(benchmark::State& State) {
    const int64_t files = State.range(0);
    std::vector<TSetFile> set;
    for (int64_t i = 0; i < files; ++i)
        set.emplace_back(static_cast<uint64_t>(i * 2654435761 % (files * 4)), 100, 1577836800 + i * 7919 % 157766400,
                         8, 1, static_cast<uint32_t>(i), true);
    const TTotalsRules rules{files * 4096 / 2, 0, false};
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<TSetFile> decided = set;
        State.ResumeTiming();
        benchmark::DoNotOptimize(DecideTotals(decided, rules));
        std::sort(decided.begin(), decided.end(),
                  [](const TSetFile& A, const TSetFile& B) { return A.Inode() < B.Inode(); });
    }
    State.SetItemsProcessed(State.iterations() * files);
}
BENCHMARK(BM_DecideMaxTotal)->Arg(200000)->Unit(benchmark::kMillisecond);

std::filesystem::path MicroFolder() {
    const char* base = std::getenv("PURGELL_BENCH_DIR");
    return std::filesystem::path(base && *base ? base : "/tmp/purgell-bench") / "micro";
}

// A job file naming Lines directories (1,000 real folders, repeated) and two masks.
std::string WriteJobFile(const std::filesystem::path& Folder, long Lines) {
    std::filesystem::create_directories(Folder / "dirs");
    for (int i = 0; i < 1000; ++i) std::filesystem::create_directories(Folder / "dirs" / std::to_string(i));
    const std::filesystem::path file = Folder / ("job-" + std::to_string(Lines) + ".txt");
    std::ofstream out(file, std::ios::binary);
    out << "This is a generated file - Please DO NOT Edit!\r\nGenerated on: 01/02/25\r\n\r\n";
    out << "[Directories]\r\n";
    for (long i = 0; i < Lines; ++i) out << (Folder / "dirs" / std::to_string(i % 1000)).string() << "\r\n";
    out << "\r\n[FileNameMasks]\r\n*.tmp\r\n*.bak\r\n\r\n[Options]\r\nRecursiveDirs=1\r\nPreviewMode=1\r\n";
    return file.string();
}

void BM_LoadJob(benchmark::State& State) {
    const std::filesystem::path folder = MicroFolder();
    const std::string file = WriteJobFile(folder, State.range(0));
    TPurgell job;
    job.SetFileName(file);
    for (auto _ : State) {
        if (job.LoadJob() != 0) State.SkipWithError("the job file did not load");
    }
    State.SetComplexityN(State.range(0));
    State.SetItemsProcessed(State.iterations() * State.range(0));
    std::filesystem::remove(file);
}
BENCHMARK(BM_LoadJob)->Arg(10000)->Arg(50000)->Arg(100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the folders this program made; the trees beside them are left alone.
    std::filesystem::remove_all(MicroFolder() / "dirs");
    return 0;
}
