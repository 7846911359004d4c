// Whole-file reading and writing of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the whole file. Throws EInOutError naming the cause when it cannot be opened or read, or
// when it holds more than Limit bytes (told by its size before anything is read, and checked
// again while reading, for a file that grows or does not tell its size).
std::string ReadFileBytes(const std::string& Path, size_t Limit = SIZE_MAX);

// Replaces (or creates) Path with Content in one step: a temporary file in the same folder is
// written, flushed and renamed over the target, keeping an existing target's mode. Throws
// EInOutError when any step fails; the earlier file is then left whole. An existing target that
// the user may not write is refused.
void WriteFileAtomically(const std::string& Path, const std::string& Content);
