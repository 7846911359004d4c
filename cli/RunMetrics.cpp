/*
 * Renders one run's figures as Prometheus text: each metric gets a HELP line and a gauge TYPE
 * line, then its samples, each labelled with the job. TMetricsText gathers the text, and each
 * Family call must come before its Sample calls, since a sample takes the name of the family set
 * last. JobName gives the job label from the job file's path.
 */
#include "RunMetrics.h"

#include "JsonWriter.h"  // ValidUtf8

#include <cstdio>

namespace {

// A label's value with backslash, double quote and line feed escaped, as the format asks, and
// each byte that is not UTF-8 as U+FFFD: one such byte makes Prometheus reject the whole file.
std::string LabelValue(const std::string& Text) {
    std::string escaped;
    for (const char c : ValidUtf8(Text)) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    return escaped;
}

std::string Number(double Value) {
    char text[64];
    // Three decimals keep milliseconds, so a start time of 1710046800.5 is written as
    // "1710046800.500".
    std::snprintf(text, sizeof text, "%.3f", Value);
    return text;
}

class TMetricsText {
public:
    // The job label is escaped once here and put first in every sample.
    explicit TMetricsText(const std::string& Job) : FJobLabel("job=\"" + LabelValue(Job) + "\"") {}

    void Family(const char* Name, const char* Help) {
        FName = Name;
        FText += std::string("# HELP ") + Name + " " + Help + "\n# TYPE " + Name + " gauge\n";
    }
    // MoreLabels follows the job label directly, so it must begin with a comma:
    // ",action=\"deleted\"" with value "3" gives purgell_last_run_files{job="x",action="deleted"}
    // 3.
    void Sample(const std::string& Value, const std::string& MoreLabels = "") {
        FText += FName + "{" + FJobLabel + MoreLabels + "} " + Value + "\n";
    }
    const std::string& Text() const noexcept { return FText; }

private:
    const std::string FJobLabel;
    std::string FName;
    std::string FText;
};

}  // namespace

std::string JobName(const std::string& JobFile) {
    if (JobFile.empty()) return "cli";
    const size_t slash = JobFile.find_last_of('/');
    std::string name = slash == std::string::npos ? JobFile : JobFile.substr(slash + 1);
    // The suffix goes only when something is left before it: "/etc/x/logs.job" gives "logs", while
    // a file named just ".job" keeps its name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) name.resize(name.size() - 4);
    return name;
}

std::string MetricsText(const TRunFigures& Figures) {
    TMetricsText text(Figures.Job);
    text.Family("purgell_last_run_start_time_seconds", "When the job's last run started, in seconds since the epoch.");
    text.Sample(Number(Figures.StartTime));
    text.Family("purgell_last_run_duration_seconds", "How long the job's last run took.");
    text.Sample(Number(Figures.Duration));
    text.Family("purgell_last_run_exit_status", "The exit status of the job's last run (0 done, 1 refusals).");
    text.Sample(std::to_string(Figures.ExitStatus));
    text.Family("purgell_last_run_files", "Entries the job's last run handled, by what it did with them.");
    // One sample for each action, in the order Files holds them.
    for (const auto& [action, count] : Figures.Files) text.Sample(std::to_string(count), ",action=\"" + action + "\"");
    text.Family("purgell_last_run_freed_bytes",
                "Disk space the job's last run freed (a preview: would free; a trash run frees none).");
    text.Sample(std::to_string(Figures.BytesFreed));
    text.Family("purgell_last_run_unreadable_folders", "Folders the job's last run could not read or finish.");
    text.Sample(std::to_string(Figures.UnreadableFolders));
    text.Family("purgell_last_run_lost_lines",
                "Lines (or JSON objects) of the job's last run that its output, which failed, never got.");
    text.Sample(std::to_string(Figures.LostLines));
    return text.Text();
}
