// The several-mask listing holds to its budget: everything it keeps is charged, so that a tree of
// many folders cannot make it grow past what it says.
#include "Listing.h"
#include "RunPlan.h"
#include "Selection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

namespace {

// The bytes this program holds on the heap, counted by the allocation functions below.
std::atomic<long long> HeapBytes{0};

}  // namespace

void* operator new(size_t Size) {
    void* p = std::malloc(Size ? Size : 1);
    if (!p) throw std::bad_alloc();
    HeapBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void operator delete(void* P) noexcept {
    if (!P) return;
    HeapBytes -= static_cast<long long>(malloc_usable_size(P));
    std::free(P);
}

void operator delete(void* P, size_t) noexcept { operator delete(P); }

namespace {

struct TListingFixture : ::testing::Test {
    TRunPlan plan{TJob(), 0};
    std::vector<TSelection> later{TSelection(plan, "*.tmp")};
};

// What the allocator adds to a block of Bytes: its own records, and whole pages for large blocks.
size_t Slack(size_t Bytes) { return Bytes / 64 + 4096; }

// Folders with one kept name each, as a tree of one file per folder gives them.
void AddFolders(TListing& Listing, int Count, long long Baseline, long long& MostHeld) {
    Listing.AddFolder(TListing::NoParent, {}, 1, 1);
    for (int i = 0; i < Count; ++i) {
        Listing.AddFolder(static_cast<uint32_t>(i / 10), "Cache", 1, static_cast<ino_t>(i + 2));
        Listing.AddFileIfWanted("Item_" + std::to_string(i) + ".tmp");
        Listing.AddFileIfWanted("Item_" + std::to_string(i) + ".txt");  // not kept
        MostHeld = std::max(MostHeld, HeapBytes.load() - Baseline);
    }
}

TEST_F(TListingFixture, ManyFoldersStayWithinTheBudgetAndThenTheListingIsDropped) {
    constexpr size_t Budget = 1 << 20;
    const long long baseline = HeapBytes.load();
    long long mostHeld = 0;
    {
        TListing listing(later, Budget);
        AddFolders(listing, 200000, baseline, mostHeld);  // well over 1 MiB of folders
        listing.MarkComplete();
        EXPECT_FALSE(listing.Usable()) << "a listing past its budget must not be used";
        EXPECT_LE(HeapBytes.load() - baseline, 4096) << "a dropped listing must free what it held";
    }
    EXPECT_LE(mostHeld, static_cast<long long>(Budget + Slack(Budget))) << "the listing held more than its budget";
}

TEST_F(TListingFixture, WhatTheListingHoldsIsWhatItCharges) {
    const long long baseline = HeapBytes.load();
    long long mostHeld = 0;
    TListing listing(later);
    AddFolders(listing, 50000, baseline, mostHeld);
    listing.MarkComplete();
    ASSERT_TRUE(listing.Usable());
    EXPECT_LE(HeapBytes.load() - baseline, static_cast<long long>(listing.Bytes() + Slack(listing.Bytes())))
        << "the listing holds memory it does not charge";
    ASSERT_EQ(listing.FolderCount(), 50001u);
    EXPECT_STREQ(listing.FolderName(7), "Cache");
    EXPECT_EQ(listing.FolderFiles(7), std::string_view("Item_6.tmp\0", 11));
    EXPECT_EQ(listing.Folder(7).Parent, 0u);
    EXPECT_EQ(listing.Folder(12).Depth, 2u);
}

// The later masks' details hold as many files as their budget says (not half as many, as
// doubling a vector would leave), and past it they go alone: the names stay, the listing is usable.
TEST_F(TListingFixture, TheDetailsHoldAsManyFilesAsTheirBudgetSaysThenGoAlone) {
    constexpr size_t most = TListing::DetailsBudget / sizeof(TListing::TDetails);
    TListing listing(later);
    listing.KeepDetails();
    listing.AddFolder(TListing::NoParent, {}, 1, 1);
    TSearchRec examined;
    examined.Name = "examined";
    for (size_t i = 0; i < most; ++i) {
        const uint32_t slot = listing.AddFileIfWanted("f" + std::to_string(i) + ".tmp");
        ASSERT_EQ(slot, i);
        listing.SetDetails(slot, examined, 0);
    }
    EXPECT_TRUE(listing.HasDetails());
    EXPECT_EQ(listing.AddFileIfWanted("one-more.tmp"), TListing::NoSlot);
    listing.MarkComplete();
    EXPECT_FALSE(listing.HasDetails());
    EXPECT_TRUE(listing.Usable()) << "the names stay when the details go";
    EXPECT_TRUE(listing.FolderFiles(0).ends_with(std::string_view("one-more.tmp\0", 13)));
}

}  // namespace
