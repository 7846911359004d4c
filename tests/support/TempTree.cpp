/*
 * Builds throwaway file trees for tests. The constructor makes a unique folder under the system
 * temporary folder. Helpers then create files, folders, links and file times inside it by relative
 * path, and each creating helper returns the full path it made. The destructor removes the whole
 * tree through directory handles, so read-only files, closed-off folders and chains too deep for a
 * path all go. Free helpers read and write whole files, build deep folder chains through handles,
 * and list a folder in the file system's own order.
 */
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

TTempTree::TTempTree() {
    std::string pattern = (fs::temp_directory_path() / "purgell-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place and creates the folder with mode 0700. So
    // pattern.data() must be writable storage, and afterwards pattern holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
}

namespace {

// Removes everything below an open directory without building paths, so that trees deeper than
// any path the system accepts go too. Goes down one folder at a time and comes back through "..";
// only two handles are open at any moment.
void RemoveContents(int rootFd) {
    // Each folder is pushed when entered. After it is emptied, the walk climbs through ".." and
    // removes it by this name.
    std::vector<std::string> names;  // the folders entered below the root
    // The walk works on a copy, so closing fd while it goes down never closes the caller's rootFd.
    int fd = dup(rootFd);
    while (fd >= 0) {
        std::string subdir;
        // fdopendir owns the handle it is given, so it gets its own dup. closedir then leaves fd
        // open for the *at calls below.
        if (DIR* dir = fdopendir(dup(fd))) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                struct stat st;
                // With AT_SYMLINK_NOFOLLOW, a link to a folder counts as a non-folder and is
                // unlinked itself, so the walk never follows it out of the tree.
                if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    // Only the first subfolder is kept. Any others are found on a later pass,
                    // because each pass rereads the folder after coming back up.
                    if (subdir.empty()) subdir = name;
                } else {
                    unlinkat(fd, name.c_str(), 0);
                }
            }
            closedir(dir);
        }
        if (!subdir.empty()) {
            // Gives the folder read, write and search bits first, so a folder a test closed off
            // can still be entered and emptied.
            fchmodat(fd, subdir.c_str(), 0755, 0);
            const int child = openat(fd, subdir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child >= 0) {
                close(fd);
                fd = child;
                names.push_back(subdir);
                continue;
            }
            unlinkat(fd, subdir.c_str(), AT_REMOVEDIR);  // cannot enter: at least try
        }
        // No subfolder and an empty stack means fd is the root's copy and nothing is left to
        // visit.
        if (names.empty()) break;
        // Example: root/a/b is found empty. The walk opens a through "..", removes "b" and pops
        // it, and the next pass rereads a.
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = parent;
        if (fd >= 0) unlinkat(fd, names.back().c_str(), AT_REMOVEDIR);
        names.pop_back();
    }
    if (fd >= 0) close(fd);
}

}  // namespace

TTempTree::~TTempTree() {
    // Restores the root's permissions first, in case a test made it read-only, so that it can be
    // opened and emptied.
    chmod(FRoot.c_str(), 0755);
    const int fd = open(FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        RemoveContents(fd);
        close(fd);
    }
    // Only reports the failure: a destructor that throws while the stack unwinds would end the
    // test program.
    if (rmdir(FRoot.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", FRoot.c_str());
}

std::string TTempTree::Path(const std::string& Relative) const { return FRoot + "/" + Relative; }

std::string TTempTree::File(const std::string& Relative, const std::string& Content) {
    const std::string full = Path(Relative);
    // For a top-level Relative the parent is the root itself, which already exists, so nothing is
    // created.
    fs::create_directories(fs::path(full).parent_path());
    WriteWholeFile(full, Content);
    return full;
}

std::string TTempTree::FileAt(const std::string& Relative, std::time_t Seconds, const std::string& Content) {
    const std::string full = File(Relative, Content);
    // Both access and modification time become Seconds; otherwise the write just done by File
    // would leave the current time.
    struct utimbuf times{Seconds, Seconds};
    if (utime(full.c_str(), &times) != 0) throw std::runtime_error("utime failed");
    return full;
}

std::string TTempTree::Dir(const std::string& Relative) {
    const std::string full = Path(Relative);
    fs::create_directories(full);
    return full;
}

std::string TTempTree::Link(const std::string& Relative, const std::string& Target) {
    const std::string full = Path(Relative);
    fs::create_directories(fs::path(full).parent_path());
    // The target is stored as given and never checked, so a relative Target is read from the
    // link's own folder and may dangle.
    fs::create_symlink(Target, full);
    return full;
}

void TTempTree::MakeReadOnly(const std::string& Relative) { chmod(Path(Relative).c_str(), 0444); }

bool TTempTree::Exists(const std::string& Relative) const {
    struct stat st;
    // lstat rather than stat, so a dangling link still counts as existing.
    return lstat(Path(Relative).c_str(), &st) == 0;
}

std::vector<std::string> TTempTree::List() const {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads keep an unreadable entry from throwing.
    for (auto it = fs::recursive_directory_iterator(FRoot, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        out.push_back(it->path().lexically_relative(FRoot).string());  // a link is named, not resolved
    // Sorting makes two listings of the same tree compare equal whatever order the file system
    // returns.
    std::sort(out.begin(), out.end());
    return out;
}

bool MakeFolderChain(const std::string& Top, const char* Name, int Depth, const char* FileName, int FileEvery) {
    auto makeFile = [FileName](int Fd) { close(openat(Fd, FileName, O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); };
    int fd = open(Top.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    // Each step creates Name inside the current handle and then swaps to a handle on the new
    // folder, so no full path is ever built. Depth 0 or less never enters the loop and returns
    // false.
    for (int i = 0; fd >= 0 && i < Depth; ++i) {
        // An existing Name makes mkdirat fail, so the chain must start in a folder that does not
        // already hold Name.
        if (mkdirat(fd, Name, 0755) != 0) break;
        // The file goes into the folder fd holds at step i, before the new folder is entered. With
        // FileEvery 1, that includes Top itself at i = 0.
        if (FileEvery > 0 && i % FileEvery == FileEvery - 1) makeFile(fd);
        const int next = openat(fd, Name, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        close(fd);
        fd = next;
        if (i == Depth - 1 && fd >= 0) {
            makeFile(fd);
            close(fd);
            return true;
        }
    }
    if (fd >= 0) close(fd);
    return false;
}

std::string ReadWholeFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& Path, const std::string& Content) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Content;
    // The stream is checked after the write, so a file that could not be opened or filled throws
    // with its path.
    if (!out) throw std::runtime_error("cannot write " + Path);
}

std::vector<std::string> ListingOrder(const std::string& Dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(Dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}
