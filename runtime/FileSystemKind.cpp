#include "FileSystemKind.h"

#include <cstdio>
#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

struct TPseudoType {
    unsigned long Magic;
    const char* Name;
};

// Kernel file systems whose entries are views of the kernel's state rather than stored files.
// Magic numbers as the kernel's linux/magic.h gives them; some are spelt out where older headers
// lack them.
const TPseudoType PseudoTypes[] = {
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {PSTOREFS_MAGIC, "pstore"},
    {BPF_FS_MAGIC, "bpf"},
    {0x62656570UL, "configfs"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {SELINUX_MAGIC, "selinuxfs"},
    {SMACK_MAGIC, "smackfs"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
    {0x65735543UL, "fusectl"},
    {NSFS_MAGIC, "nsfs"},
};

// devtmpfs reports the magic number of tmpfs, an ordinary file system: the mount table tells them
// apart, by the device number of the mount, so that a folder's name plays no part.
bool IsDevtmpfs(dev_t Device) {
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) return false;
    bool found = false;
    char line[4096];
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned major = 0, minor = 0;
        if (std::sscanf(line, "%*u %*u %u:%u", &major, &minor) != 2) continue;
        if (makedev(major, minor) != Device) continue;
        const char* fields = std::strstr(line, " - ");
        found = fields && std::strncmp(fields + 3, "devtmpfs ", 9) == 0;
    }
    std::fclose(table);
    return found;
}

}  // namespace

std::string PseudoFileSystemName(const std::string& Path) {
    struct statfs fs;
    if (Path.empty() || statfs(Path.c_str(), &fs) != 0) return "";
    for (const TPseudoType& type : PseudoTypes)
        if (static_cast<unsigned long>(fs.f_type) == type.Magic) return type.Name;
    struct stat st;
    if (static_cast<unsigned long>(fs.f_type) == TMPFS_MAGIC && stat(Path.c_str(), &st) == 0 && IsDevtmpfs(st.st_dev))
        return "devtmpfs";
    return "";
}

bool ListingGivesInodes(const TFileHandle& Dir) {
    struct statfs st;
    if (fstatfs(Dir.Fd(), &st) != 0) return false;
    switch (static_cast<unsigned long>(st.f_type)) {
        case EXT4_SUPER_MAGIC:   // ext2, ext3 and ext4 share it
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:  // a subvolume lists its own root with another number, never a file
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC: return true;
        default: return false;
    }
}
