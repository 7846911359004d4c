/*
 * Turns a run's outcomes into JSON text: OutcomeJson fills one object per file or folder outcome,
 * and SummaryJson builds the closing summary line. OutcomeJson takes its action, rule and reason
 * words from ActionName, KeptRuleName and RefusalReason. Its times come from IsoLocalTime, which
 * falls back to IsoUtcTime when the C library cannot break a moment down. KeptReason gives the
 * longer sentence behind each kept rule.
 */
#include "RunJson.h"

#include "DirSearch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Both refusal kinds share the word "refused"; the return after the switch covers a value outside
// the enumerators.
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

// A folder outcome names the folder itself, so its path gets no file name and it has no size or
// time.
bool IsFolder(TOutcome Kind) { return Kind == TOutcome::FolderRemoved || Kind == TOutcome::FolderRefused; }

}  // namespace

// No recorded error gives an empty reason, which OutcomeJson replaces with a pointer to standard
// error.
std::string RefusalReason(const TEntryOutcome& Outcome) {
    if (Outcome.Error == 0) return {};
    // Rec is read only after Examined is true, so the order of these tests matters; EACCES on a
    // read-only file is named as such instead of the system's text.
    const bool readOnly = Outcome.Kind == TOutcome::Refused && Outcome.Examined && Outcome.Rec->ReadOnly &&
                          Outcome.Error == EACCES;
    return readOnly ? "read-only file" : std::strerror(Outcome.Error);
}

// None and Unranked report as keep-newest, and Totals names both space rules joined by a comma.
const char* KeptRuleName(TKeptBy By) {
    switch (By) {
        case TKeptBy::None:
        case TKeptBy::KeepNewest:
        case TKeptBy::Unranked: return "keep-newest";
        case TKeptBy::MaxTotal: return "max-total";
        case TKeptBy::MinFree:
        case TKeptBy::FreesNothing: return "min-free";
        case TKeptBy::Totals: return "max-total,min-free";
        case TKeptBy::Changed: return "changed";
        case TKeptBy::Link: return "link";
        case TKeptBy::Limit: return "limit";
    }
    return "keep-newest";
}

// For example, KeepNewest 3 gives "one of the 3 newest in its folder (--keep-newest)", and 1 gives
// "the newest …"; Changed and Limit give no sentence.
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
        case TKeptBy::FreesNothing:
            return "deleting it would free no space: it is read-only, or it has hard links outside the set "
                   "(--min-free)";
        case TKeptBy::Totals:
            return "it and the newer files stay within the total (--max-total), and the free space is covered "
                   "without it (--min-free)";
        case TKeptBy::Changed: return {};
        case TKeptBy::Link: return "a symbolic link, which the retention rules never rank nor send";
        case TKeptBy::Limit: return {};
    }
    return {};
}

namespace {

// The text of a moment broken down, the year in full (any number of digits, a sign before the
// year 1 BCE and earlier), the offset in hours and minutes.
std::string IsoText(int64_t Year, unsigned Month, unsigned Day, unsigned Hour, unsigned Minute, unsigned Second,
                    long Offset) {
    // Offset is in seconds east of UTC; -19800 gives 330 minutes, printed as "-05:30".
    const long minutes = (Offset < 0 ? -Offset : Offset) / 60;
    char text[96];
    // %04lld pads the year to at least four digits and prints longer years in full.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u%c%02ld:%02ld", static_cast<long long>(Year), Month,
                  Day, Hour, Minute, Second, Offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

// A moment the C library cannot break down (its year does not fit an int), in UTC: the proleptic
// Gregorian calendar from the days since 1970 (H. Hinnant's civil_from_days).
std::string IsoUtcTime(int64_t UnixTime) {
    // Floor division, so moments before 1970 land on the earlier day: -1 gives day -1 and second
    // 86399, that is 23:59:59.
    const int64_t day = UnixTime >= 0 ? UnixTime / 86400 : -((-(UnixTime + 1)) / 86400) - 1;
    const int64_t second = UnixTime - day * 86400;
    // Days are counted from a year starting on 1 March, so a leap day falls last in its year; an
    // era is 400 years, 146097 days.
    const int64_t z = day + 719468;
    // Subtracting 146096 makes the division round down for negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // shifted counts months from March: 0 is March, 10 is January, 11 is February.
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const unsigned dayOfMonth = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February belong to the next civil year. Tracing 0: z 719468, era 4, dayOfEra
    // 135080, yearOfEra 369, dayOfYear 306, shifted 10, giving 1970-01-01T00:00:00+00:00.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return IsoText(year, month, dayOfMonth, static_cast<unsigned>(second / 3600),
                   static_cast<unsigned>(second / 60 % 60), static_cast<unsigned>(second % 60), 0);
}

}  // namespace

// Local time with its own offset; when localtime_r fails, such as for a year that does not fit
// tm_year, the moment is given in UTC.
std::string IsoLocalTime(int64_t UnixTime) {
    const std::time_t time = static_cast<std::time_t>(UnixTime);
    std::tm local {};
    if (localtime_r(&time, &local) == nullptr) return IsoUtcTime(UnixTime);
    // The year from tm_year in 64 bits: strftime's %Y adds 1900 in an int, which overflows for a
    // year near 2^31.
    return IsoText(int64_t(local.tm_year) + 1900, static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                   static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec), local.tm_gmtoff);
}

// Object is cleared first so one object can serve every outcome.
void OutcomeJson(const TEntryOutcome& Outcome, TJsonObject& Object) {
    Object.Clear();
    std::string path(Outcome.Folder);
    if (!IsFolder(Outcome.Kind)) {
        path += '/';
        path += Outcome.Rec->Name;
    }
    Object.Add("path", path);
    // A path that is not valid UTF-8 also goes out in base64, so its exact bytes can be recovered.
    if (!IsValidUtf8(path)) Object.Add("path_base64", Base64(path));
    Object.Add("action", ActionName(Outcome.Kind));
    if (IsFolder(Outcome.Kind)) {
        Object.Add("folder", true);
    } else if (Outcome.Examined) {
        Object.Add("size", Outcome.Rec->Size);
        Object.Add("mtime", IsoLocalTime(Outcome.Rec->UnixTime));
    } else {
        // An outcome that was not examined has no stat, so size and mtime are explicit nulls
        // rather than absent.
        Object.AddNull("size").AddNull("mtime");
    }
    if (Outcome.Kind == TOutcome::Kept) Object.Add("rule", KeptRuleName(Outcome.KeptBy));
    if (Outcome.Kind == TOutcome::Refused || Outcome.Kind == TOutcome::FolderRefused) {
        const std::string reason = RefusalReason(Outcome);
        Object.Add("reason", reason.empty() ? "the reason is on standard error" : reason);
    }
}

// "stopped" is true when a signal or a limit ended the run; the plan and owner figures appear only
// when present, and the whole is wrapped under a "summary" key.
std::string SummaryJson(const TRunFigures& Figures, const TRunEnd& End) {
    TJsonObject files;
    for (const auto& [action, count] : Figures.Files) files.Add(action, count);
    TJsonObject summary;
    summary.Add("job", Figures.Job)
        .Add("files", files)
        .Add("bytes_freed", Figures.BytesFreed)
        .Add("lines_not_written", Figures.LostLines)
        .Add("folders_not_read", Figures.UnreadableFolders)
        .Add("stopped", !End.Signal.empty() || !End.Limit.empty());
    if (!End.Limit.empty()) summary.Add("limit", End.Limit);
    if (!End.Signal.empty()) summary.Add("signal", End.Signal);
    if (!End.Error.empty()) summary.Add("error", End.Error);
    if (Figures.Planned) {
        TJsonObject planned;
        planned.Add("went", Figures.Planned->Went)
            .Add("changed", Figures.Planned->Changed)
            .Add("gone", Figures.Planned->Gone);
        summary.Add("plan", planned);
    }
    if (Figures.Owners) {
        std::vector<TJsonObject> owners;
        for (const TOwnerFigures& owner : *Figures.Owners)
            owners.emplace_back().Add("user", owner.User).Add("uid", owner.Uid).Add("files", owner.Files).Add(
                "bytes_freed", owner.BytesFreed);
        summary.Add("owners", owners);
    }
    // The exit status is widened to 64 bits for the object's number type.
    summary.Add("exit_status", static_cast<int64_t>(Figures.ExitStatus));
    return TJsonObject().Add("summary", summary).Text();
}
