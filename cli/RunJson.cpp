#include "RunJson.h"

#include "DirSearch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char* ActionName(TOutcome Kind) {
    switch (Kind) {
        case TOutcome::Listed: return "listed";
        case TOutcome::Deleted: return "deleted";
        case TOutcome::Trashed: return "trashed";
        case TOutcome::Refused:
        case TOutcome::FolderRefused: return "refused";
        case TOutcome::FolderRemoved: return "removed-folder";
        case TOutcome::Kept: return "kept";
    }
    return "refused";
}

bool IsFolder(TOutcome Kind) { return Kind == TOutcome::FolderRemoved || Kind == TOutcome::FolderRefused; }

}  // namespace

std::string RefusalReason(const TEntryOutcome& Outcome) {
    if (Outcome.Error == 0) return {};
    const bool readOnly = Outcome.Kind == TOutcome::Refused && Outcome.Examined && Outcome.Rec->ReadOnly &&
                          Outcome.Error == EACCES;
    return readOnly ? "read-only file" : std::strerror(Outcome.Error);
}

const char* KeptRuleName(TKeptBy By) {
    switch (By) {
        case TKeptBy::None:
        case TKeptBy::KeepNewest:
        case TKeptBy::Unranked: return "keep-newest";
        case TKeptBy::MaxTotal: return "max-total";
        case TKeptBy::MinFree: return "min-free";
        case TKeptBy::Totals: return "max-total,min-free";
        case TKeptBy::Changed: return "changed";
    }
    return "keep-newest";
}

std::string KeptReason(TKeptBy By, int64_t KeepNewest) {
    switch (By) {
        case TKeptBy::None:
        case TKeptBy::KeepNewest:
            return (KeepNewest == 1 ? std::string("the newest") : "one of the " + std::to_string(KeepNewest) + " newest") +
                   " in its folder (--keep-newest)";
        case TKeptBy::Unranked:
            return "its folder could not be read whole to find its newest files, so all of them stay (--keep-newest)";
        case TKeptBy::MaxTotal: return "it and the newer files stay within the total (--max-total)";
        case TKeptBy::MinFree: return "the free space is covered without it (--min-free)";
        case TKeptBy::Totals:
            return "it and the newer files stay within the total (--max-total), and the free space is covered "
                   "without it (--min-free)";
        case TKeptBy::Changed: return {};
    }
    return {};
}

std::string IsoLocalTime(int64_t UnixTime) {
    const std::time_t time = static_cast<std::time_t>(UnixTime);
    std::tm local {};
    if (localtime_r(&time, &local) == nullptr) return {};
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

void OutcomeJson(const TEntryOutcome& Outcome, TJsonObject& Object) {
    Object.Clear();
    std::string path(Outcome.Folder);
    if (!IsFolder(Outcome.Kind)) {
        path += '/';
        path += Outcome.Rec->Name;
    }
    Object.Add("path", path);
    if (!IsValidUtf8(path)) Object.Add("path_base64", Base64(path));
    Object.Add("action", ActionName(Outcome.Kind));
    if (IsFolder(Outcome.Kind)) {
        Object.Add("folder", true);
    } else if (Outcome.Examined) {
        Object.Add("size", Outcome.Rec->Size);
        Object.Add("mtime", IsoLocalTime(Outcome.Rec->UnixTime));
    } else {
        Object.AddNull("size").AddNull("mtime");
    }
    if (Outcome.Kind == TOutcome::Kept) Object.Add("rule", KeptRuleName(Outcome.KeptBy));
    if (Outcome.Kind == TOutcome::Refused || Outcome.Kind == TOutcome::FolderRefused) {
        const std::string reason = RefusalReason(Outcome);
        Object.Add("reason", reason.empty() ? "the reason is on standard error" : reason);
    }
}

std::string SummaryJson(const TRunFigures& Figures, const TRunEnd& End) {
    TJsonObject files;
    for (const auto& [action, count] : Figures.Files) files.Add(action, count);
    TJsonObject summary;
    summary.Add("job", Figures.Job)
        .Add("files", files)
        .Add("bytes_freed", Figures.BytesFreed)
        .Add("folders_not_read", Figures.UnreadableFolders)
        .Add("stopped", !End.Signal.empty());
    if (!End.Signal.empty()) summary.Add("signal", End.Signal);
    if (!End.Error.empty()) summary.Add("error", End.Error);
    summary.Add("exit_status", static_cast<int64_t>(Figures.ExitStatus));
    return TJsonObject().Add("summary", summary).Text();
}
