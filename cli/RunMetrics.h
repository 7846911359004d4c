// The figures of one run in the Prometheus text exposition format, for node_exporter's textfile
// collector.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TRunFigures {
    std::string Job;              // the job's name: the label job
    double StartTime = 0;         // seconds since the epoch
    double Duration = 0;          // seconds
    int ExitStatus = 0;
    std::vector<std::pair<std::string, int64_t>> Files;  // per action: listed, deleted, ...
    int64_t UnreadableFolders = 0;
    int64_t BytesFreed = 0;       // disk space a delete freed (a preview's would free)
    int64_t LostLines = 0;        // lines (or JSON objects) an output that failed never got
};

// A job file's base name without ".job"; "cli" for a job given by options (JobFile empty).
std::string JobName(const std::string& JobFile);

std::string MetricsText(const TRunFigures& Figures);
