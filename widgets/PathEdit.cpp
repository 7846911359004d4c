/*
 * A line edit that completes folder paths and opens a typed one in the TDirectoryListBox it
 * follows. OpenTyped does nothing and returns false until Follow has given it a list. A refusal
 * sets FRefusal, red text and a tool tip. Editing the text, a successful open, or the list moving
 * to another folder clears that refusal.
 */
#include "PathEdit.h"

#include "DirectoryListBox.h"
#include "Exceptions.h"

#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QToolTip>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

TPathEdit::TPathEdit(QWidget* Parent) : QLineEdit(Parent) {
    // Folders only; QFileSystemModel reads them on a thread of its own as the user types.
    auto* folders = new QFileSystemModel(this);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // An empty root path lets the model reach the whole file system, so the completer can offer
    // absolute paths from "/".
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    connect(this, &QLineEdit::returnPressed, this, [this] { OpenTyped(); });
    // textEdited fires only for the user's own edits, not for setText, so the list's updates clear
    // the refusal in their own handler instead.
    connect(this, &QLineEdit::textEdited, this, [this] { ClearRefusal(); });
}

void TPathEdit::Follow(TDirectoryListBox& List) {
    FList = &List;
    setText(List.Directory());
    connect(&List, &TDirectoryListBox::directoryChanged, this, [this](const QString& Directory) {
        setText(Directory);
        ClearRefusal();
    });
}

QString TPathEdit::TypedPath() const {
    QString path = text().trimmed();
    // "~/src" becomes the home folder followed by "/src"; a form such as "~user" is left as it is
    // and then taken as relative.
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) path.replace(0, 1, QDir::homePath());
    // With the list at "/a", "b/../c" becomes "/a/b/../c", and cleanPath reduces it to "/a/c".
    if (!path.startsWith(QLatin1Char('/')) && FList) path = FList->Directory() + QLatin1Char('/') + path;
    return QDir::cleanPath(path);
}

bool TPathEdit::OpenTyped() {
    if (!FList || text().trimmed().isEmpty()) return false;
    const QString path = TypedPath();
    struct stat st;
    // stat follows symbolic links, so a link to a folder passes the folder check; errno is read
    // straight after the failed call.
    if (stat(path.toUtf8().constData(), &st) != 0) {
        ShowRefusal(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        ShowRefusal(path + QStringLiteral(" is a file, not a folder"));
        return false;
    }
    try {
        // The list can still refuse a folder that exists; its message is shown and the typed text
        // stays as it is.
        FList->SetDirectory(path);
    } catch (const EInOutError& e) {
        ShowRefusal(QString::fromStdString(e.what()));
        return false;
    }
    // The edit then shows the list's own form of the folder rather than the typed text.
    setText(FList->Directory());
    ClearRefusal();
    return true;
}

void TPathEdit::ShowRefusal(const QString& Reason) {
    FRefusal = Reason;
    QPalette red = palette();
    red.setColor(QPalette::Text, Qt::red);
    setPalette(red);
    setToolTip(Reason);
    // The tip is placed at the edit's screen position, so it is shown at once only while the edit
    // is visible; the tool tip set above still keeps the reason.
    if (isVisible()) QToolTip::showText(mapToGlobal(rect().bottomLeft()), Reason, this);
}

void TPathEdit::ClearRefusal() {
    // Without this guard, every keystroke would reset the palette and hide any tool tip even when
    // nothing was refused.
    if (FRefusal.isEmpty()) return;
    FRefusal.clear();
    setPalette(QPalette());
    setToolTip(QString());
    QToolTip::hideText();
}
