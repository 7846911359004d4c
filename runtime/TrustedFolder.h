// Writing a file whole into a folder that no other user may steer: the metrics file, a saved job,
// a plan, a report. Nothing that another user could choose decides where the bytes go.
//
// Policies:
// - The folder is reached through handles by the chase rules (PathChase.h); a link at the end of
//   the path is followed by the same rules, so that a link of the caller's own stays and the file
//   it names is written (created when it dangles). No other link is ever followed.
// - The folder must be trusted: it belongs to the caller or to root, and no one else may write in
//   it (its group is the owner's own group of one, or it is sticky, as /tmp: others may add
//   names there but never replace the caller's). Else nothing is written.
// - A write creates a temporary file in the folder (O_CREAT|O_EXCL|O_NOFOLLOW, a hidden name with
//   nine digits), writes and flushes it, and renames it over the target within the folder's
//   handle (renameat): one step, and a failure at any point leaves the earlier file whole and no
//   temporary behind. An existing target keeps its mode, and its owner where the caller may give
//   it; one that is not a regular file, or that is read-only (no owner write bit, or the caller
//   may not write it), is refused.
// - Every failure throws EInOutError: what() "Cannot write the file "PATH": CAUSE", Cause() the
//   cause alone in the user's words (it names the folder and its owner for a refusal).
// - The calls that write go through the Sys seam (Sys.h), so that tests can fail each step.
#pragma once

#include "FileHandle.h"

#include <string>
#include <sys/stat.h>

class TTrustedFolder {
public:
    // The folder that holds the file Path (a link at its end followed, see above), checked;
    // Name receives the file's name in it. Throws EInOutError when the folder cannot be reached
    // or is not trusted.
    static TTrustedFolder OfFile(const std::string& Path, std::string& Name);
    // The folder Path itself, checked as OfFile checks.
    static TTrustedFolder Open(const std::string& Path);
    // The folder Name (one plain name) in this one, opened through its handle (never through a
    // link) and checked as OfFile checks; made first (mode 0700) when Make and it is missing.
    TTrustedFolder SubFolder(const std::string& Name, bool Make) const;

    TTrustedFolder(TTrustedFolder&&) noexcept = default;
    TTrustedFolder& operator=(TTrustedFolder&&) noexcept = default;

    // Throws EInOutError, as a write would, when the file Name (one plain name) could not be
    // written now: the caller may not create files in the folder, or an existing Name is refused.
    // Writes nothing.
    void CheckWritable(const std::string& Name) const;
    // Replaces (or creates) the file Name with Content in one step, as the policies say.
    void WriteFile(const std::string& Name, const std::string& Content) const;

    // The folder's path as it was reached, for messages.
    const std::string& Path() const noexcept { return FPath; }
    // An O_PATH handle of the folder, for the caller's own *at calls.
    const TFileHandle& Handle() const noexcept { return FHandle; }

private:
    TTrustedFolder(TFileHandle Handle, std::string Path) : FHandle(std::move(Handle)), FPath(std::move(Path)) {}

    TFileHandle FHandle;
    std::string FPath;
};

// Why a folder whose status is St, reached as Path, may not hold a file the caller writes (by the
// policies above): "the folder /x belongs to alice, ..."; empty when it may.
std::string WhyFolderIsNotTrusted(const std::string& Path, const struct stat& St);

// Replaces (or creates) the file Path with Content in one step: TTrustedFolder::OfFile, then
// WriteFile.
void WriteFileAtomically(const std::string& Path, const std::string& Content);
