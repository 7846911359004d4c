// The retention rules' decisions over compact records: ranks, the cut of a total, free space.
#include "Retention.h"

#include "DirSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> NewestNames(const std::vector<TNamedTime>& Files, size_t Keep) {
    std::vector<std::string> names;
    for (size_t index : NewestIndices(Files, Keep)) names.emplace_back(Files[index].Name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KeepNewest, KeepsTheNewestByTimeThenByTheGreaterName) {
    struct TCase {
        const char* What;
        std::vector<TNamedTime> Files;
        size_t Keep;
        std::vector<std::string> Kept;
    };
    const std::vector<TCase> cases = {
        {"by time", {{30, "a"}, {10, "b"}, {20, "c"}, {40, "d"}}, 2, {"a", "d"}},
        {"ties by the greater name", {{10, "b"}, {10, "a"}, {10, "c"}}, 2, {"b", "c"}},
        {"byte order, not case", {{5, "a"}, {5, "B"}}, 1, {"a"}},
        {"a tie at the cut", {{20, "x"}, {10, "m"}, {10, "n"}, {5, "z"}}, 2, {"n", "x"}},
        {"fewer than kept", {{1, "a"}, {2, "b"}}, 5, {"a", "b"}},
        {"none", {}, 3, {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(NewestNames(c.Files, c.Keep), c.Kept) << c.What;
}

TEST(AgeBasis, EachBasisPicksItsTime) {
    TSearchRec rec;
    rec.UnixTime = 100;
    rec.AccessTime = 300;
    rec.ChangeTime = 200;
    const std::vector<std::pair<const char*, int64_t>> cases = {
        {"mtime", 100}, {"ATIME", 300}, {"ctime", 200}, {"newest", 300}};
    for (const auto& [name, time] : cases) {
        TAgeBasis basis = TAgeBasis::Mtime;
        ASSERT_TRUE(ParseAgeBasis(name, basis)) << name;
        EXPECT_EQ(BasisTime(rec, basis), time) << name;
    }
    TAgeBasis basis = TAgeBasis::Atime;
    for (const char* bad : {"", "mtim", "btime", "newest "}) EXPECT_FALSE(ParseAgeBasis(bad, basis)) << bad;
    EXPECT_EQ(basis, TAgeBasis::Atime) << "a refused text leaves the basis as it was";
    EXPECT_STREQ(AgeBasisName(TAgeBasis::Newest), "newest");
}

TEST(SetFile, KeepsEveryFieldIn32Bytes) {
    const int64_t blocks = (int64_t(1) << 39) + 7;
    TSetFile file(123456789012345ull, int64_t(5) << 40, -86400 * 365, blocks, 300, 4000000000u, true);
    EXPECT_EQ(file.Inode(), 123456789012345ull);
    EXPECT_EQ(file.Size(), int64_t(5) << 40);
    EXPECT_EQ(file.Time(), -86400 * 365);
    EXPECT_EQ(file.Usage(), blocks * 512);
    EXPECT_EQ(file.Links(), 255u) << "the link count saturates";
    EXPECT_EQ(file.Order(), 4000000000u);
    EXPECT_TRUE(file.Candidate());
    EXPECT_FALSE(file.Goes());
    file.SetGoes();
    EXPECT_TRUE(file.Goes());
    EXPECT_TRUE(file.Candidate());
    EXPECT_EQ(TSetFile(1, 0, 4102444800, 0, 1, 0, false).Time(), 4102444800) << "the year 2100";
}

TEST(SetFile, KeepsATimeBeyondItsRangeAtTheNearestEnd) {
    const int64_t farFuture = int64_t(1) << 40;  // about the year 36812
    EXPECT_EQ(TSetFile(1, 0, farFuture, 0, 1, 0, false).Time(), TSetFile::MaxTime);
    EXPECT_EQ(TSetFile(1, 0, INT64_MAX, 0, 1, 0, false).Time(), TSetFile::MaxTime);
    EXPECT_EQ(TSetFile(1, 0, -farFuture, 0, 1, 0, false).Time(), TSetFile::MinTime);
    EXPECT_EQ(TSetFile(1, 0, TSetFile::MaxTime, 0, 1, 0, false).Time(), TSetFile::MaxTime);
    EXPECT_EQ(TSetFile::KeptTime(farFuture), TSetFile::MaxTime);
    EXPECT_EQ(TSetFile::KeptTime(12345), 12345);
}

// A set of files one block (512 bytes) each, newest last in the table; Inode = the table's index
// plus 1 unless given.
struct TFileRow {
    int64_t Time;
    int64_t Blocks = 1;
    bool Candidate = true;
    uint64_t Inode = 0;
    uint32_t Links = 1;
};

std::vector<TSetFile> SetOf(const std::vector<TFileRow>& Rows) {
    std::vector<TSetFile> files;
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TFileRow& row = Rows[i];
        files.emplace_back(row.Inode ? row.Inode : i + 1, row.Blocks * 512, row.Time, row.Blocks, row.Links,
                           static_cast<uint32_t>(i), row.Candidate);
    }
    return files;
}

// The inodes that go, in ascending order.
std::vector<uint64_t> Going(std::vector<TSetFile> Files, const TTotalsRules& Rules, int64_t* Freed = nullptr) {
    const int64_t freed = DecideTotals(Files, Rules);
    if (Freed) *Freed = freed;
    std::vector<uint64_t> inodes;
    for (const TSetFile& file : Files)
        if (file.Goes()) inodes.push_back(file.Inode());
    std::sort(inodes.begin(), inodes.end());
    return inodes;
}

TEST(MaxTotal, CutsAtTheBoundAndOneByteEitherSide) {
    // Four files: 1, 2, 3 and 4 blocks, the largest the newest; all of them hold 10 blocks.
    const auto set = SetOf({{10, 1}, {20, 2}, {30, 3}, {40, 4}});
    struct TCase {
        int64_t Bound;
        std::vector<uint64_t> Going;
    };
    const std::vector<TCase> cases = {
        {10 * 512, {}},          // exactly the total: nothing goes
        {10 * 512 + 1, {}},
        {10 * 512 - 1, {1}},     // one byte short: the oldest goes
        {9 * 512, {1}},          // the three newest hold exactly 9 blocks
        {9 * 512 - 1, {1, 2}},
        {4 * 512, {1, 2, 3}},
        {4 * 512 - 1, {1, 2, 3, 4}},
        {0, {1, 2, 3, 4}},
    };
    for (const TCase& c : cases) EXPECT_EQ(Going(set, {c.Bound, 0, false}), c.Going) << "bound " << c.Bound;
}

TEST(MaxTotal, CountsTheSetButSendsOnlyCandidates) {
    // The newest file is not a candidate (kept by a filter or protected): it still fills the total.
    const auto set = SetOf({{10}, {20}, {30, 1, false}});
    EXPECT_EQ(Going(set, {512, 0, false}), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(Going(set, {0, 0, false}), (std::vector<uint64_t>{1, 2}));
}

TEST(MaxTotal, CountsHardLinksOnce) {
    // Inode 7 has two links in the set, both of 4 blocks: counted once, 4 + 1 + 1 = 6 blocks.
    const auto set = SetOf({{10}, {20}, {30, 4, true, 7, 2}, {30, 4, true, 7, 2}});
    EXPECT_EQ(Going(set, {6 * 512, 0, false}), (std::vector<uint64_t>{}));
    EXPECT_EQ(Going(set, {6 * 512 - 1, 0, false}), (std::vector<uint64_t>{1}));
    // Both links share a decision: over the bound, both go.
    EXPECT_EQ(Going(set, {4 * 512 - 1, 0, false}), (std::vector<uint64_t>{1, 2, 7, 7}));
}

TEST(MaxTotal, EqualTimesGoByOrder) {
    // Same time: the greater order is the newer one, so the lower order goes first.
    const auto set = SetOf({{10}, {10}, {10}});
    EXPECT_EQ(Going(set, {2 * 512, 0, false}), (std::vector<uint64_t>{1}));
}

TEST(MinFree, TheOldestCandidatesThatCoverTheShortfallGo) {
    const auto set = SetOf({{10, 2}, {20, 2}, {30, 2}, {40, 2}, {5, 8, false}});
    struct TCase {
        int64_t Shortfall;
        std::vector<uint64_t> Going;
        int64_t Freed;
    };
    const std::vector<TCase> cases = {
        {0, {}, 0},                     // enough space
        {1, {1}, 1024},
        {1024, {1}, 1024},              // exactly one file's usage
        {1025, {1, 2}, 2048},
        {4 * 1024, {1, 2, 3, 4}, 4096},
        {100000, {1, 2, 3, 4}, 4096},   // never a file that is not a candidate
    };
    for (const TCase& c : cases) {
        int64_t freed = -1;
        EXPECT_EQ(Going(set, {-1, c.Shortfall, true}, &freed), c.Going) << "shortfall " << c.Shortfall;
        EXPECT_EQ(freed, c.Freed) << "shortfall " << c.Shortfall;
    }
}

TEST(MinFree, ALinkWithOtherLinksFreesNothing) {
    // Inode 9: one link in the set of the two it has, so deleting it frees nothing and the next
    // oldest goes in its place. Inode 8: both of its links in the set free its usage once.
    // Inode 9 is not sent for the shortfall: deleting it would free nothing.
    const auto outside = SetOf({{10, 4, true, 9, 2}, {20, 2}, {30, 2}});
    int64_t freed = 0;
    EXPECT_EQ(Going(outside, {-1, 1024, true}, &freed), (std::vector<uint64_t>{2}));
    EXPECT_EQ(freed, 1024);
    const auto inside = SetOf({{10, 4, true, 8, 2}, {10, 4, true, 8, 2}, {30, 2}});
    EXPECT_EQ(Going(inside, {-1, 2048, true}, &freed), (std::vector<uint64_t>{8, 8}));
    EXPECT_EQ(freed, 2048);
}

TEST(MinFree, WhatTheMaxTotalFreesCountsTowardsTheShortfall) {
    const auto set = SetOf({{10, 2}, {20, 2}, {30, 2}, {40, 2}});
    // The bound sends the oldest (1024 bytes); a shortfall of 1500 then needs one more.
    EXPECT_EQ(Going(set, {3 * 1024, 1500, true}), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(Going(set, {3 * 1024, 1024, true}), (std::vector<uint64_t>{1}));
    EXPECT_EQ(Going(set, {-1, 0, false}), (std::vector<uint64_t>{})) << "no rule sends nothing";
}


TEST(Totals, AFileOneLinkOfWhichIsKeptIsKeptUnderEveryName) {
    // Inode 7 is the newest of one folder (no candidate there) and an old candidate in another.
    const auto set = SetOf({{10, 1, true, 7, 2}, {20}, {30, 1, false, 7, 2}, {40}});
    EXPECT_EQ(Going(set, {0, 0, false}), (std::vector<uint64_t>{2, 4})) << "--max-total";
    EXPECT_EQ(Going(set, {-1, 100000, true}), (std::vector<uint64_t>{2, 4})) << "--min-free";
}


TEST(MinFree, AReadOnlyFileTheRunRefusesFreesNothing) {
    const auto set = SetOf({{10, 2}, {20, 2}, {30, 2}});
    std::vector<TSetFile> files = set;
    files[0].SetReadOnly();
    int64_t freed = 0;
    EXPECT_EQ(Going(files, {-1, 1024, true, true}, &freed), (std::vector<uint64_t>{2})) << "refused: passed over";
    EXPECT_EQ(freed, 1024);
    EXPECT_EQ(Going(files, {-1, 1024, true, false}, &freed), (std::vector<uint64_t>{1})) << "deleted with --force";
    const auto empty = SetOf({{10, 0}, {20, 2}});
    EXPECT_EQ(Going(empty, {-1, 1024, true}), (std::vector<uint64_t>{1, 2})) << "an empty file goes in its turn";
}

}  // namespace
