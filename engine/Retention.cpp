#include "Retention.h"

#include "DirSearch.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

int64_t BasisTime(const TSearchRec& Rec, TAgeBasis Basis) noexcept {
    switch (Basis) {
        case TAgeBasis::Mtime: return Rec.UnixTime;
        case TAgeBasis::Atime: return Rec.AccessTime;
        case TAgeBasis::Ctime: return Rec.ChangeTime;
        case TAgeBasis::Newest: return std::max({Rec.UnixTime, Rec.AccessTime, Rec.ChangeTime});
    }
    return Rec.UnixTime;
}

namespace {

constexpr const char* BasisNames[] = {"mtime", "atime", "ctime", "newest"};

bool SameAscii(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        const char a = A[i] >= 'A' && A[i] <= 'Z' ? static_cast<char>(A[i] - 'A' + 'a') : A[i];
        if (a != B[i]) return false;
    }
    return true;
}

}  // namespace

bool ParseAgeBasis(std::string_view Text, TAgeBasis& Basis) noexcept {
    for (size_t i = 0; i < std::size(BasisNames); ++i) {
        if (!SameAscii(Text, BasisNames[i])) continue;
        Basis = static_cast<TAgeBasis>(i);
        return true;
    }
    return false;
}

const char* AgeBasisName(TAgeBasis Basis) noexcept { return BasisNames[static_cast<size_t>(Basis)]; }

std::vector<size_t> NewestIndices(std::span<const TNamedTime> Files, size_t Keep) {
    std::vector<size_t> indices(Files.size());
    std::iota(indices.begin(), indices.end(), size_t(0));
    if (Keep >= indices.size()) return indices;
    std::nth_element(indices.begin(), indices.begin() + static_cast<ptrdiff_t>(Keep), indices.end(),
                     [&](size_t A, size_t B) { return NewerThan(Files[A], Files[B]); });
    indices.resize(Keep);
    return indices;
}

TSetFile::TSetFile(uint64_t Inode, int64_t Size, int64_t Time, int64_t Blocks, uint32_t Links, uint32_t Order,
                   bool Candidate) noexcept
    : FInode(Inode), FSize(Size), FOrder(Order) {
    const uint64_t blocks = static_cast<uint64_t>(std::clamp<int64_t>(Blocks, 0, MaxBlocks));
    FBlocksLow = static_cast<uint32_t>(blocks);
    FPacked = (static_cast<uint64_t>(KeptTime(Time)) & ((uint64_t(1) << 40) - 1)) |
              (uint64_t(std::min<uint32_t>(Links, 255)) << 40) | (uint64_t(Candidate ? CandidateBit : 0) << 48) |
              ((blocks >> 32) << 56);
}

namespace {

// What the totals rules know of an inode with several links in the set.
struct TLinked {
    uint32_t CandidateLinks = 0;  // its links in the set that are candidates
    bool Decided = false;         // its first link met decided for all of them
    bool Goes = false;
};

using TLinkedInodes = std::unordered_map<uint64_t, TLinked>;

TLinkedInodes LinkedInodes(const std::vector<TSetFile>& Files) {
    TLinkedInodes linked;
    for (const TSetFile& file : Files)
        if (file.Links() > 1) linked[file.Inode()].CandidateLinks += file.Candidate() ? 1 : 0;
    return linked;
}

// Bytes an inode frees once all its candidate links go: its usage when every link it has is one,
// and the run does not refuse it for being read-only.
int64_t Frees(const TSetFile& File, const TLinkedInodes& Linked, const TTotalsRules& Rules) {
    if (File.ReadOnly() && Rules.ReadOnlyStays) return 0;
    if (File.Links() <= 1) return File.Usage();
    return Linked.at(File.Inode()).CandidateLinks >= File.Links() ? File.Usage() : 0;
}

// Newest first: each inode's usage counts at its newest link; the inode goes when the sum so far
// is over the bound. Returns the bytes freed.
int64_t DecideMaxTotal(std::vector<TSetFile>& Files, const TTotalsRules& Rules, TLinkedInodes& Linked) {
    int64_t total = 0;
    int64_t freed = 0;
    for (TSetFile& file : Files) {
        TLinked* linked = file.Links() > 1 ? &Linked[file.Inode()] : nullptr;
        bool over;
        if (linked && linked->Decided) {
            over = linked->Goes;
        } else {
            total += file.Usage();
            over = total > Rules.MaxTotal;
            if (linked) *linked = {linked->CandidateLinks, true, over};
            if (over && file.Candidate()) freed += Frees(file, Linked, Rules);
        }
        if (over && file.Candidate()) file.SetGoes();
    }
    return freed;
}

// Oldest first: candidates that do not go yet go until what has been freed covers the shortfall;
// one that would free nothing (but an empty file, which goes in its turn) is passed over.
int64_t DecideMinFree(std::vector<TSetFile>& Files, const TTotalsRules& Rules, int64_t Freed, TLinkedInodes& Linked) {
    for (auto file = Files.rbegin(); file != Files.rend(); ++file) {
        if (!file->Candidate() || file->Goes()) continue;
        TLinked* linked = file->Links() > 1 ? &Linked[file->Inode()] : nullptr;
        if (linked && linked->Decided) {
            if (linked->Goes) file->SetGoes();
            continue;
        }
        if (Freed >= Rules.Shortfall) continue;  // covered: only links of inodes already sent still go
        const int64_t frees = Frees(*file, Linked, Rules);
        if (frees == 0 && (file->Usage() > 0 || (file->ReadOnly() && Rules.ReadOnlyStays))) {
            file->SetFreesNothing();
            continue;
        }
        Freed += frees;
        if (linked) *linked = {linked->CandidateLinks, true, true};
        file->SetGoes();
    }
    return Freed;
}

// A file any link of which is no candidate (the newest-N rule keeps it in its folder) is kept
// under every name: none of its links is a candidate, so none goes.
void KeepEveryLinkOfKeptFiles(std::vector<TSetFile>& Files) {
    std::unordered_set<uint64_t> kept;
    for (const TSetFile& file : Files)
        if (file.Links() > 1 && !file.Candidate()) kept.insert(file.Inode());
    if (kept.empty()) return;
    for (TSetFile& file : Files)
        if (file.Links() > 1 && kept.contains(file.Inode())) file.ClearCandidate();
}

}  // namespace

int64_t DecideTotals(std::vector<TSetFile>& Files, const TTotalsRules& Rules) {
    std::sort(Files.begin(), Files.end(), [](const TSetFile& A, const TSetFile& B) { return NewerThan(A, B); });
    KeepEveryLinkOfKeptFiles(Files);
    TLinkedInodes linked = LinkedInodes(Files);
    int64_t freed = Rules.MaxTotal >= 0 ? DecideMaxTotal(Files, Rules, linked) : 0;
    if (Rules.MinFree && Rules.Shortfall > 0) {
        // The max-total pass decided every linked inode; let the free-space pass decide the ones
        // it did not send.
        for (auto& [inode, entry] : linked)
            if (!entry.Goes) entry.Decided = false;
        freed = DecideMinFree(Files, Rules, freed, linked);
    }
    return freed;
}
