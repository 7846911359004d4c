#include "FileHandle.h"

#include "Sys.h"

void TFileHandle::Reset() noexcept {
    if (FFd >= 0) Sys().Close(FFd);
    FFd = -1;
}
