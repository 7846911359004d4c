/*
 * Builds and keeps the folder list shown by TDirectoryListBox. Fill rebuilds every line from
 * FDirectory: the root, one line per path component at a growing level, then the subfolders one
 * level deeper. Each line carries its path, level and kind in item data roles, which LinePath,
 * LineKind and the indent delegate read back. SetDirectory is the single place FDirectory changes:
 * it switches the process's working directory first and only then refills and emits
 * directoryChanged, so a failure leaves the list as it was. Double clicks and Enter reach
 * SetDirectory through OpenLine, wrapped in Guarded.
 */
#include "DirectoryListBox.h"

#include "Application.h"
#include "DirSearch.h"
#include "Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cerrno>
#include <cstring>

namespace {

// Data roles past Qt::UserRole, so they do not clash with Qt's own roles: PathRole holds the
// folder path, LevelRole the depth used for indenting, and KindRole a TLineKind stored as an int.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;
constexpr int KindRole = Qt::UserRole + 2;
constexpr int IndentPerLevel = 10;  // pixels

// Indents each line by its depth below the root, as a folder tree does.
class TIndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Option is const, so a copy is shifted; only the left edge of its rect moves, e.g. level
        // 3 starts the icon and text 30 pixels in.
        QStyleOptionViewItem option(Option);
        option.rect.setLeft(option.rect.left() + Index.data(LevelRole).toInt() * IndentPerLevel);
        QStyledItemDelegate::paint(Painter, option, Index);
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Widens the hint by the same indent that paint adds, so the reported size matches what is
        // drawn.
        size.rwidth() += Index.data(LevelRole).toInt() * IndentPerLevel;
        return size;
    }
};

QString ChildPath(const QString& Dir, const QString& Name) {
    // Avoids a doubled slash when Dir is the root: ChildPath("/", "usr") gives "/usr", and
    // ChildPath("/usr", "lib") gives "/usr/lib".
    return Dir.endsWith(QLatin1Char('/')) ? Dir + Name : Dir + QLatin1Char('/') + Name;
}

// True when the subfolder Name of Parent (not a link) is the root of another mount: another file
// system, or a bind mount on the same one.
bool IsMountPoint(const TFileHandle& Parent, dev_t ParentDevice, const QString& Name) {
    const TFileHandle child = OpenSubdirectory(Parent, Name.toUtf8().constData());
    dev_t device;
    ino_t inode;
    // An empty handle, or a failed IdentifyHandle, counts as not a mount point, so the line stays
    // a plain folder.
    if (!child || !IdentifyHandle(child, device, inode)) return false;
    // A different device means another file system; on the same device the child may still be a
    // bind mount, so IsMountRoot decides.
    return device != ParentDevice || IsMountRoot(child);
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* Parent) : QListWidget(Parent), FDirectory(QDir::currentPath()) {
    // The delegate has the list box as its Qt parent, which deletes it along with the list.
    setItemDelegate(new TIndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // Long names are elided (the tool tip shows the whole path); the box stays as tall as it can.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { Guarded([&] { OpenLine(row(Item)); }); });
    Fill();
}

QString TDirectoryListBox::ResolvedDirectory() const {
    // canonicalFilePath resolves links and is empty when the path cannot be resolved, e.g. when
    // the folder is gone; FDirectory as written is returned then.
    const QString resolved = QFileInfo(FDirectory).canonicalFilePath();
    return resolved.isEmpty() ? FDirectory : resolved;
}

void TDirectoryListBox::SetShowHidden(bool Value) {
    // Skips the refill when nothing changes, since Fill rebuilds the whole list.
    if (Value == FShowHidden) return;
    FShowHidden = Value;
    Fill();
}

TDirectoryListBox::TLineKind TDirectoryListBox::LineKind(int Row) const {
    const QListWidgetItem* line = item(Row);
    // A row with no item reads as Folder, the kind a plain line has.
    return line ? static_cast<TLineKind>(line->data(KindRole).toInt()) : TLineKind::Folder;
}

void TDirectoryListBox::SetDirectory(const QString& Path) {
    // The comparison is on the text, so "/usr" and "/usr/" count as different and the second still
    // changes directory and refills.
    if (Path == FDirectory) return;
    if (!QDir::setCurrent(Path)) {
        // errno is read at once, before building the message can overwrite it.
        const int error = errno;
        throw EInOutError("Cannot open the folder " + Path.toStdString() + ": " + std::strerror(error));
    }
    // State changes only after the working directory has changed, so a throw leaves FDirectory and
    // the lines as they were.
    FDirectory = Path;
    Fill();
    emit directoryChanged(FDirectory);
}

void TDirectoryListBox::OpenLine(int Row) {
    const QString path = LinePath(Row);
    // An empty path means there is no such row (currentRow() is -1 when no line is current), so
    // nothing happens.
    if (!path.isEmpty()) SetDirectory(path);
}

QString TDirectoryListBox::LinePath(int Row) const {
    const QListWidgetItem* line = item(Row);
    return line ? line->data(PathRole).toString() : QString();
}

int TDirectoryListBox::RowOf(const QString& Path) const {
    // A linear scan; the first line whose path text matches exactly wins.
    for (int row = 0; row < count(); ++row)
        if (LinePath(row) == Path) return row;
    return -1;
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* Event) {
    // Return and keypad Enter both open the current line and are consumed; every other key keeps
    // the list's own navigation.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Guarded([&] { OpenLine(currentRow()); });
        return;
    }
    QListWidget::keyPressEvent(Event);
}

void TDirectoryListBox::AddLine(const QString& Name, const QString& Path, int Level, bool Open) {
    // An item made with the list as its parent is appended at the end. Open picks the
    // opened-folder icon for the path lines and the closed one for subfolders.
    auto* line = new QListWidgetItem(style()->standardIcon(Open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
                                     Name, this);
    line->setData(PathRole, Path);
    line->setData(LevelRole, Level);
    line->setData(KindRole, static_cast<int>(TLineKind::Folder));
    line->setToolTip(Path);
}

void TDirectoryListBox::AddSubfolderLine(const QString& Name, const QString& Path, int Level, bool MountPoint) {
    AddLine(Name, Path, Level, false);
    // The line AddLine has just appended is the last row.
    QListWidgetItem* line = item(count() - 1);
    const QFileInfo info(Path);
    // A link is tested first, so a link that also leads to a mount point is shown as a link.
    if (info.isSymLink()) {
        line->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
        line->setData(KindRole, static_cast<int>(TLineKind::Link));
        line->setToolTip(Path + QStringLiteral(" \u2192 ") + info.symLinkTarget() + QStringLiteral(" (a link)"));
    } else if (MountPoint) {
        line->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
        line->setData(KindRole, static_cast<int>(TLineKind::MountPoint));
        line->setToolTip(Path + QStringLiteral(" (a mount point: another file system, which a run from a folder "
                                               "above does not enter)"));
    }
}

void TDirectoryListBox::Fill() {
    clear();
    // The root line always comes first, at level 0, with the path "/" exactly.
    AddLine(QStringLiteral("/"), QStringLiteral("/"), 0, true);
    int level = 0;
    QString path;
    // Builds each ancestor's path from the parts: for "/usr/share/doc" the lines are usr (/usr,
    // level 1), share (/usr/share, 2) and doc (/usr/share/doc, 3); SkipEmptyParts drops the empty
    // parts left by the leading slash and by any doubled or trailing one.
    for (const QString& part : FDirectory.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        AddLine(part, path, ++level, true);
    }
    // The last path line is the current directory; it is made current only after the subfolders
    // are appended.
    const int currentRow = count() - 1;
    // QDir leaves out hidden entries unless asked for them.
    const QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot | (FShowHidden ? QDir::Hidden : QDir::Filters());
    // Subfolder names are sorted with case ignored; "." and ".." are left out.
    const QStringList children = QDir(FDirectory).entryList(filters, QDir::Name | QDir::IgnoreCase);
    const TFileHandle current = OpenListedDirectory(FDirectory.toStdString());
    dev_t device = 0;
    ino_t inode = 0;
    // When the current folder cannot be opened or identified, no subfolder is marked as a mount
    // point.
    const bool identified = current && IdentifyHandle(current, device, inode);
    for (const QString& child : children)
        AddSubfolderLine(child, ChildPath(FDirectory, child), level + 1, identified && IsMountPoint(current, device, child));
    setCurrentRow(currentRow);
}
