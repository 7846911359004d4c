/*
 * Tallies, per owner uid, the files a run listed, deleted or trashed and the bytes they free. It
 * then turns the tally into sorted figures and one text line per owner. Count is fed each outcome
 * during the run; Figures and OwnerLine read the totals afterwards.
 */
#include "OwnerReport.h"

#include "DirSearch.h"
#include "Owners.h"
#include "Units.h"

#include <algorithm>

void TOwnerTally::Count(const TEntryOutcome& Outcome) {
    const bool done = Outcome.Kind == TOutcome::Listed || Outcome.Kind == TOutcome::Deleted ||
                      Outcome.Kind == TOutcome::Trashed;
    // An entry met again (under another mask or listed folder) was counted the first time.
    if (!done || !Outcome.Examined || Outcome.Rec == nullptr || Outcome.Again) return;
    TTotals& totals = FOwners[Outcome.Rec->Uid];
    ++totals.Files;
    totals.Freed += Outcome.Frees;
}

std::vector<TOwnerFigures> TOwnerTally::Figures() const {
    std::vector<TOwnerFigures> figures;
    for (const auto& [uid, totals] : FOwners)
        figures.push_back({UserName(uid), static_cast<int64_t>(uid), totals.Files, totals.Freed});
    // The map hands out uids in ascending order and the sort is stable, so owners with equal bytes
    // and files stay in uid order.
    std::stable_sort(figures.begin(), figures.end(), [](const TOwnerFigures& A, const TOwnerFigures& B) {
        return A.BytesFreed != B.BytesFreed ? A.BytesFreed > B.BytesFreed : A.Files > B.Files;
    });
    return figures;
}

std::string GroupedCount(int64_t Count) {
    std::string digits = std::to_string(Count < 0 ? -Count : Count);
    // Commas go in from the right every three digits: 1234567 becomes 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return (Count < 0 ? "-" : "") + digits;
}

std::string OwnerLine(const TOwnerFigures& Owner, bool Preview, bool Trash) {
    const std::string files = GroupedCount(Owner.Files) + (Owner.Files == 1 ? " file" : " files");
    // A trash run that was carried out reports only the move, with no space figure.
    if (Trash && !Preview) return Owner.User + ": " + files + " moved to the trash";
    const std::string space = FormatDiskSpace(Owner.BytesFreed);
    return Owner.User + ": " + files + (Preview ? ", would free " + space : ", " + space + " freed");
}
