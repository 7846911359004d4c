// TPurgell's record of its trash runs and their undo (TrashRecord.h, TrashUndo.h).
#include "Purgell.h"

#include "RunPlan.h"
#include "Sys.h"
#include "TrashRecord.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

std::unique_ptr<TTrashRecordWriter> TPurgell::NewTrashRecord(const TRunPlan& Plan) const {
    if (Plan.Action != TActionKind::Trash) return nullptr;
    return std::make_unique<TTrashRecordWriter>(TrashRecordFolder(), RecordedJob());
}

TTrashJob TPurgell::RecordedJob() const {
    TTrashJob job;
    job.JobFile = RecordedJobFile();
    if (!job.JobFile.empty()) return job;
    char real[PATH_MAX];
    for (const std::string& dir : FJob.Directories.Lines())
        job.Folders.push_back(realpath(dir.c_str(), real) ? std::string(real) : dir);
    job.Masks = FJob.Masks.Lines();
    std::sort(job.Folders.begin(), job.Folders.end());
    std::sort(job.Masks.begin(), job.Masks.end());
    return job;
}

std::string TPurgell::RecordedJobFile() const {
    if (FFileName.empty()) return std::string();
    char real[PATH_MAX];
    return realpath(FFileName.c_str(), real) ? std::string(real) : FFileName;
}

TUndoOutcome TPurgell::UndoLastTrashRun(TStrings& Output, bool OfThisJob) {
    Output.Clear();
    return UndoTrashRun(TrashRecordFolder(), OfThisJob ? RecordedJobFile() : std::string(), GetPreview(), Output,
                        FOnNotRestored);
}

bool TPurgell::CanUndoTrashRun() { return HasUndoableTrashRun(TrashRecordFolder()); }

TPurgeOutcome TPurgell::PurgeTrash(int64_t OlderThan, const TNotRestoredHandler& OnNotPurged) {
    return PurgeTrashEntries(TrashRecordFolder(), OlderThan < 0 ? 0 : OlderThan, static_cast<int64_t>(Sys().Time()),
                             OnNotPurged);
}

void TPurgell::SetPurgeTrashAfter(int64_t Seconds) { FJob.Filters.PurgeTrashAfter = Seconds < 0 ? -1 : Seconds; }
int64_t TPurgell::GetPurgeTrashAfter() const noexcept { return FJob.Filters.PurgeTrashAfter; }

// A preview changes nothing, and a stopped run was asked to end: neither purges. The job's purge
// takes the entries of its own runs only: another job's span is its own to choose.
void TPurgell::PurgeTrashAfterRun(bool Preview) {
    if (FJob.Filters.PurgeTrashAfter < 0 || Preview || FRunResult.Stopped) return;
    const TTrashJob job = RecordedJob();
    FTrashPurge = PurgeTrashEntries(TrashRecordFolder(), FJob.Filters.PurgeTrashAfter,
                                    static_cast<int64_t>(Sys().Time()), FOnNotPurged, &job);
}
