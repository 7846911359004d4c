/*
 * Closes an owned descriptor through Sys() and duplicates one to the lowest free number with
 * close-on-exec.
 */
#include "FileHandle.h"

#include "Sys.h"

#include <fcntl.h>

void TFileHandle::Reset() noexcept {
    if (FFd >= 0) Sys().Close(FFd);
    FFd = -1;
}

TFileHandle DuplicateHandle(const TFileHandle& Handle) noexcept {
    return TFileHandle(Handle ? fcntl(Handle.Fd(), F_DUPFD_CLOEXEC, 0) : -1);
}
