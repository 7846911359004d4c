#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

TTempTree::TTempTree() {
    std::string pattern = (fs::temp_directory_path() / "purgell-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern;
}

// Removed with coreutils (after giving back permissions), which copes with trees deeper than
// any path the system accepts.
TTempTree::~TTempTree() {
    const std::string quoted = "'" + FRoot + "'";
    const std::string command = "chmod -R u+rwx " + quoted + " 2>/dev/null; rm -rf " + quoted;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", FRoot.c_str());
}

std::string TTempTree::Path(const std::string& Relative) const { return FRoot + "/" + Relative; }

std::string TTempTree::File(const std::string& Relative, const std::string& Content) {
    const std::string full = Path(Relative);
    fs::create_directories(fs::path(full).parent_path());
    WriteWholeFile(full, Content);
    return full;
}

std::string TTempTree::FileAt(const std::string& Relative, std::time_t Seconds, const std::string& Content) {
    const std::string full = File(Relative, Content);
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
    fs::create_symlink(Target, full);
    return full;
}

void TTempTree::MakeReadOnly(const std::string& Relative) { chmod(Path(Relative).c_str(), 0444); }

bool TTempTree::Exists(const std::string& Relative) const {
    struct stat st;
    return lstat(Path(Relative).c_str(), &st) == 0;
}

std::vector<std::string> TTempTree::List() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FRoot, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        out.push_back(fs::relative(it->path(), FRoot).string());
    std::sort(out.begin(), out.end());
    return out;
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
    if (!out) throw std::runtime_error("cannot write " + Path);
}
