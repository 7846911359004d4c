/*
 * Converts between user or group names and numeric ids through the reentrant passwd and group
 * lookups. LookUp holds the shared loop that grows the buffer and retries. The Find functions try
 * the text as a name first and fall back to a decimal id through ReadId. The Name functions start
 * from the number as text and replace it only when the database has an entry.
 */
#include "Owners.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// A decimal number that fits an id; no sign, no blanks.
template <class TId>
bool ReadId(const std::string& Text, TId& Id) {
    // At most 10 digits keeps the value far below the range of unsigned long long, so stoull
    // cannot throw here.
    if (Text.empty() || Text.size() > 10 || Text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long value = std::stoull(Text);
    // For a 32-bit id, static_cast<TId>(-1) is 4294967295, so the largest id accepted is
    // 4294967294.
    if (value > static_cast<TId>(-1) - 1) return false;  // -1 is no id: chown's "unchanged"
    Id = static_cast<TId>(value);
    return true;
}

size_t BufferSize(int Name) {
    const long size = sysconf(Name);
    // sysconf gives -1 when it has no suggestion, so 16384 is used instead.
    return size > 0 ? static_cast<size_t>(size) : 16384;
}

// Calls Lookup(entry, buffer, size, &result) with a buffer that grows while the entry does not
// fit, and hands the entry found to Use while its buffer lives. False when there is none.
template <class TEntry, class TLookup, class TUse>
bool LookUp(int SizeName, TLookup Lookup, TUse Use) {
    std::vector<char> buffer(BufferSize(SizeName));
    for (;;) {
        TEntry entry;
        TEntry* found = nullptr;
        const int error = Lookup(&entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles only while it is under 2^24 bytes; from 16384 that takes 10
        // doublings. An ERANGE at the cap falls through to false.
        if (error == ERANGE && buffer.size() < (size_t(1) << 24)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A return of 0 with found null means the database has no such entry.
        if (error != 0 || found == nullptr) return false;
        Use(entry);
        return true;
    }
}

}  // namespace

bool FindUserId(const std::string& NameOrId, uid_t& Uid) {
    if (NameOrId.empty()) return false;
    const auto byName = [&](passwd* E, char* B, size_t S, passwd** R) { return getpwnam_r(NameOrId.c_str(), E, B, S, R); };
    // Text that is all digits but also names an account resolves to that account, not to the
    // number.
    if (LookUp<passwd>(_SC_GETPW_R_SIZE_MAX, byName, [&](const passwd& E) { Uid = E.pw_uid; })) return true;
    return ReadId(NameOrId, Uid);
}

bool FindGroupId(const std::string& NameOrId, gid_t& Gid) {
    if (NameOrId.empty()) return false;
    const auto byName = [&](group* E, char* B, size_t S, group** R) { return getgrnam_r(NameOrId.c_str(), E, B, S, R); };
    if (LookUp<group>(_SC_GETGR_R_SIZE_MAX, byName, [&](const group& E) { Gid = E.gr_gid; })) return true;
    return ReadId(NameOrId, Gid);
}

std::string UserName(uid_t Uid) {
    // This is kept as the result when the lookup finds nothing or fails.
    std::string name = std::to_string(Uid);
    LookUp<passwd>(_SC_GETPW_R_SIZE_MAX, [&](passwd* E, char* B, size_t S, passwd** R) { return getpwuid_r(Uid, E, B, S, R); },
                   [&](const passwd& E) { name = E.pw_name; });
    return name;
}

std::string GroupName(gid_t Gid) {
    std::string name = std::to_string(Gid);
    LookUp<group>(_SC_GETGR_R_SIZE_MAX, [&](group* E, char* B, size_t S, group** R) { return getgrgid_r(Gid, E, B, S, R); },
                  [&](const group& E) { name = E.gr_name; });
    return name;
}

std::string OwnerNotFound(const char* Kind, const std::string& Name) {
    return std::string("no ") + Kind + " is named '" + Name + "', and it is not a " + Kind + " number";
}
