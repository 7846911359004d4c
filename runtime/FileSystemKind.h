// What kind of file system a folder lies on, for a front end that must not offer a kernel's
// pseudo file system (proc, sysfs and the like) as a folder of files to delete.
#pragma once

#include <string>

// The name of the kernel pseudo file system that Path lies on ("proc", "sysfs", "devtmpfs",
// "cgroup2", ...), known by the file system's type, never by the path's name; empty for an
// ordinary file system and when Path cannot be examined. Links are followed.
std::string PseudoFileSystemName(const std::string& Path);
