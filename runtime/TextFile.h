// Whole-file reading of bytes (writing: TrustedFolder.h).
#pragma once

#include "FileHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the whole file. Throws EInOutError naming the cause when it cannot be opened or read, or
// when it holds more than Limit bytes (told by its size before anything is read, and checked
// again while reading, for a file that grows or does not tell its size).
std::string ReadFileBytes(const std::string& Path, size_t Limit = SIZE_MAX);
// The same for a file open for reading (Path names it in the errors), from its start.
std::string ReadOpenFileBytes(const TFileHandle& File, const std::string& Path, size_t Limit = SIZE_MAX);
