/*
 * Builds a tree of where a run's space went, plus the view that shows it. Between Start and
 * Finish, Add records files per folder into nodes created from their paths. During that time FTop
 * is null, so the view sees no rows. Finish sums each folder with the folders below it, sorts
 * children by space and picks the top line. The Qt model methods then reach the nodes through the
 * indexes' internal pointers. The view draws the share column as a bar and emits folderOpened with
 * a node's path on a double click or Enter.
 */
#include "SpaceTree.h"

#include "Units.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

// Own counts are a folder's own files; Files and Space include every folder below and are valid
// only after Finish. Row is the index among the parent's sorted Children. The root has an empty
// Path.
struct TSpaceModel::TNode {
    std::string Path;
    QString Name;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;
    long OwnFiles = 0;
    int64_t OwnSpace = 0;
    long Files = 0;      // with every folder below it, once finished
    int64_t Space = 0;
};

namespace {

// The folder above Path as the lines build paths (folder + "/" + name): "" above "/x" and "/".
std::string_view ParentOf(std::string_view Path) {
    const size_t slash = Path.rfind('/');
    // "/a/b" gives "/a", while "/a", "/" and a name without any slash all give "", so they hang
    // under the root.
    return slash == std::string_view::npos ? std::string_view() : Path.substr(0, slash);
}

// Draws the share column as a bar across the cell, its percentage on it.
class TShareDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is drawn as usual but without text, then a bar in the highlight colour, then the
    // share text right-aligned over it; save and restore keep this pen from reaching other cells.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const auto* model = static_cast<const TSpaceModel*>(Index.model());
        QStyleOptionViewItem cell0(Option);
        initStyleOption(&cell0, Index);
        cell0.text.clear();  // the background and selection only: the text goes on the bar
        const QWidget* view = Option.widget;
        (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell0, Painter, view);
        const QRect cell = Option.rect.adjusted(2, 3, -2, -3);
        // Inset by 2 px on the sides and 3 px at top and bottom; a 150 px inner cell at share 0.4
        // gets a 60 px bar.
        const int width = static_cast<int>(cell.width() * model->ShareOf(Index) + 0.5);
        Painter->save();
        Painter->fillRect(QRect(cell.topLeft(), QSize(width, cell.height())), Option.palette.color(QPalette::Highlight));
        Painter->setPen(Option.palette.color(QPalette::Text));
        Painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, Index.data(Qt::DisplayRole).toString());
        Painter->restore();
    }
};

}  // namespace

TSpaceModel::TSpaceModel(QObject* Parent) : QAbstractItemModel(Parent) { Clear(); }
TSpaceModel::~TSpaceModel() = default;

void TSpaceModel::Clear() {
    beginResetModel();
    // FLast and FTop point into the old tree, which this frees, so both must be reset with it.
    FRoot = std::make_unique<TNode>();
    FByPath.clear();
    FLast = nullptr;
    FTop = nullptr;
    FFolders = 0;
    endResetModel();
}

void TSpaceModel::Start(TKind Kind) {
    Clear();
    FKind = Kind;  // the view sees an empty tree until Finish
}

// Missing folders above are created first by the recursion: on an empty tree, "/a/b" creates "/a"
// under the root and then "/a/b". The name is the last part without its slash, though "/" keeps
// its own name.
TSpaceModel::TNode* TSpaceModel::NodeOf(std::string_view Path) {
    if (Path.empty()) return FRoot.get();
    if (const auto found = FByPath.find(std::string(Path)); found != FByPath.end()) return found->second;
    TNode* parent = NodeOf(ParentOf(Path));
    auto node = std::make_unique<TNode>();
    node->Path = Path;
    node->Name = QString::fromStdString(node->Path.substr(ParentOf(Path).size()));
    if (node->Name.startsWith(u'/') && node->Name.size() > 1) node->Name.remove(0, 1);
    node->Parent = parent;
    TNode* added = node.get();
    parent->Children.push_back(std::move(node));
    // The nodes live on the heap, so these pointers survive the vector's growth and the sort in
    // Finish.
    FByPath.emplace(added->Path, added);
    return added;
}

void TSpaceModel::Add(std::string_view Folder, int64_t Space) {
    // Adds to the same folder in a row reuse the cached node and skip the map lookup.
    if (FLast == nullptr || FLast->Path != Folder) FLast = NodeOf(Folder);
    // A folder counts once, at its first file of its own; folders holding only folders are not
    // counted.
    if (FLast->OwnFiles++ == 0) ++FFolders;
    FLast->OwnSpace += Space;
}

namespace {

// Post-order, so each child's totals are ready before its parent adds them; the tie-breaks make
// the order repeatable, and Row is refreshed for index and parent.
template <typename TNodeT>
void SumAndSort(TNodeT& Node) {
    Node.Files = Node.OwnFiles;
    Node.Space = Node.OwnSpace;
    for (auto& child : Node.Children) {
        SumAndSort(*child);
        Node.Files += child->Files;
        Node.Space += child->Space;
    }
    std::sort(Node.Children.begin(), Node.Children.end(), [](const auto& A, const auto& B) {
        if (A->Space != B->Space) return A->Space > B->Space;
        if (A->Files != B->Files) return A->Files > B->Files;
        return A->Path < B->Path;
    });
    for (size_t i = 0; i < Node.Children.size(); ++i) Node.Children[i]->Row = static_cast<int>(i);
}

}  // namespace

void TSpaceModel::Finish() {
    beginResetModel();
    SumAndSort(*FRoot);
    // The top line is the deepest folder that holds everything: the folders above it add nothing.
    TNode* top = FRoot.get();
    while (top->Children.size() == 1 && top->OwnFiles == 0) top = top->Children.front().get();
    // Files only under "/home/u/x" make the loop descend from the root through "/home" and
    // "/home/u" to "/home/u/x"; an empty tree leaves FTop null and the view shows nothing.
    FTop = top->Files > 0 || !top->Children.empty() ? top : nullptr;
    // Only the top line shows a full path; the lines below show their last part.
    if (FTop) FTop->Name = PathOf(*FTop);
    endResetModel();
}

// For Freed, with one file in one folder, this reads "1 file deleted in 1 folder freed" followed
// by the formatted space.
QString TSpaceModel::Summary() const {
    const QLocale locale;
    const auto count = [&](long N, const char* One, const char* Many) {
        return locale.toString(static_cast<qlonglong>(N)) + u' ' + QString::fromLatin1(N == 1 ? One : Many);
    };
    const QString files = count(TotalFiles(), "file", "files"), folders = count(FolderCount(), "folder", "folders");
    const QString space = QString::fromStdString(FormatDiskSpace(TotalSpace()));
    switch (FKind) {
        case TKind::WouldFree: return QStringLiteral("Preview: %1 in %2 would free %3.").arg(files, folders, space);
        case TKind::Freed: return QStringLiteral("%1 deleted in %2 freed %3.").arg(files, folders, space);
        case TKind::Trashed: return QStringLiteral("%1 moved to the trash from %2, %3.").arg(files, folders, space);
    }
    return {};
}

// Both read the sums Finish made; after Start, the new root's totals are 0.
long TSpaceModel::TotalFiles() const noexcept { return FRoot ? FRoot->Files : 0; }
int64_t TSpaceModel::TotalSpace() const noexcept { return FRoot ? FRoot->Space : 0; }

TSpaceModel::TNode* TSpaceModel::NodeAt(const QModelIndex& Index) const {
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : nullptr;
}

QString TSpaceModel::PathOf(const TNode& Node) { return Node.Path.empty() ? QStringLiteral("/") : QString::fromStdString(Node.Path); }

QString TSpaceModel::PathOf(const QModelIndex& Index) const {
    const TNode* node = NodeAt(Index);
    return node ? PathOf(*node) : QString();
}

// The share is measured against the top line, not the root: a node of 250 bytes under a top line
// of 1000 bytes gives 0.25. When the top line has no space, as with a trash run of unexamined
// files, files are compared instead.
double TSpaceModel::ShareOf(const QModelIndex& Index) const {
    const TNode* node = NodeAt(Index);
    if (!node || !FTop) return 0;
    if (FTop->Space > 0) return static_cast<double>(node->Space) / static_cast<double>(FTop->Space);
    return FTop->Files > 0 ? static_cast<double>(node->Files) / static_cast<double>(FTop->Files) : 0;
}

QModelIndex TSpaceModel::index(int Row, int Column, const QModelIndex& Parent) const {
    // The root level holds only the top line, as row 0; the folders above it are never shown.
    if (Row < 0 || Column < 0 || Column >= ColumnCount || !FTop) return {};
    if (!Parent.isValid()) return Row == 0 ? createIndex(0, Column, FTop) : QModelIndex();
    const TNode* parent = NodeAt(Parent);
    if (Row >= static_cast<int>(parent->Children.size())) return {};
    return createIndex(Row, Column, parent->Children[static_cast<size_t>(Row)].get());
}

QModelIndex TSpaceModel::parent(const QModelIndex& Index) const {
    const TNode* node = NodeAt(Index);
    if (!node || node == FTop || !node->Parent) return {};
    // The top line's own Row among its hidden siblings does not count, because it is always row 0
    // at the root level.
    return createIndex(node->Parent == FTop ? 0 : node->Parent->Row, 0, node->Parent);
}

int TSpaceModel::rowCount(const QModelIndex& Parent) const {
    // Following Qt's tree convention, only column 0 carries children.
    if (Parent.column() > 0) return 0;
    if (!Parent.isValid()) return FTop ? 1 : 0;
    return static_cast<int>(NodeAt(Parent)->Children.size());
}

int TSpaceModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant TSpaceModel::data(const QModelIndex& Index, int Role) const {
    const TNode* node = NodeAt(Index);
    if (!node) return {};
    if (Role == Qt::TextAlignmentRole && Index.column() != FolderColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (Role == Qt::ToolTipRole) return PathOf(Index);
    if (Role != Qt::DisplayRole) return {};
    switch (Index.column()) {
        case FolderColumn: return node->Name;
        case FilesColumn: return QLocale().toString(static_cast<qlonglong>(node->Files));
        case SpaceColumn: return QString::fromStdString(FormatDiskSpace(node->Space));
        // The share is rounded half up: 0.125 gives 12.5 + 0.5, which becomes "13%".
        case ShareColumn: return QString::number(static_cast<int>(ShareOf(Index) * 100 + 0.5)) + u'%';
        default: return {};
    }
}

QVariant TSpaceModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    switch (Section) {
        case FolderColumn: return QStringLiteral("Folder");
        case FilesColumn: return QStringLiteral("Files");
        case SpaceColumn:
            return FKind == TKind::WouldFree ? QStringLiteral("Would free")
                   : FKind == TKind::Freed   ? QStringLiteral("Freed")
                                             : QStringLiteral("In the trash");
        case ShareColumn: return QStringLiteral("Share");
        default: return {};
    }
}

TSpaceView::TSpaceView(QWidget* Parent) : QTreeView(Parent), FModel(new TSpaceModel(this)) {
    setModel(FModel);
    setItemDelegateForColumn(TSpaceModel::ShareColumn, new TShareDelegate(this));
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(TSpaceModel::FolderColumn, QHeaderView::Stretch);
    for (int column : {TSpaceModel::FilesColumn, TSpaceModel::SpaceColumn})
        header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(TSpaceModel::ShareColumn, QHeaderView::Fixed);
    // The share column keeps a fixed 160 px, so the bars of all rows are measured on the same
    // width.
    header()->resizeSection(TSpaceModel::ShareColumn, 160);
    setExpandsOnDoubleClick(false);  // a double click opens the folder in the folder list
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& Index) { emit folderOpened(FModel->PathOf(Index)); });
}

void TSpaceView::keyPressEvent(QKeyEvent* Event) {
    // Enter opens the current folder just as a double click does; other keys keep the tree's own
    // handling.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit folderOpened(FModel->PathOf(currentIndex()));
        return;
    }
    QTreeView::keyPressEvent(Event);
}

// Nothing happens when the model is empty; otherwise the top line is expanded and made current.
void TSpaceView::ShowTree() {
    const QModelIndex top = FModel->index(0, 0);
    if (!top.isValid()) return;
    expand(top);
    setCurrentIndex(top);
}
