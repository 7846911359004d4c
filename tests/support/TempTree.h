// A small real tree in a fresh temporary folder, removed at the end of the test.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class TTempTree {
public:
    TTempTree();
    ~TTempTree();
    TTempTree(const TTempTree&) = delete;
    TTempTree& operator=(const TTempTree&) = delete;

    // The root folder, without a trailing "/".
    const std::string& Root() const noexcept { return FRoot; }
    // Root() + "/" + Relative.
    std::string Path(const std::string& Relative) const;

    // Creates a file (and its missing folders) with the given content; returns its full path.
    std::string File(const std::string& Relative, const std::string& Content = "x");
    // Creates a file whose last-write time is Seconds since the epoch.
    std::string FileAt(const std::string& Relative, std::time_t Seconds, const std::string& Content = "x");
    std::string Dir(const std::string& Relative);
    std::string Link(const std::string& Relative, const std::string& Target);
    void MakeReadOnly(const std::string& Relative);

    bool Exists(const std::string& Relative) const;  // without following a final link
    // Every entry below the root (files, links, folders), relative and sorted.
    std::vector<std::string> List() const;

private:
    std::string FRoot;
};

// Builds Depth nested folders called Name below the folder Top, through handles (so the chain may
// be deeper than any path the system accepts), with an empty file FileName in the deepest folder
// and, when FileEvery > 0, in every FileEvery-th folder on the way. False when a step fails.
bool MakeFolderChain(const std::string& Top, const char* Name, int Depth, const char* FileName, int FileEvery = 0);

// The names in Dir that do not start with "." in the order the file system lists them.
std::vector<std::string> ListingOrder(const std::string& Dir);

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& Path);
void WriteWholeFile(const std::string& Path, const std::string& Content);
