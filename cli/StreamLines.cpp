#include "StreamLines.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

std::string TStreamLines::Get(int) const { throw std::logic_error("the lines have been written out"); }

int TStreamLines::Add(const std::string& S) {
    // Counted before writing: the file the line reports has already been handled.
    if (S.compare(0, std::strlen(RefusedPrefix), RefusedPrefix) == 0) ++FRefused;
    else if (!S.empty() && S.back() == '/') ++FFolders;
    const int index = FCount++;
    if (std::fwrite(S.data(), 1, S.size(), FStream) != S.size() || std::fputc(FLineEnd, FStream) == EOF)
        ThrowWriteError();
    if (FFlushEachLine && std::fflush(FStream) != 0) ThrowWriteError();
    return index;
}

void TStreamLines::Clear() {
    FCount = 0;
    FRefused = 0;
    FFolders = 0;
}

void TStreamLines::Delete(int) { throw std::logic_error("the lines have been written out"); }

void TStreamLines::ThrowWriteError() {
    FWriteError = errno;
    throw EInOutError(std::string("cannot write the output: ") + std::strerror(FWriteError));
}

void TStreamLines::Flush() {
    if (std::fflush(FStream) != 0 || std::ferror(FStream)) ThrowWriteError();
}
