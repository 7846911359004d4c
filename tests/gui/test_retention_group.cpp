// The Filters tab's Retention group: its enabling rules, a run that keeps the newest, bad values
// named, a job saved and opened with every rule, and the line under "D&elete" naming the rules.
#include "FormFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class RetentionGroup : public TFormTest {
protected:
    void SetUp() override { CreateForm(); }

    // Each helper finds a control by its object name, so a renamed control fails the lookup rather
    // than the check.
    QCheckBox& Box(const char* Name) { return Find<QCheckBox>(QString::fromLatin1(Name)); }
    QLineEdit& Edit(const char* Name) { return Find<QLineEdit>(QString::fromLatin1(Name)); }
    QComboBox& AgeBy() { return Find<QComboBox>(QStringLiteral("cmbAgeBy")); }
    // Clicks only when the state differs, so Tick can be repeated freely, and it goes through
    // Click so the form's click handlers run as they would for a user.
    void Tick(const char* Name, bool On) {
        if (Box(Name).isChecked() != On) Click(QString::fromLatin1(Name));
    }
    // Clears the edit, then types key by key, so the edit's handlers see real typing.
    void Type(const char* Name, const QString& Text) {
        Edit(Name).clear();
        QTest::keyClicks(&Edit(Name), Text);
    }
    // The line under "D&elete" that names the rules in use.
    QString Also() { return Find<QLabel>(QStringLiteral("lbAlso")).text(); }
};

TEST_F(RetentionGroup, ItsEditsFollowTheirCheckBoxes) {
    Tick("cbFiltersEnabled", true);
    // Each edit starts disabled and is enabled exactly while its own check box is ticked.
    for (const auto& [box, edit] : {std::pair{"cbKeepNewest", "edKeepNewest"}, std::pair{"cbMaxTotal", "edMaxTotal"},
                                    std::pair{"cbMinFree", "edMinFree"}}) {
        EXPECT_FALSE(Edit(edit).isEnabled()) << edit << " starts off";
        Click(QString::fromLatin1(box));
        EXPECT_TRUE(Edit(edit).isEnabled()) << edit << " follows " << box;
        Click(QString::fromLatin1(box));
        EXPECT_FALSE(Edit(edit).isEnabled()) << edit;
    }
    // Index 0 is the last write, which the saved job leaves out as the default.
    EXPECT_EQ(AgeBy().currentIndex(), 0) << "the last write by default";
    Tick("cbFiltersEnabled", false);
    EXPECT_FALSE(AgeBy().isEnabled()) << "the group is off with the tab's filters";
}

TEST_F(RetentionGroup, ARunKeepsTheNewestAndABadValueIsNamed) {
    // Four files one day apart, 1.tar the oldest; keeping the newest 3 deletes only 1.tar.
    for (int i = 1; i <= 4; ++i) FTree.FileAt("b/" + std::to_string(i) + ".tar", 1700000000 + i * 86400);
    AddJob(FTree.Path("b"), {QStringLiteral("*.tar")});
    Tick("cbFiltersEnabled", true);
    Tick("cbKeepNewest", true);
    Type("edKeepNewest", QStringLiteral("3"));
    Click(QStringLiteral("btnDelete"));
    EXPECT_EQ(Lines(QStringLiteral("meDeletedFiles")), std::vector<std::string>{FTree.Path("b/1.tar")});
    const std::vector<std::string> kept{"b", "b/2.tar", "b/3.tar", "b/4.tar"};
    // The remaining tree; every bad value below must leave it exactly as it is.
    ASSERT_EQ(FTree.List(), kept);

    // A bad value for each rule, with the rule's name the error box must show.
    const struct {
        const char* Box;
        const char* Edit;
        QString Text;
        QString Named;
    } bad[] = {
        {"cbKeepNewest", "edKeepNewest", QStringLiteral("0"), QStringLiteral("Keep Newest in Each Folder")},
        {"cbMaxTotal", "edMaxTotal", QStringLiteral("lots"), QStringLiteral("Keep Under a Total")},
        {"cbMinFree", "edMinFree", QStringLiteral("101%"), QStringLiteral("Keep Free on the Disk")},
    };
    for (const auto& c : bad) {
        // Keep Newest is still ticked with 3 from the first run; unticking it first means each
        // case tests only its own rule.
        Tick("cbKeepNewest", false);
        Tick(c.Box, true);
        Type(c.Edit, c.Text);
        // Clears earlier boxes and queues one Ok answer, so the size checked counts only this
        // run's box.
        FDialogs.Shown.clear();
        FDialogs.Answers.push_back(TModalResult::Ok);
        Click(QStringLiteral("btnDelete"));
        ASSERT_EQ(FDialogs.Shown.size(), 1u) << c.Edit << " " << c.Text.toStdString() << " is an error the user sees";
        EXPECT_NE(FDialogs.Shown[0].Text.indexOf(c.Named), -1) << FDialogs.Shown[0].Text.toStdString();
        EXPECT_EQ(FTree.List(), kept) << "nothing more was deleted";
        Tick(c.Box, false);
    }
}

TEST_F(RetentionGroup, ASavedJobOpensWithEveryRule) {
    FTree.Dir("d");
    AddJob(FTree.Path("d"), {QStringLiteral("*.log")});
    Tick("cbFiltersEnabled", true);
    Tick("cbKeepNewest", true);
    Type("edKeepNewest", QStringLiteral("7"));
    Tick("cbMaxTotal", true);
    Type("edMaxTotal", QStringLiteral("100m"));
    Tick("cbMinFree", true);
    Type("edMinFree", QStringLiteral("10%"));
    // Index 1 is written as AgeBy=atime.
    AgeBy().setCurrentIndex(1);
    FDialogs.SavePaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miSave"));
    ASSERT_TRUE(FDialogs.Shown.empty()) << "the save succeeds";
    const std::string saved = ReadWholeFile(FTree.Path("job"));
    // The rules are written in this order, each on its own CRLF-terminated line.
    EXPECT_NE(saved.find("\r\nKeepNewest=7\r\nMaxTotal=100m\r\nMinFree=10%\r\nAgeBy=atime\r\n"), std::string::npos)
        << saved;

    // Unticks everything and resets the age, so whatever is checked after opening comes from the
    // file.
    for (const char* box : {"cbKeepNewest", "cbMaxTotal", "cbMinFree", "cbFiltersEnabled"}) Tick(box, false);
    AgeBy().setCurrentIndex(0);
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job")));
    TriggerMenu(QStringLiteral("miOpen"));

    EXPECT_TRUE(Box("cbFiltersEnabled").isChecked());
    const struct {
        const char* Box;
        const char* Edit;
        const char* Text;
    } rules[] = {{"cbKeepNewest", "edKeepNewest", "7"}, {"cbMaxTotal", "edMaxTotal", "100m"},
                 {"cbMinFree", "edMinFree", "10%"}};
    for (const auto& r : rules) {
        // Opening ticks each rule's box, enables its edit and restores the text exactly as it was
        // typed.
        EXPECT_TRUE(Box(r.Box).isChecked()) << r.Box;
        EXPECT_TRUE(Edit(r.Edit).isEnabled()) << r.Edit;
        EXPECT_EQ(Edit(r.Edit).text().toStdString(), r.Text) << "the value as the job file writes it";
    }
    EXPECT_EQ(AgeBy().currentIndex(), 1) << "the last access";

    // A size for the free space reads back as a size; the rules off leave no key.
    Type("edMinFree", QStringLiteral("2gi"));
    Tick("cbKeepNewest", false);
    Tick("cbMaxTotal", false);
    AgeBy().setCurrentIndex(0);
    FDialogs.SavePaths.push_back(Q(FTree.Path("job2")));
    TriggerMenu(QStringLiteral("miSave"));
    const std::string second = ReadWholeFile(FTree.Path("job2"));
    EXPECT_NE(second.find("\r\nMinFree=2gi\r\n"), std::string::npos) << second;
    // A rule that is off writes no key at all, and neither does the default age.
    for (const char* key : {"KeepNewest", "MaxTotal", "AgeBy"}) EXPECT_EQ(second.find(key), std::string::npos) << key;
    // Emptied first, so the value read after opening can only come from job2.
    Type("edMinFree", QString());
    FDialogs.OpenPaths.push_back(Q(FTree.Path("job2")));
    TriggerMenu(QStringLiteral("miOpen"));
    EXPECT_EQ(Edit("edMinFree").text().toStdString(), "2gi");
}

TEST_F(RetentionGroup, TheAlsoLineNamesTheRulesInUse) {
    Tick("cbFiltersEnabled", true);
    Tick("cbKeepNewest", true);
    Type("edKeepNewest", QStringLiteral("7"));
    EXPECT_EQ(Also(), QStringLiteral("Also: keeping the newest 7"));
    Tick("cbMaxTotal", true);
    Type("edMaxTotal", QStringLiteral("100m"));
    Tick("cbMinFree", true);
    Type("edMinFree", QStringLiteral("10%"));
    // Index 3 reads as "ageing by newest" in the line.
    AgeBy().setCurrentIndex(3);
    EXPECT_EQ(Also(), QStringLiteral("Also: keeping the newest 7, keeping under a total of 100m, keeping free on the "
                                     "disk 10%, ageing by newest"));
    Tick("cbFiltersEnabled", false);
    // With the tab's filters off the line is empty, even with every rule still ticked.
    EXPECT_TRUE(Also().isEmpty()) << "the rules are off with the tab's filters";
}

}  // namespace
