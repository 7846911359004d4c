// Time spans, sizes, counts and percentages as users type them: "30d", "1d 12h", "90min"; "10k",
// "1mi", "2GiB"; "7"; "10%".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reads a time span as systemd.time(7) writes them: one or more numbers, each with its unit
// (us, ms, s, min, h, d, w, M, y and their long names: "sec", "minutes", "hours", "days", ...),
// blanks allowed between and around them ("1d 12h", "1d12h", "1.5h"). A number without a unit is
// refused, never read as seconds. The sum is counted in whole seconds. On failure returns false
// and says why in Error, in the user's words.
bool ParseTimeSpan(std::string_view Text, int64_t& Seconds, std::string& Error);
// The span in the form ParseTimeSpan reads back: "1w 2d 3h 4min 5s", "0s" for none.
std::string FormatTimeSpan(int64_t Seconds);

// Reads a size as fd's --size option does: a whole number followed by its unit, b (bytes), k, m,
// g, t (powers of 1000) or ki, mi, gi, ti (powers of 1024), any letter case, a trailing "b"
// allowed after the other units ("kb", "MiB"). A number without a unit is refused. On failure
// returns false and says why in Error.
bool ParseSize(std::string_view Text, int64_t& Bytes, std::string& Error);
// The size in the form ParseSize reads back, with the largest unit that holds it exactly: "1mi",
// "1500b".
std::string FormatSize(int64_t Bytes);
// Disk space for people, in IEC units with one decimal as df -h and du -h show it: "512 B",
// "3.0 MiB", "1.5 GiB".
std::string FormatDiskSpace(int64_t Bytes);

// Reads a count of files: a whole number from 1 to 999999999, digits only. On failure returns
// false and says why in Error.
bool ParseCount(std::string_view Text, int64_t& Count, std::string& Error);
// Reads a size (as ParseSize) or a percentage from 0% to 100% ("10%", digits and "%"): Percent is
// -1 after a size, Bytes -1 after a percentage. On failure returns false, changes neither, and
// says why in Error.
bool ParseSizeOrPercent(std::string_view Text, int64_t& Bytes, int64_t& Percent, std::string& Error);
