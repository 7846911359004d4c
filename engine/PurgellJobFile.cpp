// TPurgell's job file: SaveJob and LoadJob as fronts over the format (JobFile.h), with their
// result codes, the atomic write and the reasons in the user's words.
#include "Purgell.h"

#include "DirSearch.h"
#include "Exceptions.h"
#include "JobFile.h"
#include "TextFile.h"
#include "TrustedFolder.h"

#include <cerrno>
#include <cstring>

namespace {

// Text in quotation marks, a NUL byte shown as \0 so that a message does not end there.
std::string Quoted(const std::string& Text) {
    std::string shown = "\"";
    for (const char ch : Text) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    return shown + "\"";
}

}  // namespace

int TPurgell::SaveJob() {
    FSaveFailureReason.clear();
    if (FFileName.empty()) {
        FSaveFailureReason = "no job file was named";
        return 1;
    }
    if (FJob.Directories.Count() == 0 || FJob.Masks.Count() == 0) {
        FSaveFailureReason = FJob.Directories.Count() == 0 ? "the job has no directories" : "the job has no file-name masks";
        return 2;
    }
    FSaveFailureReason = UnstorableItem(FJob);
    if (!FSaveFailureReason.empty()) return 3;
    try {
        const std::string text = JobFileText(FJob, Now());
        FSaveFailureReason = RoundTripDifference(FJob, text);
        if (!FSaveFailureReason.empty()) return 3;
        WriteFileAtomically(FFileName, text);
    } catch (const EInOutError& e) {
        FSaveFailureReason = e.Cause().empty() ? std::string(e.what())
                                               : "cannot write the job file " + Quoted(FFileName) + ": " + e.Cause();
        return 3;
    } catch (const std::exception& e) {
        FSaveFailureReason = e.what();
        return 3;  // every write failure is this code; the earlier file is left whole
    } catch (...) {
        FSaveFailureReason = "the job file could not be written";
        return 3;
    }
    return 0;
}

int TPurgell::LoadJob() {
    FLoadFailureReason.clear();
    if (FFileName.empty()) {
        FLoadFailureReason = "no job file was named";
        return 1;
    }
    if (DirectoryExists(FFileName)) {
        FLoadFailureReason = Quoted(FFileName) + " is a directory, not a job file";
        return 1;
    }
    if (!FileExists(FFileName)) {
        const int error = ExamineError(FFileName);
        // A missing file, a path through a file or a loop of links names no job file; any other
        // cause (a folder the user may not search) is the system's reason.
        if (error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP)
            FLoadFailureReason = "there is no job file " + Quoted(FFileName);
        else
            FLoadFailureReason = "cannot read the job file " + Quoted(FFileName) + ": " + std::strerror(error);
        return 1;
    }
    return ReadJob(TJobLines(ReadFileBytes(FFileName, MaxJobFileBytes)), IsExistingDirectory, FJob,
                   FLoadFailureReason, FUnreadableBounds);
}

void TPurgell::LoadAdvancedOptions(const TStrings& Lines) { ApplyAdvancedOptions(Lines, FJob, FUnreadableBounds); }

TDateTime TPurgell::ParseDateTime(const std::string& S) {
    try {
        TDateTime result = 0;
        return TryStrToDateTime(S, result) ? result : 0;
    } catch (...) {
        return 0;
    }
}
