#include "PageMnemonics.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTabWidget>

namespace {

// The shortcut Alt and the letter of Key make, as Qt reads a caption's mnemonic.
QKeySequence AltKeyOf(const QKeyEvent& Key) {
    if (Key.modifiers() != Qt::AltModifier) return {};
    return QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(Key.key())));
}

}  // namespace

TPageMnemonics::TPageMnemonics(QTabWidget& Pages) : QObject(&Pages), FPages(Pages) {
    QCoreApplication::instance()->installEventFilter(this);
}

TPageMnemonics::~TPageMnemonics() { QCoreApplication::instance()->removeEventFilter(this); }

QAbstractButton* TPageMnemonics::PageButtonOf(const QKeyEvent& Key) const {
    const QKeySequence key = AltKeyOf(Key);
    if (key.isEmpty() || FPages.currentWidget() == nullptr) return nullptr;
    bool sharedWithATab = false;
    for (int i = 0; i < FPages.count(); ++i)
        if (i != FPages.currentIndex() && QKeySequence::mnemonic(FPages.tabText(i)) == key) sharedWithATab = true;
    if (!sharedWithATab) return nullptr;
    QAbstractButton* owner = nullptr;
    for (QAbstractButton* button : FPages.currentWidget()->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || QKeySequence::mnemonic(button->text()) != key) continue;
        if (owner != nullptr) return nullptr;  // the page itself is ambiguous: Qt's rule stands
        owner = button;
    }
    return owner;
}

// Qt first offers a key press as a ShortcutOverride to the widget with the focus: accepting it keeps
// the key from the shortcuts, and the key press that follows clicks the button.
bool TPageMnemonics::eventFilter(QObject* Receiver, QEvent* Event) {
    if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress) return false;
    if (!Receiver->isWidgetType() || static_cast<QWidget*>(Receiver)->window() != FPages.window()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*Event);
    if (Event->type() == QEvent::ShortcutOverride) {
        FClaimed = PageButtonOf(key);
        if (FClaimed.isNull()) return false;
        Event->accept();
        return true;
    }
    if (FClaimed.isNull() || AltKeyOf(key) != QKeySequence::mnemonic(FClaimed->text())) return false;
    QAbstractButton* button = FClaimed;
    FClaimed.clear();
    button->click();
    return true;
}
