// The job-file reader on any bytes, through LoadJob over a real file: it never crashes nor
// hangs, a load that succeeds has directories and masks, a failed one (1) leaves the lists and
// switches as they were, and a loaded job saved and loaded again comes back the same.
#include "Exceptions.h"
#include "Purgell.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A private folder for the files, in memory when the system has /dev/shm (saves flush to disk).
const std::string& WorkFolder() {
    // Never destroyed, so that the clean-up at exit can still use it.
    static const std::string* const folder = [] {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        pattern += "/purgell-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            std::remove((*folder + "/job").c_str());
            std::remove((*folder + "/saved").c_str());
            rmdir(folder->c_str());
        });
        return new std::string(pattern);
    }();
    return *folder;
}

std::vector<std::string> Lines(const TStrings& List) {
    std::vector<std::string> out;
    for (int i = 0; i < List.Count(); ++i) out.push_back(List.Get(i));
    return out;
}

struct TJobState {
    std::vector<std::string> Directories, Masks;
    bool Recursive, Preview;
    bool operator==(const TJobState&) const = default;
};

TJobState StateOf(const TPurgell& Job) {
    TStringList dirs, masks;
    Job.GetDirectories(dirs);
    Job.GetMasks(masks);
    return {Lines(dirs), Lines(masks), Job.GetRecursive(), Job.GetPreview()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string path = WorkFolder() + "/job";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }

    TPurgell job;
    job.AddDirectory(WorkFolder());
    job.AddMask("before.load");
    const TJobState before = StateOf(job);
    job.SetFileName(path);
    int result;
    try {
        result = job.LoadJob();
    } catch (const EConvertError&) {
        if (StateOf(job) != before) std::abort();  // a conversion error must change nothing
        return 0;
    }
    const TJobState loaded = StateOf(job);
    if (result == 1) {
        if (loaded != before || job.LoadFailureReason().empty()) std::abort();
        return 0;
    }
    if (result != 0 || loaded.Directories.empty() || loaded.Masks.empty()) std::abort();

    // What was loaded is saved and read back unchanged (or refused as unstorable with 3). A line
    // holding "=" is left out: as a mask it is also a key (the format's first-key rule), so the
    // saved file may rightly read back other switches.
    for (const auto* list : {&loaded.Directories, &loaded.Masks})
        for (const std::string& line : *list)
            if (line.find('=') != std::string::npos) return 0;
    job.SetFileName(WorkFolder() + "/saved");
    const int saved = job.SaveJob();
    if (saved == 3) return 0;
    if (saved != 0) std::abort();
    TPurgell again;
    again.SetFileName(WorkFolder() + "/saved");
    if (again.LoadJob() != 0 || StateOf(again) != loaded) std::abort();
    return 0;
}
