// Whole-file reading.
#include "TextFile.h"

#include "Exceptions.h"
#include "FileHandle.h"
#include "Sys.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowReadError(const std::string& Path, const std::string& Cause) {
    throw EInOutError("Cannot read the file \"" + Path + "\": " + Cause, Cause);
}

std::string ErrorText(int Error) { return std::strerror(Error); }

// A NUL byte would cut the name short and make it name another file.
constexpr const char* NulInName = "the name holds a NUL character";
bool HasNul(const std::string& Path) { return Path.find('\0') != std::string::npos; }

// A Limit that is a whole number of MiB is shown in MiB, so 1048576 gives "1 MiB". Any other Limit
// is shown in bytes, so 1000000 gives "1000000 bytes".
std::string LargerThan(size_t Limit) {
    return "it is larger than " +
           (Limit % (size_t(1) << 20) == 0 ? std::to_string(Limit >> 20) + " MiB" : std::to_string(Limit) + " bytes");
}

}  // namespace

std::string ReadFileBytes(const std::string& Path, size_t Limit) {
    if (HasNul(Path)) ThrowReadError(Path, NulInName);
    // O_NONBLOCK so that opening a FIFO cannot hang; only a regular file is read.
    const int fd = Sys().OpenAt(AT_FDCWD, Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) ThrowReadError(Path, ErrorText(errno));
    return ReadOpenFileBytes(TFileHandle(fd), Path, Limit);
}

std::string ReadOpenFileBytes(const TFileHandle& File, const std::string& Path, size_t Limit) {
    struct stat st;
    // The checks use the handle with AT_EMPTY_PATH, so they apply to the file actually opened,
    // whatever its name names by then.
    if (Sys().FStatAt(File.Fd(), "", &st, AT_EMPTY_PATH) != 0) ThrowReadError(Path, ErrorText(errno));
    if (S_ISDIR(st.st_mode)) ThrowReadError(Path, "it is a directory");
    if (!S_ISREG(st.st_mode)) ThrowReadError(Path, "it is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > Limit) ThrowReadError(Path, LargerThan(Limit));

    std::string content;
    if (st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        // pread at an explicit offset reads from the file's start, whatever the handle's current
        // offset is.
        const ssize_t n = pread(File.Fd(), buffer, sizeof buffer, at);
        if (n == 0) break;
        if (n < 0) {
            // Because at is unchanged, the retry reads the same offset again.
            if (errno == EINTR) continue;
            ThrowReadError(Path, ErrorText(errno));
        }
        // Written as a subtraction so that size plus n cannot overflow; content never exceeds
        // Limit, so the subtraction cannot underflow. With Limit 10, 8 bytes held and n 3, 3 > 2
        // throws.
        if (static_cast<size_t>(n) > Limit - content.size()) ThrowReadError(Path, LargerThan(Limit));
        content.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return content;
}
