// A TStrings that writes every line to a stream the moment it is added and keeps none of them.
#pragma once

#include "Strings.h"

#include <cstdio>

class TStreamLines : public TStrings {
public:
    // "NOT DELETED: " lines are counted apart, so that a front end can tell refusals.
    static constexpr const char* RefusedPrefix = "NOT DELETED: ";

    // LineEnd ends each line ('\0' for names that may hold line breaks); FlushEachLine writes each
    // line out at once where the stream's buffering would not (a line end other than '\n').
    explicit TStreamLines(std::FILE* Stream, char LineEnd = '\n', bool FlushEachLine = false) noexcept
        : FStream(Stream), FLineEnd(LineEnd), FFlushEachLine(FlushEachLine) {}
    TStreamLines(const TStreamLines&) = delete;
    TStreamLines& operator=(const TStreamLines&) = delete;

    int Count() const override { return FCount; }
    // The lines are gone once written: reading one back throws std::logic_error.
    std::string Get(int Index) const override;
    // Writes S and a line end; throws EInOutError when the stream refuses.
    int Add(const std::string& S) override;
    // Starts a new count; what was written stays written.
    void Clear() override;
    void Delete(int Index) override;
    // Throws EInOutError when what is still buffered cannot be written.
    void Flush();

    int RefusedCount() const noexcept { return FRefused; }
    // Lines of removed emptied folders (a path ending in "/"), refusals not counted.
    int FolderCount() const noexcept { return FFolders; }
    // The errno of the write that failed (EPIPE: the reader went away), 0 while none has.
    int WriteError() const noexcept { return FWriteError; }

private:
    [[noreturn]] void ThrowWriteError();

    std::FILE* FStream;
    const char FLineEnd;
    const bool FFlushEachLine;
    int FFolders = 0;
    int FCount = 0;
    int FRefused = 0;
    int FWriteError = 0;
};
