// Resolving a path component by component through handles, so that no step can be redirected
// between a check and its use, and refusing a step that would let another user choose where the
// path leads (the rule of systemd's chase() with CHASE_SAFE).
//
// Policies:
// - Each component is opened relative to the handle of the one before with O_PATH | O_NOFOLLOW;
//   a link is read (readlinkat) and its text resolved in its place, at most 40 links per path;
//   "." stays, ".." opens the parent through the handle.
// - A step is unsafe when it leaves a component owned by an unprivileged user other than the one
//   running (whose own components are the runner's own choice) for a link or folder owned by
//   someone else; a link is a step from the link to where its text starts: "/" for an absolute
//   one, the folder that holds it for a relative one. A step out of a component of root's is
//   always safe.
// - A relative path starts at the working folder, an absolute one at "/".
#pragma once

#include "FileHandle.h"

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// A step refused by the rule above: the component it started from, where it led, their owners.
struct TUnsafeStep {
    std::string From;
    uid_t FromOwner = 0;
    std::string To;
    uid_t ToOwner = 0;
};

struct TChaseResult {
    TFileHandle Handle;  // O_PATH handle of what the path names; closed when it was not resolved
    TFileHandle Parent;  // O_PATH handle of the folder that holds it ("/" holds itself)
    int Error = 0;       // errno when not resolved; ENOLINK for an unsafe step
    TUnsafeStep Unsafe;  // the refused step when Error is ENOLINK
};

// Resolves Path (any kind of entry at its end) by the rules above.
TChaseResult ChasePath(const std::string& Path);

// The folder that holds the entry Path names, for a caller that creates or replaces that entry.
struct TChasedEntry {
    TFileHandle Folder;      // O_PATH handle of the folder; closed when it was not reached
    std::string FolderPath;  // its path as the chase reached it, for messages
    std::string Name;        // the entry's name in Folder: one component, never "." or ".."
    bool Exists = false;     // the entry is there (it is not a link: a link at the end is followed)
    int Error = 0;           // errno when not reached; ENOLINK for an unsafe step, EISDIR when Path names a folder
    TUnsafeStep Unsafe;      // the refused step when Error is ENOLINK
};

// Resolves Path by the rules above up to its last component, which may be missing; a link there
// is followed by the same rules, so that what it names is the entry (created when it dangles).
TChasedEntry ChaseEntry(const std::string& Path);

// A user's name for messages: "root", the account's name, or "user 1234" when it has none.
std::string OwnerName(uid_t Uid);

// The refused step in the user's words: "... belongs to alice and leads to /srv/secret, which
// belongs to root: alice could choose where it leads".
std::string UnsafeStepText(const TUnsafeStep& Step);

// Opens a listed directory for reading through ChasePath. On failure the handle is closed and
// errno tells why (ENOLINK for an unsafe step, which Refusal then describes).
TFileHandle OpenDirectoryChased(const std::string& Path, std::string& Refusal);

// Why the user Uid should not act on the file or folder Path: it belongs to another user or may be
// written by its group or by others, or a folder above it belongs to a user other than Uid and root
// or may be written by its group or by others (a folder anyone may write to with the sticky bit,
// such as /tmp, is allowed: no one else may replace Uid's file there), or its path has an unsafe
// step; as cron, sudo and sshd's StrictModes refuse their files. Empty when none of these holds,
// and when the file cannot be reached (its reader then says why).
std::string WhyUserMayNotTrust(const std::string& Path, uid_t Uid);
// The same for what ChasePath reached, so that the caller goes on to use the handle it checked.
std::string WhyUserMayNotTrust(TChaseResult& Chased, uid_t Uid);
// The check for root (Uid 0): why an administrator should not act on the file Path.
std::string WhyRootMayNotTrust(const std::string& Path);
// The rule above for one entry found in a folder already trusted (What names it in the reason):
// Uid's own, and not writable by its group or by others; empty when it is.
std::string WhyUserMayNotTrustEntry(const std::string& What, const struct stat& St, uid_t Uid);
