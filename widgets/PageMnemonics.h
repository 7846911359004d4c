// Lets a page's own buttons keep the mnemonics that a tab of the strip shares with them: on a page
// where a button's caption and another tab's caption underline the same letter, Alt and that letter
// clicks the button (Qt would take the two for an ambiguous shortcut and only move the focus
// between them); from every other page the letter selects the tab.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QKeyEvent;
class QTabWidget;

class TPageMnemonics final : public QObject {
    Q_OBJECT

public:
    // Watches the key events of Pages' window for the life of the object (a child of Pages).
    explicit TPageMnemonics(QTabWidget& Pages);
    ~TPageMnemonics() override;

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override;

private:
    // The button of the current page that Key (Alt and a letter) belongs to where a tab shares it.
    QAbstractButton* PageButtonOf(const QKeyEvent& Key) const;

    QTabWidget& FPages;
    QPointer<QAbstractButton> FClaimed;  // the button whose key press follows
};
