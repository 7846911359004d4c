// The directory list box: one line per folder, first the root "/", then each folder on the path
// down to the current directory, then the current directory's subfolders sorted by name without
// regard to case (hidden ones, whose names start with ".", left out unless SetShowHidden). A
// subfolder that is a link shows the link icon, its target in the tool tip; one that is the root
// of another mount (a mount point) shows a drive icon and says so in the tool tip. A single click
// only highlights a line; a double click or Enter opens the line's folder, which becomes the
// current directory and the process's working directory, and emits directoryChanged. Opening the
// current folder changes nothing and emits nothing.
#pragma once

#include <QListWidget>
#include <QString>

class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    // Starts on the process's working directory.
    explicit TDirectoryListBox(QWidget* Parent = nullptr);

    const QString& Directory() const noexcept { return FDirectory; }
    // The current directory with every link on its path resolved: the folder a run would walk.
    QString ResolvedDirectory() const;
    // Whether hidden subfolders are listed (off at first).
    void SetShowHidden(bool Value);
    bool ShowHidden() const noexcept { return FShowHidden; }
    // Makes Path the current directory (as written, without resolving links) and the process's
    // working directory, then emits directoryChanged; does nothing when Path is the current
    // directory already. Throws EInOutError, and changes nothing, when the folder cannot be entered.
    void SetDirectory(const QString& Path);
    // Opens line Row, as a double click on it does.
    void OpenLine(int Row);
    // The folder line Row stands for; empty when there is no such line.
    QString LinePath(int Row) const;
    // The row of the line for Path; -1 when none.
    int RowOf(const QString& Path) const;
    // What line Row stands for.
    enum class TLineKind { Folder, Link, MountPoint };
    TLineKind LineKind(int Row) const;

signals:
    void directoryChanged(const QString& Directory);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Fill();
    void AddLine(const QString& Name, const QString& Path, int Level, bool Open);
    void AddSubfolderLine(const QString& Name, const QString& Path, int Level, bool MountPoint);

    QString FDirectory;
    bool FShowHidden = false;
};
