// "Delete L&isted": after a preview it acts on exactly the files the preview listed, it is offered
// only while the result lines are that preview's, and Escape stops it as it stops a run.
#include "FormFixture.h"

#include "RunProgress.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Each test starts from a freshly created form, so the button's state comes only from what that
// test does.
class DeleteListed : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }

    // The "Delete L&isted" button, found by its object name.
    QPushButton& Button() { return Find<QPushButton>(QStringLiteral("btnDeleteListed")); }
    // The preview box is clicked only when it is off, because Click toggles it. Delete then runs
    // as a preview, so the result lines become a list that the button can act on.
    void Preview() {
        if (!Find<QCheckBox>(QStringLiteral("cbPreview")).isChecked()) Click(QStringLiteral("cbPreview"));
        Click(QStringLiteral("btnDelete"));
    }
};

// Three files are listed: a, b and sub/c. outside/c.tmp is not under work. After the preview,
// new.tmp appears and b's content changes. work/sub becomes a link to outside, so the listed path
// work/sub/c.tmp now leads to a different file. Only a is deleted. The result is three lines, with
// one deleted and two left.
TEST_F(DeleteListed, ActsOnTheListedFilesThatAreUnchangedAndSaysWhichItLeft) {
    const std::string a = FTree.File("work/a.tmp"), b = FTree.File("work/b.tmp", "first");
    const std::string c = FTree.File("work/sub/c.tmp");
    FTree.File("outside/c.tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    EXPECT_FALSE(Button().isEnabled()) << "nothing listed yet";
    Preview();
    ASSERT_TRUE(Button().isEnabled()) << "a preview offers to act on its list";

    FTree.File("work/new.tmp");
    FTree.File("work/b.tmp", "rewritten");
    // The rename has to come before the link, because the link takes the name work/sub that the
    // rename frees.
    ASSERT_EQ(std::rename(FTree.Path("work/sub").c_str(), FTree.Path("moved").c_str()), 0);
    FTree.Link("work/sub", FTree.Path("outside"));
    Click(QStringLiteral("btnDeleteListed"));

    // There is one line per listed file, including the two that were left. There is no line for
    // new.tmp, which the preview never listed.
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")).size(), 3u);
    EXPECT_FALSE(FTree.Exists("work/a.tmp"));
    for (const char* kept : {"work/b.tmp", "work/new.tmp", "moved/c.tmp", "outside/c.tmp"})
        EXPECT_TRUE(FTree.Exists(kept)) << kept;
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("1 file deleted, 2 not deleted"))) << StatusText().toStdString();
    // The list is spent, but the plain Delete button is still offered.
    EXPECT_FALSE(Button().isEnabled()) << "the list is spent";
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("btnDelete")).isEnabled());
}

// Each case makes its own preview and then applies one change. The button must be offered after
// the preview and withdrawn after the change.
TEST_F(DeleteListed, IsWithdrawnByANewRunClearAllOrAChangeOfTheJob) {
    FTree.File("work/a.tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    const struct {
        const char* Title;
        std::function<void()> Change;
    } cases[] = {
        {"a mask added", [&] { TypeMask(QStringLiteral("*.log")); Click(QStringLiteral("btnAddMask")); }},
        {"recursion", [&] { Click(QStringLiteral("cbRecDirs")); }},
        {"a filter", [&] { Click(QStringLiteral("cbFiltersEnabled")); }},
        {"Clear All", [&] { Click(QStringLiteral("btnClearAll")); }},
    };
    for (const auto& c : cases) {
        // "Clear All" empties the folder list, so the job is added again before the next preview.
        // Adding it when the list already has it is skipped.
        if (Lines(QStringLiteral("meDirs")).empty()) AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
        Preview();
        ASSERT_TRUE(Button().isEnabled()) << c.Title;
        c.Change();
        EXPECT_FALSE(Button().isEnabled()) << c.Title;
    }
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Preview();
    // Ticking the trash box alone must leave the list in force.
    Click(QStringLiteral("cbTrash"));
    EXPECT_TRUE(Button().isEnabled()) << "the trash box changes where the files go, not which";
    // Turning preview off makes the next Delete a real run. Its lines are deletions, not a list.
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_FALSE(Button().isEnabled()) << "a run that deletes lists nothing to act on";
}

TEST_F(DeleteListed, EscapeStopsItAfterTheFileInHand) {
    // A zero repaint interval is set for this act, and 100 is set back after it. This gives the
    // zero-interval timer below a chance to fire while the act is under way.
    TRunProgress::SetRepaintInterval(0);
    // There are 100 files spread over four folders by i % 4. For example, i = 5 gives
    // work/d1/f5.tmp.
    for (int i = 0; i < 100; ++i) FTree.File("work/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbRecDirs"));
    Preview();
    QTimer during;
    during.setInterval(0);
    bool pressed = false;
    // Escape is pressed once, as soon as at least five lines have appeared, so the stop comes in
    // the middle of the act. The flag keeps later ticks from pressing it again.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (pressed || Lines(QStringLiteral("meDeletedFiles")).size() < 5) return;
        pressed = true;
        QTest::keyClick(&Form(), Qt::Key_Escape);
    });
    during.start();
    Click(QStringLiteral("btnDeleteListed"));
    during.stop();
    TRunProgress::SetRepaintInterval(100);
    ASSERT_TRUE(pressed);
    const std::vector<std::string> lines = Lines(QStringLiteral("meDeletedFiles"));
    EXPECT_LT(lines.size(), 100u) << "the act stopped early";
    // Every file that has a line must be gone from the disk.
    for (const std::string& line : lines) EXPECT_NE(access(line.c_str(), F_OK), 0) << line << " has a line but is there";
    // The tree holds the work folder, four subfolders and 100 files. Each line removes one file.
    // For example, 20 lines leave 1 + 4 + 100 − 20 = 85 entries.
    EXPECT_EQ(FTree.List().size(), 1 + 4 + 100 - lines.size()) << "every file without a line is still there";
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Stopped: "))) << StatusText().toStdString();
}

}  // namespace
