// SHA-256 (FIPS 180-4) of bytes, for naming a job file's text in a plan by its hash.
#pragma once

#include <string>
#include <string_view>

// The digest of Bytes as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view Bytes);
