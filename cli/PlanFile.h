// The plan of a run (--plan, --plan-by-owner) and its act (--apply): an open, versioned JSON Lines
// format, described in docs/plan-format.md and docs/plan.schema.json.
//
// A plan is a header object, then for each folder that holds planned files a folder object (its
// path, its listed folder and the identity of every folder on the way down from it), then one
// object per file of that folder, the folders in the order of their paths. A plan is read twice,
// both times a line at a time: once whole to check it (an unknown version, a line that does not
// read, a folder or file outside its listed folders refuse the whole plan before any file is
// touched), then folder by folder to act, so that memory does not grow with the plan.
#pragma once

#include "DirSearch.h"
#include "ListedFiles.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr int64_t PlanFormatVersion = 1;

// A plan that cannot be written or may not be acted on; what() says why, in the user's words.
class TPlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The job a plan was made from: a job file's path (its bytes are hashed), or for a job given by
// options, its text as a job file would hold it.
struct TPlanJob {
    std::string File;
    std::string FileBytes;
    std::string Text;
};

// What a preview that kept its list (TPurgell::GetListed) planned, with the details of each kept
// file in the same order (the preview's listed outcomes, each its own stat) and the masks that
// sent them, in the job's order (a file's rule is the first that matches it).
struct TPlanSource {
    const TListedFiles* Listed = nullptr;
    std::vector<TSearchRec> Details;
    std::vector<std::string> Masks;
    std::string Retention;  // the retention rules in use, as the rule names them; empty when none
    TPlanJob Job;
    int64_t CreatedNs = 0;  // nanoseconds since the epoch
};

// Writes the plan to Path in one step (a temporary file in its folder, renamed over it), mode 0600.
// The folder must be the caller's own or root's and written by no one else. Throws TPlanError.
void WritePlan(const std::string& Path, const TPlanSource& Source);
// Writes DIR/USER.jsonl for each owner of a planned file, with that owner's part of the plan,
// owned by that user, mode 0400, each in one step through DIR's handle. DIR must be the caller's
// own and written by no one else. Throws TPlanError.
void WritePlansByOwner(const std::string& Dir, const TPlanSource& Source);

// A plan opened to be acted on.
class TPlanReader {
public:
    // Opens Path and checks it whole: the caller's or root's, written by no one else, its folders
    // too; a known version; every line; every folder and file below its listed folder. NotBefore
    // (seconds, -1 none): a plan made less long ago than that is refused. Throws TPlanError.
    TPlanReader(const std::string& Path, int64_t NotBefore);

    int64_t CreatedNs() const noexcept { return FCreatedNs; }
    int64_t Files() const noexcept { return FFiles; }
    // Fills Into (empty) with the next folder's files: its listed folder, the folders on the way
    // and the files, each with its identity. False at the end of the plan.
    bool NextGroup(TListedFiles& Into);

private:
    std::string FPath;
    std::ifstream FIn;
    int64_t FCreatedNs = 0;
    int64_t FFiles = 0;
    struct TListedFolder {
        std::string Path;
        dev_t Device = 0;
        ino_t Inode = 0;
    };
    std::vector<TListedFolder> FListed;
    std::string FPending;  // a folder line read ahead of its group
    long FLine = 0;
    bool FCounting = true;  // the first reading, which checks the plan and counts its files
};
