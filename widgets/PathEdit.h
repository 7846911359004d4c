// The path edit above the folder list: a folder typed or pasted there and confirmed with Enter
// opens in the list (Qt's completer offers the file system's folders while one types; "~" is the
// home folder, a relative path is taken from the list's folder). A path that is not a folder that
// can be opened turns the text red, with the reason in the tool tip, and nothing changes. The edit
// shows the list's folder whenever it changes.
#pragma once

#include <QLineEdit>
#include <QString>

class TDirectoryListBox;

class TPathEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TPathEdit(QWidget* Parent = nullptr);

    // Follows List: shows its folder, and Enter opens the typed folder there.
    void Follow(TDirectoryListBox& List);
    // Opens the typed path in the list; false, with the reason shown, when it is not a folder.
    bool OpenTyped();
    // Why the last path was refused; empty when it was opened or the text has changed since.
    const QString& Refusal() const noexcept { return FRefusal; }

private:
    QString TypedPath() const;
    void ShowRefusal(const QString& Reason);
    void ClearRefusal();

    TDirectoryListBox* FList = nullptr;
    QString FRefusal;
};
