// Retention rules over a job's set: keep the newest N of each folder, keep a listed directory
// under a total size, keep a file system's space free. Pure decisions over compact records; the
// run gathers the records and acts on the decisions (RetentionRun.h).
//
// Terms: the set of a folder is the files its masks select there, before any date, age or size
// filter; its candidates are the files that would go without these rules. "Newer" is a later time
// by the age basis; at equal times, the greater name (byte order) in the same folder counts as
// newer, and of two folders the one the walk meets later.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct TSearchRec;

// Which of a file's times its age and its rank go by.
enum class TAgeBasis : uint8_t {
    Mtime,   // last write (the default)
    Atime,   // last access
    Ctime,   // last change of the inode
    Newest,  // the latest of the three
};

// The basis's time of an entry read with its details, in seconds since the epoch.
int64_t BasisTime(const TSearchRec& Rec, TAgeBasis Basis) noexcept;

// "mtime", "atime", "ctime", "newest"; false for any other text (compared in any letter case).
bool ParseAgeBasis(std::string_view Text, TAgeBasis& Basis) noexcept;
const char* AgeBasisName(TAgeBasis Basis) noexcept;

// One file of a folder's set as the newest-N rule ranks it.
struct TNamedTime {
    int64_t Time = 0;
    std::string_view Name;
};

// True when A counts as newer than B: a later time, or at the same time the greater name.
inline bool NewerThan(const TNamedTime& A, const TNamedTime& B) noexcept {
    return A.Time != B.Time ? A.Time > B.Time : A.Name > B.Name;
}

// The indices of the Keep newest files of a folder's set (all of them when there are fewer), in
// no particular order. Costs one partial sort of the indices.
std::vector<size_t> NewestIndices(std::span<const TNamedTime> Files, size_t Keep);

// One file of a listed directory's set as the totals rules see it: 32 bytes, so that a set of a
// million files costs 32 MB. The device is the listed directory's (the walk never leaves it).
class TSetFile {
public:
    static constexpr int64_t MaxBlocks = (int64_t(1) << 40) - 1;  // 512 TiB of disk usage
    static constexpr uint32_t MaxLinks = 255;                      // link counts saturate here
    // Whether a time is kept exactly (about 17,000 years either side of 1970).
    static constexpr int64_t MinTime = -(int64_t(1) << 39);
    static constexpr int64_t MaxTime = (int64_t(1) << 39) - 1;
    static constexpr bool TimeFits(int64_t Time) noexcept { return Time >= MinTime && Time <= MaxTime; }
    // The time a record keeps of Time: Time itself, or the nearest end of that range, so that a
    // file dated beyond it still ranks as newer (or older) than every file within it.
    static constexpr int64_t KeptTime(int64_t Time) noexcept { return std::clamp(Time, MinTime, MaxTime); }

    TSetFile() = default;
    // Time: by the age basis (kept as KeptTime); Blocks: 512-byte blocks allocated; Links: the inode's link count;
    // Order: the rank among files of the same time (greater is newer).
    TSetFile(uint64_t Inode, int64_t Size, int64_t Time, int64_t Blocks, uint32_t Links, uint32_t Order,
             bool Candidate) noexcept;

    uint64_t Inode() const noexcept { return FInode; }
    int64_t Size() const noexcept { return FSize; }
    // Sign-extends the 40 bits of the time; inline, since the decision's sort asks for it in
    // every comparison.
    int64_t Time() const noexcept { return static_cast<int64_t>(FPacked << 24) >> 24; }
    int64_t Usage() const noexcept { return Blocks() * 512; }  // disk usage in bytes, as du counts it
    uint32_t Links() const noexcept { return static_cast<uint32_t>((FPacked >> 40) & 0xff); }  // saturated at 255
    uint32_t Order() const noexcept { return FOrder; }
    bool Candidate() const noexcept { return (FPacked >> 48) & CandidateBit; }
    bool Goes() const noexcept { return (FPacked >> 48) & GoesBit; }
    bool ReadOnly() const noexcept { return (FPacked >> 48) & ReadOnlyBit; }  // as TSearchRec says
    // The free-space rule passed it over: it would free nothing.
    bool FreesNothing() const noexcept { return (FPacked >> 48) & FreesNothingBit; }
    void SetGoes() noexcept { FPacked |= uint64_t(GoesBit) << 48; }
    void SetReadOnly() noexcept { FPacked |= uint64_t(ReadOnlyBit) << 48; }
    void SetFreesNothing() noexcept { FPacked |= uint64_t(FreesNothingBit) << 48; }
    void SetOrder(uint32_t Order) noexcept { FOrder = Order; }
    void ClearCandidate() noexcept { FPacked &= ~(uint64_t(CandidateBit) << 48); }

private:
    static constexpr uint8_t CandidateBit = 1;
    static constexpr uint8_t GoesBit = 2;
    static constexpr uint8_t ReadOnlyBit = 4;
    static constexpr uint8_t FreesNothingBit = 8;
    int64_t Blocks() const noexcept { return static_cast<int64_t>(FBlocksLow | ((FPacked >> 56) << 32)); }

    uint64_t FInode = 0;
    int64_t FSize = 0;
    // Bits 0-39: the time (two's complement, about 17,000 years either side of 1970); 40-47: the
    // link count; 48-55: the flags; 56-63: bits 32-39 of the blocks.
    uint64_t FPacked = 0;
    uint32_t FBlocksLow = 0;
    uint32_t FOrder = 0;
};
static_assert(sizeof(TSetFile) == 32, "a file of the set costs 32 bytes");

// True when A counts as newer than B (see the terms above).
inline bool NewerThan(const TSetFile& A, const TSetFile& B) noexcept {
    return A.Time() != B.Time() ? A.Time() > B.Time() : A.Order() > B.Order();
}

// The totals rules of one listed directory.
struct TTotalsRules {
    int64_t MaxTotal = -1;   // bytes the set may hold; -1 off
    int64_t Shortfall = 0;   // bytes the candidates must free; 0 when there is enough space
    bool MinFree = false;    // the free-space rule is in use (even when nothing is short)
    bool ReadOnlyStays = false;  // the run refuses a read-only file: it frees nothing
};

// Marks the candidates that go (SetGoes): by MaxTotal, each whose set files at least as new as it
// (itself included, each inode once) add up to more than MaxTotal; by the shortfall, the oldest
// candidates that free space until what they free covers it (an inode frees its usage once its
// last link in the set goes; one with links outside the set, or read-only where the run refuses
// it, frees nothing and is not sent for the shortfall: FreesNothing). A candidate goes when either sends
// it; with neither rule in use none goes. All links of one inode share one decision: one that is
// no candidate (the newest-N rule keeps it) keeps them all. Sorts Files
// newest first and returns the bytes that the files that go free.
int64_t DecideTotals(std::vector<TSetFile>& Files, const TTotalsRules& Rules);
