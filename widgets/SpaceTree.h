// Where the space goes: the folders a run touched, each with the files it took there and the space
// they free (would free, in a preview), as a tree a user opens folder by folder, largest first,
// with a bar in proportion to the whole. It holds one node per folder, never one per file, so its
// memory is flat in the number of files; the run feeds it folder by folder through Add.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TSpaceModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TColumn { FolderColumn, FilesColumn, SpaceColumn, ShareColumn, ColumnCount };
    // What the figures stand for, which the header says.
    enum class TKind { WouldFree, Freed, Trashed };

    explicit TSpaceModel(QObject* Parent = nullptr);
    ~TSpaceModel() override;

    // Empties the tree for a new run; the files added show once Finish is called.
    void Start(TKind Kind);
    // One file taken in Folder (its path as the result lines show it), freeing Space bytes.
    void Add(std::string_view Folder, int64_t Space);
    // Sums the folders into their parents, sorts each level largest first and shows the tree.
    void Finish();
    void Clear();

    long TotalFiles() const noexcept;
    int64_t TotalSpace() const noexcept;
    // Folders that files were taken from (the folders above them not counted).
    long FolderCount() const noexcept { return FFolders; }
    // What the tree shows in a sentence: "Preview: 3 files in 2 folders would free 1.5 KiB." and the like.
    QString Summary() const;
    TKind Kind() const noexcept { return FKind; }
    // The folder's path that Index stands for.
    QString PathOf(const QModelIndex& Index) const;
    // The share of the whole, 0 to 1, of Index's folder.
    double ShareOf(const QModelIndex& Index) const;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Index) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    struct TNode;
    TNode* NodeOf(std::string_view Path);
    TNode* NodeAt(const QModelIndex& Index) const;
    static QString PathOf(const TNode& Node);

    TKind FKind = TKind::WouldFree;
    std::unique_ptr<TNode> FRoot;
    std::unordered_map<std::string, TNode*> FByPath;
    TNode* FLast = nullptr;  // the folder of the last file: a run gives a folder's files together
    TNode* FTop = nullptr;   // the one top line once finished: the deepest folder holding all the rest
    long FFolders = 0;
};

// The tree view over a TSpaceModel: the share column draws its bar; a double click (or Enter) on a
// folder emits folderOpened with its path.
class TSpaceView final : public QTreeView {
    Q_OBJECT

public:
    explicit TSpaceView(QWidget* Parent = nullptr);
    TSpaceModel& Model() noexcept { return *FModel; }
    // Shows the model's new tree with its top folder open.
    void ShowTree();

signals:
    void folderOpened(const QString& Path);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TSpaceModel* FModel;
};
