// What kind of file system a folder lies on, for a front end that must not offer a kernel's
// pseudo file system (proc, sysfs and the like) as a folder of files to delete, and for a run
// that would know a file by the inode its folder's listing gives.
#pragma once

#include "FileHandle.h"

#include <string>

// The name of the kernel pseudo file system that Path lies on ("proc", "sysfs", "devtmpfs",
// "cgroup2", ...), known by the file system's type, never by the path's name; empty for an
// ordinary file system and when Path cannot be examined. Links are followed.
std::string PseudoFileSystemName(const std::string& Path);

// True when Dir lies on a file system known to list each file with the inode a stat of it gives
// (ext2/3/4, XFS, Btrfs, tmpfs, F2FS); false for any other (overlay, FUSE and network file systems
// may list other numbers) and when the system cannot tell.
bool ListingGivesInodes(const TFileHandle& Dir);
