// The window's mnemonics: on each page (its controls, the tab strip and the menu bar) every
// underlined letter is one control's, and Alt with it acts as the caption says: a button is
// clicked, a box ticked, a tab brought to the front, also where a tab's caption shares the letter
// with a button of the page in front.
#include "FormFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include <map>

namespace {

// Every mnemonic that Qt registers among the visible controls of Window, with the captions that carry it.
std::map<QString, QStringList> VisibleMnemonics(QWidget& Window, QTabWidget& Pages) {
    std::map<QString, QStringList> seen;
    const auto note = [&](const QString& Caption) {
        const QKeySequence key = QKeySequence::mnemonic(Caption);
        if (key.isEmpty()) return;
        seen[key.toString()] << Caption;
        seen[key.toString()].sort();
    };
    for (int i = 0; i < Pages.count(); ++i) note(Pages.tabText(i));
    for (QAction* menu : Window.findChild<QMenuBar*>()->actions()) note(menu->text());
    for (QWidget* control : Window.findChildren<QWidget*>()) {
        if (!control->isVisible()) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) note(button->text());
        else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy()) note(label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(control)) note(group->title());
    }
    return seen;
}

class TMnemonicTest : public TFormTest {
protected:
    void SetUp() override {
        Form();
        QApplication::setActiveWindow(&Form());
    }
    QTabWidget& Pages() { return Find<QTabWidget>(QStringLiteral("PageControl")); }
    void Press(char Letter) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Form(), static_cast<Qt::Key>(Qt::Key_A + (Letter - 'a')), Qt::AltModifier);
    }
};

}  // namespace

// The described captions "&Add" and "&Advanced" share their letter on the General page; there the
// button takes it. Every other letter of a page is one control's.
TEST_F(TMnemonicTest, EveryMnemonicOfAPageIsOneControls) {
    const QStringList describedPair{QStringLiteral("&Add"), QStringLiteral("&Advanced")};
    for (int page = 0; page < Pages().count(); ++page) {
        Pages().setCurrentIndex(page);
        for (const auto& [key, captions] : VisibleMnemonics(Form(), Pages()))
            EXPECT_TRUE(captions.size() == 1 || captions == describedPair)
                << "on the page " << Pages().tabText(page).toStdString() << ", " << key.toStdString() << " belongs to "
                << captions.join(QStringLiteral(", ")).toStdString();
    }
}

// Alt with each letter on its page: the control it belongs to is clicked once, and nothing else.
TEST_F(TMnemonicTest, AltAndALetterActsAsTheCaptionSays) {
    const struct {
        int Page;
        char Letter;
        const char* Control;
    } cases[] = {
        {0, 'a', "btnAddDir"},     {0, 'c', "btnClearDirs"},  {0, 'd', "btnAddMask"},   {0, 'l', "btnClearMasks"},
        {0, 'e', "btnDelete"},     {0, 'r', "btnClearAll"},   {0, 'm', "cbTrash"},      {2, 'e', "cbPurgeTrash"},
        {2, 's', "cbKeepNewest"},  {2, 'n', "cbOlderThan"},   {2, 'r', "cbDeleteReadOnly"}, {2, 'u', "cbFiltersEnabled"},
    };
    Find<QAbstractButton>(QStringLiteral("cbFiltersEnabled")).setChecked(true);
    std::map<QString, int> clicks;
    for (QAbstractButton* button : Form().findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, [&clicks, button] { ++clicks[button->objectName()]; });
    for (const auto& c : cases) {
        Pages().setCurrentIndex(c.Page);
        clicks.clear();
        Press(c.Letter);
        const QString name = QString::fromLatin1(c.Control);
        // Qt's own mnemonics click a moment later, as a button pressed and released.
        (void)QTest::qWaitFor([&] { return clicks[name] > 0; }, 1000);
        EXPECT_EQ(clicks[name], 1) << "Alt+" << c.Letter << " clicks " << c.Control;
        EXPECT_EQ(clicks.size(), 1u) << "Alt+" << c.Letter << " clicks nothing but " << c.Control;
        EXPECT_EQ(Pages().currentIndex(), c.Page) << "Alt+" << c.Letter << " keeps the page";
    }
}

TEST_F(TMnemonicTest, AltAndATabsLetterBringsItToTheFrontFromTheOtherPages) {
    const struct {
        int From;
        char Letter;
        int To;
    } cases[] = {{1, 'g', 0}, {2, 'g', 0}, {0, 't', 2}, {1, 't', 2}, {1, 'a', 1}, {2, 'a', 1}, {0, 'g', 0}};
    for (const auto& c : cases) {
        Pages().setCurrentIndex(c.From);
        Press(c.Letter);
        (void)QTest::qWaitFor([&] { return Pages().currentIndex() == c.To; }, 1000);
        EXPECT_EQ(Pages().currentIndex(), c.To) << "Alt+" << c.Letter << " from page " << c.From;
    }
}

// Once a preview offers "Delete L&isted", Alt+L still clears the masks and Alt+I acts on the list.
TEST_F(TMnemonicTest, DeleteListedTakesNoLetterFromClear) {
    FTree.File("work/a.tmp");
    AddJob(FTree.Path("work"), {QStringLiteral("*.tmp")});
    Click(QStringLiteral("cbPreview"));
    Click(QStringLiteral("btnDelete"));
    ASSERT_TRUE(Find<QAbstractButton>(QStringLiteral("btnDeleteListed")).isEnabled());
    Press('i');
    (void)QTest::qWaitFor([&] { return !FTree.Exists("work/a.tmp"); }, 1000);
    EXPECT_FALSE(FTree.Exists("work/a.tmp")) << "Alt+I deletes what the preview listed";
    Press('l');
    (void)QTest::qWaitFor([&] { return Lines(QStringLiteral("meMasks")).empty(); }, 1000);
    EXPECT_TRUE(Lines(QStringLiteral("meMasks")).empty()) << "Alt+L clears the masks";
}
