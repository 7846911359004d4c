/*
 * Passes each entry outcome of a run to the space model and to the memo's line notes, and keeps a
 * count of refusals by reason. The constructor starts the model and installs Take as the engine's
 * outcome callback; the destructor removes the callback, finishes the model and shows the tree.
 * The object's lifetime therefore brackets one run. RefusalOf sorts an outcome into a TRefusal.
 * RefusalText and RefusalTally turn that reason into words through the Words table, indexed by the
 * enum's value.
 */
#include "OutcomeFeed.h"

#include "DirSearch.h"
#include "Memo.h"
#include "Purgell.h"

#include <QLocale>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// With no system error, the note's words pick the reason, and the order of the checks matters: a
// note holding both "folder" and "gone" counts as FolderChanged. An empty note is Other; any other
// note is Changed. EACCES or EPERM is ReadOnly only when the record exists, was examined and is
// read-only; otherwise it is Permission.
TRefusal RefusalOf(const TEntryOutcome& Outcome) {
    // Delete Listed leaves a file with no error of the system's, its line saying why.
    if (Outcome.Error == 0) {
        const std::string_view note = Outcome.Note;
        if (note.find("folder") != std::string_view::npos) return TRefusal::FolderChanged;
        if (note.find("gone") != std::string_view::npos) return TRefusal::Gone;
        if (note.find("trash") != std::string_view::npos) return TRefusal::InTrash;
        return note.empty() ? TRefusal::Other : TRefusal::Changed;
    }
    if (Outcome.Error == EACCES || Outcome.Error == EPERM)
        return Outcome.Rec && Outcome.Examined && Outcome.Rec->ReadOnly ? TRefusal::ReadOnly : TRefusal::Permission;
    return TRefusal::Other;
}

// The words of each reason after a count of one, and of more.
struct TRefusalWords {
    const char* One;
    const char* Many;
};

// The rows follow TRefusal's order from ReadOnly to Other, because RefusalText and RefusalTally
// index this table by the enum's value; Count has no row, so a new reason needs its row in the
// same place.
constexpr TRefusalWords Words[] = {
    {"read-only", "read-only"},
    {"without permission", "without permission"},
    {"changed since it was listed", "changed since they were listed"},
    {"gone since it was listed", "gone since they were listed"},
    {"in a folder that changed since it was listed", "in folders that changed since they were listed"},
    {"in a trash folder", "in a trash folder"},
    {"for another reason (see its line)", "for other reasons (see their lines)"},
};

}  // namespace

QString RefusalText(const TEntryOutcome& Outcome) {
    const TRefusal why = RefusalOf(Outcome);
    // An unclassified refusal that carries a system error reads as the system's message for that
    // error; one with no error reads "refused".
    if (why == TRefusal::Other && Outcome.Error != 0) return QString::fromLocal8Bit(std::strerror(Outcome.Error));
    if (why == TRefusal::Other) return QStringLiteral("refused");
    return QString::fromLatin1(Words[static_cast<size_t>(why)].One);
}

TOutcomeFeed::TOutcomeFeed(TPurgell& Engine, TSpaceView& Space, TSpaceModel::TKind Kind, TMemo& Lines)
    : FEngine(Engine), FSpace(Space), FLines(Lines) {
    FSpace.Model().Start(Kind);
    // The destructor clears this callback before Finish, so no outcome reaches the model after it
    // is summed or after this object is gone.
    FEngine.SetOnOutcome([this](const TEntryOutcome& Outcome) { Take(Outcome); });
}

TOutcomeFeed::~TOutcomeFeed() {
    FEngine.SetOnOutcome({});
    // Finish sums and sorts the tree, and only after that does ShowTree find a top line to expand.
    FSpace.Model().Finish();
    FSpace.ShowTree();
}

// Each outcome comes just before its line, so its line will be the memo's next.
void TOutcomeFeed::Take(const TEntryOutcome& Outcome) {
    TSpaceModel& space = FSpace.Model();
    // A repeated outcome was counted when first met, so a refused repeat only sets its line's note
    // and adds no space or tally.
    if (Outcome.Again) {
        if (Outcome.Kind == TOutcome::Refused)
            FLines.SetLineNote(FLines.Lines().Count(), QStringLiteral("Not deleted: ") + RefusalText(Outcome));
        return;  // counted where it was met first
    }
    switch (Outcome.Kind) {
        case TOutcome::Listed:
        case TOutcome::Deleted: space.Add(Outcome.Folder, Outcome.Frees); break;
        // A trash run frees nothing: its figure is the space the files take in the trash.
        case TOutcome::Trashed: space.Add(Outcome.Folder, Outcome.Examined ? Outcome.Rec->Blocks * 512 : 0); break;
        case TOutcome::Refused:
        case TOutcome::FolderRefused:
            // FolderRefused falls into the same tally as a refused file, indexed by the reason's
            // enum value.
            ++FRefused[static_cast<size_t>(RefusalOf(Outcome))];
            FLines.SetLineNote(FLines.Lines().Count(), QStringLiteral("Not deleted: ") + RefusalText(Outcome));
            break;
        case TOutcome::FolderRemoved:
        case TOutcome::Kept: break;
    }
}

// Reasons appear in enum order, zero counts are skipped, and a count of 1 takes the singular
// words: ReadOnly 1 and Changed 2 give "1 read-only, 2 changed since they were listed"; counts use
// the locale's digits.
QString TOutcomeFeed::RefusalTally() const {
    QStringList parts;
    const QLocale locale;
    for (size_t i = 0; i < FRefused.size(); ++i) {
        if (FRefused[i] == 0) continue;
        parts << locale.toString(static_cast<qlonglong>(FRefused[i])) + u' ' +
                     QString::fromLatin1(FRefused[i] == 1 ? Words[i].One : Words[i].Many);
    }
    return parts.join(QStringLiteral(", "));
}
