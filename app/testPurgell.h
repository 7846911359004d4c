// TfrmPurgellTest: the main window, a thin front end that exercises every operation of the engine.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include "SpaceTree.h"

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TPurgell;
namespace Ui {
class TfrmPurgellTest;
}

class TfrmPurgellTest : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmPurgellTest(QWidget* Parent = nullptr);
    ~TfrmPurgellTest() override;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // Start-up and closing.
    void FormCreate();
    void FormClose();
    void miExitClick();

    // General tab.
    void dirListSelectChange();
    void cbShowHiddenClick();
    void btnAddDirClick();
    void btnClearDirsClick();
    void btnAddMaskClick();
    void btnClearMasksClick();
    void cbRecDirsClick();
    void cbPreviewClick();
    void cbTrashClick();
    void btnDeleteClick();
    void btnDeleteListedClick();
    void btnClearAllClick();
    void meDirsRemove(int Line);
    void meMasksRemove(int Line);

    // Advanced tab.
    void cbAdvancedEnabledClick();
    void cbFromDateClick();
    void cbToDateClick();

    // Filters tab.
    void cbFiltersEnabledClick();
    void cbOlderThanClick();
    void cbNewerThanClick();
    void cbLargerThanClick();
    void cbSmallerThanClick();
    void cbKeepNewestClick();
    void cbMaxTotalClick();
    void cbMinFreeClick();
    void cbPurgeTrashClick();

    // File menu.
    void miOpenClick();
    void ShowJobFile(const QString& Path);
    void miSaveClick();
    void miUndoLastRunClick();
    // "&Undo Last Run" is enabled while a trash run not yet undone has files in the trash.
    void ShowUndoable();
    void btnStatusDetailsClick();

    // Where the space goes: the tree of the last run's folders.
    TSpaceModel::TKind SpaceKind(bool Preview) const;
    void ShowSpaceSummary();
    void ShowDeleteListed();
    void tvSpaceFolderOpened(const QString& Path);

    void ApplyDateRange();
    void ShowAdvancedOptions();
    // The Filters tab's rows of a box and the edit of its value.
    std::vector<std::pair<QCheckBox*, QLineEdit*>> ValueRows() const;
    void TakeExample(QLineEdit& Edit);
    void ApplyFilters();
    void ShowFilters();
    void ShowTrashLocations();
    // After a run, the status bar's second part says the disk space it freed, or a preview's
    // would; nothing after a trash run, which frees none.
    void ShowSpace();
    // The line under "D&elete" naming what else shapes the run (filters, date bounds, the trash).
    void ShowAlso();
    // The job changed: what the last preview listed no longer stands for it.
    void JobChanged();
    QStringList AlsoParts() const;

    void ConnectHandlers();
    void SetUpControls();
    // Runs a handler inside the guard; while a run is on no other command starts.
    template <typename THandler>
    void Command(THandler&& Handler);
    template <typename TSender, typename TSignal>
    void Connect(const TSender* Sender, TSignal Signal, void (TfrmPurgellTest::*Handler)());

    std::unique_ptr<Ui::TfrmPurgellTest> ui;
    std::unique_ptr<TPurgell> FDeleter;
    QLabel* FStatus = nullptr;         // the status bar's text
    QLabel* FSpace = nullptr;          // and the space the last run freed
    QToolButton* FStatusDetails = nullptr;  // shows the whole message
    QLabel* FJobFile = nullptr;        // the job file's name, in the menu bar's corner
    QString FSpaceHint;                // what the space tab says before any run
    QString FDeleteListedHint;         // "Delete L&isted"'s tool tip while it is not offered
    QString FSaveDialogInitialDir;     // SaveDialog1's initial folder
    bool FSaveDialogInJobsFolder = false;  // that folder is the user's jobs folder, made on first save
    bool FRunning = false;             // a run is on
    bool FTerminating = false;         // the user confirmed the exit, or the session is ending
};
