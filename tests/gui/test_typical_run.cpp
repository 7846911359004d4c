// The road of a typical run, end to end on a real tree: open a folder, "&Add", type a mask, "A&dd",
// tick recursion, "D&elete"; and the same in preview, which deletes nothing.
#include "FormFixture.h"

#include "Memo.h"
#include "RunProgress.h"
#include "Sys.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One pass of the road: Preview picks whether the run lists or deletes, and Status is the exact
// status-bar text expected after it.
struct TRoadCase {
    const char* Title;
    bool Preview;
    const char* Status;
};

}  // namespace

TEST_F(TFormTest, TheRoadOfATypicalRunDeletesOrListsTheMatchingFiles) {
    const TRoadCase cases[] = {
        {"delete", false, "2 files deleted, 0 not deleted."},
        {"preview", true, "Preview: 2 files listed, nothing deleted."},
    };
    // Each case builds a fresh tree but shares one window, so the second case starts with the
    // lists and boxes that the first left behind.
    for (const TRoadCase& c : cases) {
        SCOPED_TRACE(c.Title);
        TTempTree tree;
        tree.File("a.tmp");
        tree.File("keep.log");
        tree.File("sub/b.TMP");
        tree.File("sub/keep.txt");
        // c.tmp matches the mask but sits in a hidden folder, so it checks that the recursive walk
        // leaves hidden folders out.
        tree.File(".hidden/c.tmp");
        // The recursion box tells the rounds apart, because it is off only before the first round
        // ticks it. The second round swaps the first round's folder for its own through Clear, the
        // folder dialog and Add, and keeps the mask and the ticked recursion.
        if (!Find<QCheckBox>(QStringLiteral("cbRecDirs")).isChecked()) {
            // First round: the whole road through the window.
            AddJob(tree.Root(), {QStringLiteral("*.tmp")});
            Click(QStringLiteral("cbRecDirs"));
        } else {
            Click(QStringLiteral("btnClearDirs"));
            OpenFolder(Q(tree.Root()));
            Click(QStringLiteral("btnAddDir"));
        }
        // Clicked only when the box differs from the case, since a click toggles it.
        if (Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked() != c.Preview) Click(QStringLiteral("cbPreview"));
        EXPECT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{tree.Root()});
        EXPECT_EQ(Lines(QStringLiteral("meMasks")), std::vector<std::string>{"*.tmp"});

        Click(QStringLiteral("btnDelete"));
        // b.TMP matches *.tmp, so matching ignores case here; a.tmp comes first because the
        // folder's own files come before its subfolder's.
        EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), (std::vector<std::string>{tree.Path("a.tmp"), tree.Path("sub/b.TMP")}))
            << "one line per matching file, the folder's own files before its subfolder's";
        // Preview leaves both matching files in place, and a real run removes them.
        EXPECT_EQ(tree.Exists("a.tmp"), c.Preview);
        EXPECT_EQ(tree.Exists("sub/b.TMP"), c.Preview);
        EXPECT_TRUE(tree.Exists("keep.log") && tree.Exists("sub/keep.txt") && tree.Exists(".hidden/c.tmp"))
            << "files that do not match, and hidden folders, are left alone";
        EXPECT_EQ(StatusText().toStdString(), c.Status);
    }
}

// The expected lines put locked.tmp first, in the order the masks are given, though free.tmp comes
// first by name; the refusal does not stop the run from deleting free.tmp.
TEST_F(TFormTest, ARefusedDeleteIsMarkedAndCounted) {
    FTree.File("locked.tmp");
    FTree.MakeReadOnly("locked.tmp");
    FTree.File("free.tmp");
    AddJob(FTree.Root(), {QStringLiteral("locked.tmp"), QStringLiteral("free.tmp")});
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")),
              (std::vector<std::string>{"NOT DELETED: " + FTree.Path("locked.tmp"), FTree.Path("free.tmp")}));
    EXPECT_TRUE(FTree.Exists("locked.tmp"));
    EXPECT_FALSE(FTree.Exists("free.tmp"));
    EXPECT_EQ(StatusText().toStdString(), "1 file deleted, 1 not deleted: 1 read-only.");
}

// A preview run first leaves one line in the memo, so the empty memo at the end shows that a run
// with no mask clears old results.
TEST_F(TFormTest, DeleteWithoutAFolderOrAMaskEmptiesTheResultsAndTouchesNothing) {
    FTree.File("a.tmp");
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    ASSERT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 1u);
    // Preview is turned off again, so the run without a mask would really delete if it walked at
    // all.
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnClearMasks"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_TRUE(Lines(QStringLiteral("meDeletedFiles")).empty()) << "the result memo is emptied";
    EXPECT_TRUE(FTree.Exists("a.tmp")) << "with no mask nothing is deleted";
}

// During a run the window paints and shows progress, while no command but Stop starts.
class TRunProgressTest : public TFormTest {
protected:
    // A zero interval lets progress repaint on every file, so the timer below can catch an
    // in-between count; the destructor sets it back to 100 for the other tests.
    TRunProgressTest() { TRunProgress::SetRepaintInterval(0); }
    ~TRunProgressTest() override { TRunProgress::SetRepaintInterval(100); }
};

TEST_F(TRunProgressTest, TheStatusBarCountsDuringTheRunAndNoCommandStartsUntilItEnds) {
    for (int i = 0; i < 5; ++i) FTree.File("f" + std::to_string(i) + ".tmp");
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});

    QStringList seen;
    bool triedCommands = false;
    // A zero-interval timer fires whenever the run hands control to Qt's event loop, so its slot
    // runs in the middle of the run.
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        seen << StatusText();
        // The commands are tried once, on the first tick; later ticks only record the status text.
        if (!triedCommands) {
            triedCommands = true;
            Click(QStringLiteral("btnClearAll"));   // any other command
            Click(QStringLiteral("btnClearDirs"));
            Click(QStringLiteral("cbPreview"));
            TriggerMenu(QStringLiteral("miSave"));
            // Of all these attempts, only the close may show a dialog; the test later expects
            // exactly one shown dialog.
            Form().close();                         // closing: asked, and answered No
        }
    });
    during.start();
    Click(QStringLiteral("btnDelete"));
    during.stop();

    ASSERT_TRUE(triedCommands) << "the window never let Qt run during the run";
    // With five files and a repaint on every step, the count of 3 must appear among the recorded
    // texts.
    EXPECT_TRUE(seen.contains(QStringLiteral("Deleting: 3 files deleted, 0 not deleted so far...")))
        << "the status bar counts the files as they go; it showed: " << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 5u) << "the run's lines stay: no second run and no Clear All";
    EXPECT_EQ(Lines(QStringLiteral("meDirs")).size(), 1u);
    EXPECT_FALSE(Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked());
    // SaveInitialDirs stays empty only if miSave never opened its dialog.
    EXPECT_TRUE(FDialogs.SaveInitialDirs.empty()) << "no save dialog during a run";
    EXPECT_EQ(FDialogs.Shown.size(), 1u) << "closing during a run asks the exit question, and nothing else is shown";
    EXPECT_TRUE(Form().isVisible()) << "answered No, the window stays and the run goes on";
    EXPECT_EQ(StatusText().toStdString(), "5 files deleted, 0 not deleted.");
}

namespace {

// A click on "D&elete" that reaches the window while the run is still on, as the window system
// delivers it only once the run has ended.
QPushButton* LateClickTarget = nullptr;
// Makes sure the click pair is posted once, on the first folder listing of the run.
bool LateClickPosted = false;

// Replaces Sys().GetDents for one test. On its first call during the run it posts a press and a
// release at the centre of btnDelete, then lists the folder as usual. The posted events wait in
// the queue until the run yields to the event loop or ends.
ssize_t GetDentsPostingALateClick(int Fd, void* Buffer, size_t Size) {
    if (!LateClickPosted && LateClickTarget) {
        LateClickPosted = true;
        // The centre in widget coordinates and its global point put the mouse event inside the
        // button.
        const QPointF at = QRectF(LateClickTarget->rect()).center();
        const QPointF global = LateClickTarget->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(LateClickTarget,
                                        new QMouseEvent(type, at, global, Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    }
    return RealSysCalls().GetDents(Fd, Buffer, Size);
}

}  // namespace

TEST_F(TFormTest, AClickGivenDuringARunIsDroppedNotActedOnWhenTheRunEnds) {
    FTree.File("a.tmp");
    FTree.File("b.tmp");
    AddJob(FTree.Root(), {QStringLiteral("*.tmp")});
    TSysCallsOverride restore;
    LateClickTarget = &Find<QPushButton>(QStringLiteral("btnDelete"));
    LateClickPosted = false;
    Sys().GetDents = GetDentsPostingALateClick;

    Click(QStringLiteral("btnDelete"));
    // Cleared after the run, so no later call of the hook touches the button.
    LateClickTarget = nullptr;
    ASSERT_TRUE(LateClickPosted) << "the run never listed a folder";
    // Delivers whatever the run left queued, the late click included; had that click started a
    // run, the lines below would be emptied or replaced.
    QCoreApplication::processEvents();

    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 2u)
        << "a click given during the run started a second run afterwards and emptied the result lines";
    EXPECT_EQ(StatusText().toStdString(), "2 files deleted, 0 not deleted.");
}

// A folder added while it was its owner's own, then replaced by that user with a link to root's
// folder: the run does not walk it and names it in a warning.
TEST_F(TFormTest, AFolderAnotherUserCouldRedirectIsNotWalkedAndIsNamed) {
    // Only root can give files to another user, so the test is skipped for anyone else.
    if (geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
    // chown accepts a numeric id with no matching account, so 4242 need not exist.
    constexpr uid_t otherUser = 4242;
    ASSERT_EQ(chmod(FTree.Root().c_str(), 0755), 0);
    FTree.File("secret/keep.tmp");
    const std::string logs = FTree.Dir("svc/logs");
    ASSERT_EQ(chown(FTree.Path("svc").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(chown(logs.c_str(), otherUser, otherUser), 0);
    // The folder is added while it is still a real folder owned by the other user, and the list
    // keeps it.
    AddJob(logs, {QStringLiteral("*.tmp")});
    ASSERT_EQ(Lines(QStringLiteral("meDirs")), std::vector<std::string>{logs});
    // After the folder is added, a symlink at the same path replaces it and points at secret, and
    // lchown gives the link itself to the other user.
    ASSERT_EQ(rmdir(logs.c_str()), 0);
    ASSERT_EQ(symlink(FTree.Path("secret").c_str(), logs.c_str()), 0);
    ASSERT_EQ(lchown(logs.c_str(), otherUser, otherUser), 0);
    // Dialogs shown while the job was built are dropped, so the single warning checked below comes
    // from the run.
    FDialogs.Shown.clear();

    Click(QStringLiteral("btnDelete"));
    EXPECT_TRUE(FTree.Exists("secret/keep.tmp")) << "the run followed the other user's link";
    EXPECT_TRUE(Lines(QStringLiteral("meDeletedFiles")).empty());
    ASSERT_EQ(FDialogs.Shown.size(), 1u) << "a warning names the folder";
    EXPECT_EQ(FDialogs.Shown[0].Type, TMsgDlgType::Warning);
    // The warning names the folder path followed by a colon and a space.
    EXPECT_TRUE(FDialogs.Shown[0].Text.contains(Q(logs + ": "))) << FDialogs.Shown[0].Text.toStdString();
}
