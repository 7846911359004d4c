// Users and groups by name or number, as the system's account database (passwd, group, NSS) has
// them: what an owner filter names, and the names an owner report shows.
#pragma once

#include <string>
#include <sys/types.h>

// The user that NameOrId names: a user name first, else a decimal number (as chown and find
// read them). False when it is neither a known name nor a number.
bool FindUserId(const std::string& NameOrId, uid_t& Uid);
// The same for a group.
bool FindGroupId(const std::string& NameOrId, gid_t& Gid);
// The user's name, or the number as text when the database has none.
std::string UserName(uid_t Uid);
// The group's name, or the number as text when the database has none.
std::string GroupName(gid_t Gid);
// Why Name names no user (Kind "user") or group ("group"), in the user's words.
std::string OwnerNotFound(const char* Kind, const std::string& Name);
