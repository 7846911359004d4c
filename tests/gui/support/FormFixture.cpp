/*
 * Fixture helpers that drive the real window with synthetic mouse and key events. The constructor
 * saves the global format settings and the working directory and resets the formats to their
 * defaults. The destructor destroys the window first and only then restores both. The window is
 * made on the first Form or Find call, so a test may change directory before it exists. A missing
 * control is reported as a test failure, and Find also throws so the test stops.
 */
#include "FormFixture.h"

#include "DirectoryListBox.h"
#include "Memo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

namespace {

std::string WorkingDirectory() {
    std::vector<char> buffer(4096);
    // When getcwd fails, for instance on a path longer than the buffer, "/" is saved and later
    // restored instead.
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string("/");
}

}  // namespace

void DoubleClickLine(TDirectoryListBox& List, int Row) {
    QListWidgetItem* line = List.item(Row);
    ASSERT_NE(line, nullptr) << "the directory list box has no line " << Row;
    List.scrollToItem(line);
    const QPointF at = List.visualItemRect(line).center();
    const QPointF global = List.viewport()->mapToGlobal(at);
    // The events a double click delivers to the widget: press, release, double click, release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Release events report no button still held; press and double click report the left
        // button.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(List.viewport(), &event);
    }
}

TFormTest::TFormTest() : FSavedFormats(FormatSettings()), FSavedCwd(WorkingDirectory()) {
    FormatSettings() = TFormatSettings{};
}

TFormTest::~TFormTest() {
    // The window goes before the settings and directory are put back, so its teardown still runs
    // under the test's state.
    FForm.reset();
    FormatSettings() = FSavedFormats;
    if (chdir(FSavedCwd.c_str()) != 0) ADD_FAILURE() << "could not return to " << FSavedCwd;
}

void TFormTest::CreateForm() {
    FForm = std::make_unique<TfrmPurgellTest>();
    FForm->show();
    if (!QTest::qWaitForWindowExposed(FForm.get())) ADD_FAILURE() << "the window was never shown";
}

TfrmPurgellTest& TFormTest::Form() {
    if (!FForm) CreateForm();
    return *FForm;
}

void TFormTest::Click(const QString& Name) {
    auto& control = Find<QAbstractButton>(Name);
    auto& pages = Find<QTabWidget>(QStringLiteral("PageControl"));
    // Brings forward the page that holds the control, since a control on a hidden page fails the
    // visibility check below.
    for (int i = 0; i < pages.count(); ++i)
        if (pages.widget(i)->isAncestorOf(&control)) pages.setCurrentIndex(i);
    ASSERT_TRUE(control.isVisible()) << Name.toStdString() << " cannot be seen, so it cannot be clicked";
    // A check box reacts to its box and caption only, which start at its left edge.
    const bool isCheckBox = qobject_cast<QCheckBox*>(&control) != nullptr;
    const QPoint at = isCheckBox ? QPoint(8, control.height() / 2) : control.rect().center();
    QTest::mouseClick(&control, Qt::LeftButton, {}, at);
}

void TFormTest::TypeMask(const QString& Text) {
    auto& edit = Find<QLineEdit>(QStringLiteral("edMask"));
    // Clearing first makes the typed text replace the old text rather than extend it.
    edit.clear();
    QTest::keyClicks(&edit, Text);
}

void TFormTest::OpenFolder(const QString& Path) {
    auto& list = Find<TDirectoryListBox>(QStringLiteral("dirListSelect"));
    // "/a/b" gives the steps "/", "/a" and "/a/b", each double clicked in turn; the line for each
    // step is looked up only after the previous double click.
    QStringList steps{QStringLiteral("/")};
    QString prefix;
    for (const QString& part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        steps << prefix;
    }
    for (const QString& step : steps) {
        const int row = list.RowOf(step);
        // A failed ASSERT returns from this method only: AddJob then goes on clicking, though the
        // test is already marked failed.
        ASSERT_GE(row, 0) << "the directory list box shows no line for " << step.toStdString();
        list.scrollToItem(list.item(row));
        DoubleClickLine(list, row);
    }
    ASSERT_EQ(list.Directory(), Path) << "double clicks did not open the folder";
}

void TFormTest::AddJob(const std::string& Folder, const std::vector<QString>& Masks) {
    OpenFolder(Q(Folder));
    Click(QStringLiteral("btnAddDir"));
    for (const QString& mask : Masks) {
        TypeMask(mask);
        Click(QStringLiteral("btnAddMask"));
    }
}

void TFormTest::TriggerMenu(const QString& Name) { Find<QAction>(Name).trigger(); }

std::vector<std::string> TFormTest::Lines(const QString& MemoName) {
    const TStrings& lines = Find<TMemo>(MemoName).Lines();
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Get(i));
    return out;
}

QString TFormTest::Caption(const QString& LabelName) { return Find<QLabel>(LabelName).text(); }

QString TFormTest::StatusText() { return Caption(QStringLiteral("lbStatus")); }
