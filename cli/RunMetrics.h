// The figures of one run in the Prometheus text exposition format, for node_exporter's textfile
// collector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a run did with the files of one owner (--by-owner).
struct TOwnerFigures {
    std::string User;     // the owner's name, or the number when the system has none
    int64_t Uid = 0;
    int64_t Files = 0;    // listed, deleted or trashed
    int64_t BytesFreed = 0;
};

// What an act on a plan did with its files.
struct TPlanCounts {
    int64_t Went = 0;     // deleted or moved to the trash
    int64_t Changed = 0;  // left: not the file planned, or its folder changed
    int64_t Gone = 0;     // left: no longer there
};

struct TRunFigures {
    std::string Job;              // the job's name: the label job
    double StartTime = 0;         // seconds since the epoch
    double Duration = 0;          // seconds
    int ExitStatus = 0;
    std::vector<std::pair<std::string, int64_t>> Files;  // per action: listed, deleted, ...
    int64_t UnreadableFolders = 0;
    int64_t BytesFreed = 0;       // disk space a delete freed (a preview's would free)
    int64_t LostLines = 0;        // lines (or JSON objects) an output that failed never got
    std::optional<std::vector<TOwnerFigures>> Owners;  // --by-owner: largest first
    std::optional<TPlanCounts> Planned;                // --apply
};

// A job file's base name without ".job"; "cli" for a job given by options (JobFile empty).
std::string JobName(const std::string& JobFile);

std::string MetricsText(const TRunFigures& Figures);
