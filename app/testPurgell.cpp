#include "testPurgell.h"
#include "ui_testPurgell.h"

#include "Application.h"
#include "DateTimePickers.h"
#include "Dialogs.h"
#include "DirSearch.h"
#include "Exceptions.h"
#include "FileSystemKind.h"
#include "JobFileCheck.h"
#include "MessageBoxes.h"
#include "PageMnemonics.h"
#include "PathEdit.h"
#include "Purgell.h"
#include "RunProgress.h"
#include "SpaceTree.h"
#include "OutcomeFeed.h"
#include "StartFolders.h"
#include "StatusLabel.h"
#include "Units.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace {

std::string ToStd(const QString& S) { return S.toStdString(); }

// The status bar's start after an Open that did not load, followed by the reason.
const QString NotOpenedPrefix = QStringLiteral("Not opened: ");

// True when Text holds nothing but blanks and control characters.
bool IsBlank(const QString& Text) {
    for (const QChar c : Text)
        if (c.unicode() > u' ') return false;
    return true;
}

// The lines of a memo that hold more than blanks, one mask each.
std::vector<std::string> MaskLines(const QPlainTextEdit& Memo) {
    std::vector<std::string> masks;
    for (const QString& line : Memo.toPlainText().split(u'\n'))
        if (!IsBlank(line)) masks.push_back(ToStd(line));
    return masks;
}

QString MemoText(const std::vector<std::string>& Lines) {
    QStringList text;
    for (const std::string& line : Lines) text << QString::fromStdString(line);
    return text.join(u'\n');
}

// Stops the command with a message that names the setting of the check box Use and says why its
// value does not read.
[[noreturn]] void RefuseFilterValue(const QCheckBox& Use, const std::string& Error) {
    throw Exception(ToStd(Use.text().remove(u'&')) + ": " + Error);
}

// A time span or size typed in a Filters edit: -1 when its check box is off; a text that does not
// read stops the command with a message that names the setting.
int64_t ReadFilterValue(const QCheckBox& Use, const QLineEdit& Edit, bool Span) {
    if (!Use.isChecked()) return -1;
    int64_t value = 0;
    std::string error;
    const std::string text = ToStd(Edit.text());
    if (Span ? ParseTimeSpan(text, value, error) : ParseSize(text, value, error)) return value;
    RefuseFilterValue(Use, error);
}

// The age basis chosen in the Retention group, whose items are the bases in their order.
TAgeBasis AgeBasisOf(const QComboBox& Choice) {
    return static_cast<TAgeBasis>(std::clamp(Choice.currentIndex(), 0, static_cast<int>(TAgeBasis::Newest)));
}

// The Retention group's rules, read as the command line and the job file read them: a count of
// files, a size, a size or a percentage, and the time that ages and ranks go by.
void ReadRetention(const Ui::TfrmPurgellTest& Form, TJobFilters& Filters) {
    std::string error;
    if (Form.cbKeepNewest->isChecked() && !ParseCount(ToStd(Form.edKeepNewest->text()), Filters.KeepNewest, error))
        RefuseFilterValue(*Form.cbKeepNewest, error);
    Filters.MaxTotal = ReadFilterValue(*Form.cbMaxTotal, *Form.edMaxTotal, false);
    if (Form.cbMinFree->isChecked() &&
        !ParseSizeOrPercent(ToStd(Form.edMinFree->text()), Filters.MinFree, Filters.MinFreePercent, error))
        RefuseFilterValue(*Form.cbMinFree, error);
    Filters.AgeBy = AgeBasisOf(*Form.cmbAgeBy);
}

// The example an edit's hint gives after its "e.g. ".
QString ExampleOf(const QLineEdit& Edit) {
    static const QString lead = QStringLiteral("e.g. ");
    const QString hint = Edit.placeholderText();
    return hint.startsWith(lead) ? hint.mid(lead.size()) : hint;
}

std::string FormatCount(int64_t Count) { return std::to_string(Count); }
std::string FormatPercent(int64_t Percent) { return std::to_string(Percent) + "%"; }

}  // namespace

TfrmPurgellTest::TfrmPurgellTest(QWidget* Parent)
    : QMainWindow(Parent), ui(std::make_unique<Ui::TfrmPurgellTest>()) {
    ui->setupUi(this);
    SetUpControls();
    ConnectHandlers();
    Guarded([this] { FormCreate(); });
}

TfrmPurgellTest::~TfrmPurgellTest() = default;

template <typename THandler>
void TfrmPurgellTest::Command(THandler&& Handler) {
    if (FRunning) return;
    Guarded(std::forward<THandler>(Handler));
}

template <typename TSender, typename TSignal>
void TfrmPurgellTest::Connect(const TSender* Sender, TSignal Signal, void (TfrmPurgellTest::*Handler)()) {
    connect(Sender, Signal, this, [this, Handler] { Command([&] { (this->*Handler)(); }); });
}

void TfrmPurgellTest::SetUpControls() {
    // The separator before "&Exit".
    for (QAction* item : ui->miFile->actions())
        if (item->isSeparator()) item->setObjectName(QStringLiteral("N1"));
    FStatus = new TStatusLabel(ui->StatusBar1);
    FStatus->setObjectName(QStringLiteral("lbStatus"));
    ui->StatusBar1->addWidget(FStatus, 1);
    FSpace = new QLabel(ui->StatusBar1);
    FSpace->setObjectName(QStringLiteral("lbSpace"));
    ui->StatusBar1->addPermanentWidget(FSpace);
    FJobFile = new QLabel(ui->MainMenu1);
    FJobFile->setObjectName(QStringLiteral("lbJobFile"));
    FJobFile->setContentsMargins(8, 0, 8, 0);
    ui->MainMenu1->setCornerWidget(FJobFile, Qt::TopRightCorner);
    FStatusDetails = new QToolButton(ui->StatusBar1);
    FStatusDetails->setObjectName(QStringLiteral("btnStatusDetails"));
    FStatusDetails->setText(QStringLiteral("Details"));
    FStatusDetails->setToolTip(QStringLiteral("Shows the whole of the status bar's message"));
    FStatusDetails->setAutoRaise(true);
    ui->StatusBar1->addPermanentWidget(FStatusDetails);
    SetUpDatePicker(*ui->fromDate, FormatSettings());
    SetUpDatePicker(*ui->toDate, FormatSettings());
    SetUpTimePicker(*ui->fromTime, FormatSettings());
    SetUpTimePicker(*ui->toTime, FormatSettings());
    ui->meDirs->setAccessibleName(QStringLiteral("Directories of the job"));
    ui->meMasks->setAccessibleName(QStringLiteral("File name masks of the job"));
    ui->meDeletedFiles->setAccessibleName(QStringLiteral("Result lines"));
    ui->edPath->Follow(*ui->dirListSelect);
    ui->meDeletedFiles->SetElideCommonFolder(true);
    ui->meDirs->SetRemovable(true);
    ui->meMasks->SetRemovable(true);
    FSpaceHint = ui->lbSpaceSummary->text();
    FDeleteListedHint = ui->btnDeleteListed->toolTip();
    // "&Add" keeps Alt+A on the General page, where the tab "&Advanced" shares it.
    new TPageMnemonics(*ui->PageControl);

    // About 668 by 463 besides menu and status bar; where the screen leaves at least 1024 by 700
    // free (a 1024 by 768 screen with its panels), four fifths of that (at most 1280 by 800), so
    // that the long result lines have room. Centred on the screen.
    QSize size(668, 463 + ui->MainMenu1->sizeHint().height() + ui->StatusBar1->sizeHint().height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->availableSize().width() >= 1024 && screen->availableSize().height() >= 700)
        size = size.expandedTo((screen->availableSize() * 4 / 5).boundedTo(QSize(1280, 800)));
    resize(size);
    if (screen) move(screen->availableGeometry().center() - rect().center());
}

void TfrmPurgellTest::ConnectHandlers() {
    connect(ui->dirListSelect, &TDirectoryListBox::directoryChanged, this,
            [this] { Command([this] { dirListSelectChange(); }); });
    Connect(ui->cbShowHidden, &QCheckBox::toggled, &TfrmPurgellTest::cbShowHiddenClick);
    Connect(ui->btnAddDir, &QPushButton::clicked, &TfrmPurgellTest::btnAddDirClick);
    Connect(ui->btnClearDirs, &QPushButton::clicked, &TfrmPurgellTest::btnClearDirsClick);
    Connect(ui->btnAddMask, &QPushButton::clicked, &TfrmPurgellTest::btnAddMaskClick);
    Connect(ui->btnClearMasks, &QPushButton::clicked, &TfrmPurgellTest::btnClearMasksClick);
    // Enter in the mask edit adds the mask, as "A&dd" does.
    connect(ui->edMask, &QLineEdit::returnPressed, ui->btnAddMask, &QPushButton::click);
    // A check box fires its click handler whenever its state changes, by the user or by program.
    Connect(ui->cbRecDirs, &QCheckBox::toggled, &TfrmPurgellTest::cbRecDirsClick);
    Connect(ui->cbPreview, &QCheckBox::toggled, &TfrmPurgellTest::cbPreviewClick);
    Connect(ui->cbTrash, &QCheckBox::toggled, &TfrmPurgellTest::cbTrashClick);
    Connect(ui->btnDelete, &QPushButton::clicked, &TfrmPurgellTest::btnDeleteClick);
    Connect(ui->btnDeleteListed, &QPushButton::clicked, &TfrmPurgellTest::btnDeleteListedClick);
    Connect(ui->btnClearAll, &QPushButton::clicked, &TfrmPurgellTest::btnClearAllClick);
    Connect(ui->cbAdvancedEnabled, &QCheckBox::toggled, &TfrmPurgellTest::cbAdvancedEnabledClick);
    Connect(ui->cbFromDate, &QCheckBox::toggled, &TfrmPurgellTest::cbFromDateClick);
    Connect(ui->cbToDate, &QCheckBox::toggled, &TfrmPurgellTest::cbToDateClick);
    Connect(ui->cbFiltersEnabled, &QCheckBox::toggled, &TfrmPurgellTest::cbFiltersEnabledClick);
    Connect(ui->cbOlderThan, &QCheckBox::toggled, &TfrmPurgellTest::cbOlderThanClick);
    Connect(ui->cbNewerThan, &QCheckBox::toggled, &TfrmPurgellTest::cbNewerThanClick);
    Connect(ui->cbLargerThan, &QCheckBox::toggled, &TfrmPurgellTest::cbLargerThanClick);
    Connect(ui->cbSmallerThan, &QCheckBox::toggled, &TfrmPurgellTest::cbSmallerThanClick);
    Connect(ui->cbKeepNewest, &QCheckBox::toggled, &TfrmPurgellTest::cbKeepNewestClick);
    Connect(ui->cbMaxTotal, &QCheckBox::toggled, &TfrmPurgellTest::cbMaxTotalClick);
    Connect(ui->cbMinFree, &QCheckBox::toggled, &TfrmPurgellTest::cbMinFreeClick);
    Connect(ui->cbPurgeTrash, &QCheckBox::toggled, &TfrmPurgellTest::cbPurgeTrashClick);
    Connect(ui->miOpen, &QAction::triggered, &TfrmPurgellTest::miOpenClick);
    Connect(ui->miSave, &QAction::triggered, &TfrmPurgellTest::miSaveClick);
    Connect(ui->miUndoLastRun, &QAction::triggered, &TfrmPurgellTest::miUndoLastRunClick);
    Connect(ui->miExit, &QAction::triggered, &TfrmPurgellTest::miExitClick);
    Connect(FStatusDetails, &QToolButton::clicked, &TfrmPurgellTest::btnStatusDetailsClick);
    connect(ui->tvSpace, &TSpaceView::folderOpened, this,
            [this](const QString& Path) { Command([&] { tvSpaceFolderOpened(Path); }); });
    // Another program (purgell --undo, a file manager) may have changed the trash meanwhile.
    connect(ui->miFile, &QMenu::aboutToShow, this, [this] { Command([this] { ShowUndoable(); }); });
    connect(ui->meDirs, &TMemo::removeRequested, this, [this](int Line) { Command([&] { meDirsRemove(Line); }); });
    connect(ui->meMasks, &TMemo::removeRequested, this, [this](int Line) { Command([&] { meMasksRemove(Line); }); });
    // The line under "D&elete" follows every control it names; all but the trash box change which
    // files the job takes, so that the last preview's list no longer stands for it.
    connect(ui->cbTrash, &QCheckBox::toggled, this, &TfrmPurgellTest::ShowAlso);
    connect(ui->cbTrash, &QCheckBox::toggled, this, [this] { if (FDeleter) ShowDeleteListed(); });
    for (QCheckBox* box : {ui->cbRecDirs, ui->cbPreview, ui->cbAdvancedEnabled, ui->cbFromDate, ui->cbToDate,
                           ui->cbFiltersEnabled, ui->cbOlderThan, ui->cbNewerThan, ui->cbLargerThan,
                           ui->cbSmallerThan, ui->cbIncludeHidden, ui->cbRemoveEmptied, ui->cbDeleteReadOnly,
                           ui->cbKeepNewest, ui->cbMaxTotal, ui->cbMinFree, ui->cbPurgeTrash})
        connect(box, &QCheckBox::toggled, this, &TfrmPurgellTest::JobChanged);
    for (const auto& [box, edit] : ValueRows()) {
        connect(edit, &QLineEdit::textChanged, this, &TfrmPurgellTest::JobChanged);
        // Only a tick by the user: a job being shown sets its own values.
        connect(box, &QCheckBox::clicked, this, [this, box, edit](bool Checked) {
            if (Checked && !FRunning) TakeExample(*edit);
        });
    }
    connect(ui->cmbAgeBy, &QComboBox::currentIndexChanged, this, &TfrmPurgellTest::JobChanged);
    for (QPlainTextEdit* memo : {ui->meExcludeMasks, ui->meSkipFolders})
        connect(memo, &QPlainTextEdit::textChanged, this, &TfrmPurgellTest::JobChanged);
    for (QDateTimeEdit* picker : std::initializer_list<QDateTimeEdit*>{ui->fromDate, ui->fromTime, ui->toDate, ui->toTime})
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, &TfrmPurgellTest::JobChanged);
#if QT_CONFIG(sessionmanager)
    // Logging off ends the program without asking.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { FTerminating = true; },
            Qt::DirectConnection);
#endif
}

// ---- Start-up and closing -------------------------------------------------------------------

void TfrmPurgellTest::FormCreate() {
    SetApplicationTitle(QStringLiteral("Purgell - V1.0.3"));
    setWindowTitle(ApplicationTitle());
    FDeleter = std::make_unique<TPurgell>();
    FDeleter->SetKeepListed(true);  // for "Delete L&isted"
    FDeleter->SetCountSpace(true);  // a preview says what its delete would free
    // The program's folder; for an installed program, the user's home and jobs folder instead.
    const TStartFolders start = StartFoldersOfThisProgram();
    // Changes (and fires dirListSelectChange) only when the working directory is another folder.
    ui->dirListSelect->SetDirectory(start.Tree);
    FSaveDialogInitialDir = start.SaveDialog;
    FSaveDialogInJobsFolder = start.Installed;
    ui->PageControl->setCurrentWidget(ui->tsGeneral);
    ui->PageControl->setFocus();
    const TDateTime now = Now();
    ui->fromDate->setDate(DateOf(now));
    ui->toDate->setDate(DateOf(now));
    ui->fromTime->setTime(TimeOf(now));
    ui->toTime->setTime(TimeOf(now));
    ui->cbAdvancedEnabled->setChecked(false);
    cbAdvancedEnabledClick();
    ui->cbFromDate->setChecked(false);
    cbFromDateClick();
    ui->cbToDate->setChecked(false);
    cbToDateClick();
    ShowFilters();
    ShowAlso();
    ShowUndoable();
}

void TfrmPurgellTest::miExitClick() {
    if (!ConfirmClose(this)) throw EAbort();
    FTerminating = true;
    // A run still on ends after the file in hand; the message loop ends once it has.
    if (FRunning) FDeleter->RequestStop();
    QCoreApplication::exit(0);
}

void TfrmPurgellTest::FormClose() { miExitClick(); }

void TfrmPurgellTest::closeEvent(QCloseEvent* Event) {
    if (FTerminating) {
        Event->accept();
        return;
    }
    // Stays open unless FormClose returns, that is unless the user answers Yes. The question is
    // asked during a run too, which the window's Stop ends first.
    Event->ignore();
    Guarded([&] {
        FormClose();
        Event->accept();
    });
}

// ---- General tab ----------------------------------------------------------------------------

// The label shows the folder a run would walk: a link on the way is shown resolved.
void TfrmPurgellTest::dirListSelectChange() { ui->lbSelDir->setText(ui->dirListSelect->ResolvedDirectory()); }

void TfrmPurgellTest::cbShowHiddenClick() { ui->dirListSelect->SetShowHidden(ui->cbShowHidden->isChecked()); }

void TfrmPurgellTest::btnAddDirClick() {
    const std::string pseudo = PseudoFileSystemName(ToStd(ui->lbSelDir->text()));
    if (!pseudo.empty()) {
        ShowPseudoFileSystemRefusal(this, ui->lbSelDir->text(), QString::fromStdString(pseudo));
        return;
    }
    FDeleter->AddDirectory(ToStd(ui->lbSelDir->text()));
    FDeleter->GetDirectories(ui->meDirs->Lines());
    JobChanged();
}

void TfrmPurgellTest::btnClearDirsClick() {
    FDeleter->ClearDirectories();
    FDeleter->GetDirectories(ui->meDirs->Lines());
    JobChanged();
}

void TfrmPurgellTest::btnAddMaskClick() {
    if (IsBlank(ui->edMask->text())) return;
    FDeleter->AddMask(ToStd(ui->edMask->text()));
    FDeleter->GetMasks(ui->meMasks->Lines());
    JobChanged();
    // The text stays, selected, so that the next mask typed replaces it.
    ui->edMask->selectAll();
    if (ui->edMask->text().contains(u'/'))
        FStatus->setText(QStringLiteral("The mask %1 holds \"/\" and matches nothing: a mask names files, not folders.")
                             .arg(ui->edMask->text()));
}

void TfrmPurgellTest::btnClearMasksClick() {
    FDeleter->ClearMasks();
    FDeleter->GetMasks(ui->meMasks->Lines());
    ui->edMask->clear();
    JobChanged();
}

void TfrmPurgellTest::cbRecDirsClick() { FDeleter->SetRecursive(ui->cbRecDirs->isChecked()); }

void TfrmPurgellTest::cbPreviewClick() { FDeleter->SetPreview(ui->cbPreview->isChecked()); }

void TfrmPurgellTest::cbTrashClick() { FDeleter->SetTrash(ui->cbTrash->isChecked()); }

void TfrmPurgellTest::btnDeleteClick() {
    const QScopedValueRollback<bool> running(FRunning, true);
    ApplyDateRange();
    ApplyFilters();
    ui->btnDeleteListed->setEnabled(false);
    std::vector<std::pair<std::string, std::string>> unsafe;
    FDeleter->SetOnUnsafeDirectory(
        [&unsafe](const std::string& Path, const std::string& Reason) { unsafe.emplace_back(Path, Reason); });
    {
        TOutcomeFeed outcomes(*FDeleter, *ui->tvSpace, SpaceKind(FDeleter->GetPreview()), *ui->meDeletedFiles);
        TRunProgress progress(*FDeleter, ui->meDeletedFiles->Lines(), *FStatus, *ui->btnDelete);
        FDeleter->Run(progress);
        progress.Finish(outcomes.RefusalTally());
    }
    ShowSpaceSummary();
    FDeleter->SetOnUnsafeDirectory({});
    ShowTrashLocations();
    ShowSpace();
    ShowUndoable();
    if (!unsafe.empty()) ShowUnsafeFolders(this, unsafe);
    ShowDeleteListed();
}

// A preview that ran to its end and listed files offers to act on exactly those; the tool tip
// says how many and where they go.
void TfrmPurgellTest::ShowDeleteListed() {
    const long listed = FDeleter->HasListed() ? FDeleter->GetRunResult().Listed : 0;
    ui->btnDeleteListed->setEnabled(listed > 0);
    if (listed == 0) {
        ui->btnDeleteListed->setToolTip(FDeleteListedHint);
        return;
    }
    const QString files = listed == 1 ? QStringLiteral("the 1 file") : QStringLiteral("the %1 files").arg(QLocale().toString(static_cast<qlonglong>(listed)));
    ui->btnDeleteListed->setToolTip(
        (FDeleter->GetTrash() ? QStringLiteral("Moves %1 the preview listed to the trash") : QStringLiteral("Deletes %1 the preview listed")).arg(files) +
        QStringLiteral(", each only while it is still the file that was listed"));
}

void TfrmPurgellTest::btnDeleteListedClick() {
    const QScopedValueRollback<bool> running(FRunning, true);
    // The button is the act's "&Stop" while it runs; the list is spent however the act ends.
    struct TDisableAfter {
        QWidget& Button;
        ~TDisableAfter() { Button.setEnabled(false); }
    } spent{*ui->btnDeleteListed};
    {
        TOutcomeFeed outcomes(*FDeleter, *ui->tvSpace, SpaceKind(false), *ui->meDeletedFiles);
        TRunProgress progress(*FDeleter, ui->meDeletedFiles->Lines(), *FStatus, *ui->btnDeleteListed, false);
        FDeleter->RunListed(progress);
        progress.Finish(outcomes.RefusalTally());
    }
    ShowSpaceSummary();
    ShowTrashLocations();
    ShowSpace();
    ShowUndoable();
}

void TfrmPurgellTest::JobChanged() {
    if (!FDeleter) return;  // the controls' start values are set before the engine exists
    FDeleter->ForgetListed();
    ShowDeleteListed();
    ShowAlso();
}

// After a run that moved files to the trash, the status bar says where they went, and that the
// run can be undone.
void TfrmPurgellTest::ShowTrashLocations() {
    TStringList locations;
    FDeleter->GetTrashLocations(locations);
    if (locations.Count() == 0) return;
    QStringList where;
    for (const std::string& location : locations.Lines()) where << QString::fromStdString(location);
    FStatus->setText(FStatus->text() + QStringLiteral(" Trash: ") + where.join(QStringLiteral(", ")) +
                     (FDeleter->GetRunResult().Trashed > 0 ? QStringLiteral(". File > Undo Last Run puts them back.")
                                                           : QString()));
}

void TfrmPurgellTest::ShowSpace() {
    const TRunResult& result = FDeleter->GetRunResult();
    const QString space = QString::fromStdString(FormatDiskSpace(result.Freed));
    // A move to the trash frees nothing, nor does its preview's.
    if (result.Freed == 0 || FDeleter->GetTrash()) FSpace->clear();
    else if (result.Listed > 0) FSpace->setText(QStringLiteral("Would free ") + space);
    else FSpace->setText(space + QStringLiteral(" freed"));
}

void TfrmPurgellTest::meDirsRemove(int Line) {
    FDeleter->RemoveDirectory(Line);
    FDeleter->GetDirectories(ui->meDirs->Lines());
    JobChanged();
}

void TfrmPurgellTest::meMasksRemove(int Line) {
    FDeleter->RemoveMask(Line);
    FDeleter->GetMasks(ui->meMasks->Lines());
    JobChanged();
}

void TfrmPurgellTest::btnClearAllClick() {
    FDeleter->Reset();
    ui->cbRecDirs->setChecked(false);
    ui->cbPreview->setChecked(false);
    ui->cbTrash->setChecked(false);
    ui->meDeletedFiles->Lines().Clear();
    FDeleter->GetDirectories(ui->meDirs->Lines());
    FDeleter->GetMasks(ui->meMasks->Lines());
    ui->edMask->clear();
    FStatus->clear();
    FSpace->clear();
    FJobFile->clear();
    ui->tvSpace->Model().Clear();
    ShowSpaceSummary();
    JobChanged();
}

TSpaceModel::TKind TfrmPurgellTest::SpaceKind(bool Preview) const {
    if (Preview) return TSpaceModel::TKind::WouldFree;
    return FDeleter->GetTrash() ? TSpaceModel::TKind::Trashed : TSpaceModel::TKind::Freed;
}

void TfrmPurgellTest::ShowSpaceSummary() {
    const TSpaceModel& model = ui->tvSpace->Model();
    ui->lbSpaceSummary->setText(model.TotalFiles() > 0 ? model.Summary() : FSpaceHint);
}

// The folder opens in the folder list on the General tab; one the run removed opens as the
// nearest folder above it that is still there.
void TfrmPurgellTest::tvSpaceFolderOpened(const QString& Path) {
    QString folder = Path;
    for (;;) {
        try {
            ui->dirListSelect->SetDirectory(folder);
            break;
        } catch (const EInOutError&) {
            const qsizetype slash = folder.lastIndexOf(u'/');
            if (slash <= 0) throw;
            folder.truncate(slash);
        }
    }
    ui->PageControl->setCurrentWidget(ui->tsGeneral);
    ui->dirListSelect->setFocus(Qt::OtherFocusReason);
}

// ---- Advanced tab ---------------------------------------------------------------------------

void TfrmPurgellTest::cbAdvancedEnabledClick() {
    FDeleter->SetAdvanced(ui->cbAdvancedEnabled->isChecked());
    ui->pnlAdvanced->setEnabled(ui->cbAdvancedEnabled->isChecked());
}

void TfrmPurgellTest::cbFromDateClick() {
    FDeleter->SetUseFromDate(ui->cbFromDate->isChecked());
    ui->pnlFromDate->setEnabled(ui->cbFromDate->isChecked());
}

void TfrmPurgellTest::cbToDateClick() {
    FDeleter->SetUseToDate(ui->cbToDate->isChecked());
    ui->pnlToDate->setEnabled(ui->cbToDate->isChecked());
}

void TfrmPurgellTest::ApplyDateRange() {
    if (!ui->cbAdvancedEnabled->isChecked()) return;
    if (ui->cbFromDate->isChecked()) {
        FDeleter->SetFromDate(DateTimeOf(ui->fromDate->date()));
        FDeleter->SetFromTime(DateTimeOf(ui->fromTime->time()));
    }
    if (ui->cbToDate->isChecked()) {
        FDeleter->SetToDate(DateTimeOf(ui->toDate->date()));
        FDeleter->SetToTime(DateTimeOf(ui->toTime->time()));
    }
}

void TfrmPurgellTest::ShowAdvancedOptions() {
    ui->pnlAdvanced->setEnabled(FDeleter->GetAdvanced());
    ui->cbAdvancedEnabled->setChecked(FDeleter->GetAdvanced());
    ui->pnlFromDate->setEnabled(FDeleter->GetUseFromDate());
    ui->cbFromDate->setChecked(FDeleter->GetUseFromDate());
    ui->pnlToDate->setEnabled(FDeleter->GetUseToDate());
    ui->cbToDate->setChecked(FDeleter->GetUseToDate());
    if (ui->pnlFromDate->isEnabled()) {
        ui->fromDate->setDate(DateOf(FDeleter->GetFromDate()));
        ui->fromTime->setTime(TimeOf(FDeleter->GetFromTime()));
    }
    if (ui->pnlToDate->isEnabled()) {
        ui->toDate->setDate(DateOf(FDeleter->GetToDate()));
        ui->toTime->setTime(TimeOf(FDeleter->GetToTime()));
    }
}

// ---- Filters tab ----------------------------------------------------------------------------
// The controls hold the filters; they reach the engine when a run starts or the job is saved, and
// only while "&Use Filters" is on, as the date range does with the Advanced tab.

void TfrmPurgellTest::cbFiltersEnabledClick() { ui->pnlFilters->setEnabled(ui->cbFiltersEnabled->isChecked()); }
void TfrmPurgellTest::cbOlderThanClick() { ui->edOlderThan->setEnabled(ui->cbOlderThan->isChecked()); }
void TfrmPurgellTest::cbNewerThanClick() { ui->edNewerThan->setEnabled(ui->cbNewerThan->isChecked()); }
void TfrmPurgellTest::cbLargerThanClick() { ui->edLargerThan->setEnabled(ui->cbLargerThan->isChecked()); }
void TfrmPurgellTest::cbSmallerThanClick() { ui->edSmallerThan->setEnabled(ui->cbSmallerThan->isChecked()); }
void TfrmPurgellTest::cbKeepNewestClick() { ui->edKeepNewest->setEnabled(ui->cbKeepNewest->isChecked()); }
void TfrmPurgellTest::cbMaxTotalClick() { ui->edMaxTotal->setEnabled(ui->cbMaxTotal->isChecked()); }
void TfrmPurgellTest::cbMinFreeClick() { ui->edMinFree->setEnabled(ui->cbMinFree->isChecked()); }
void TfrmPurgellTest::cbPurgeTrashClick() { ui->edPurgeTrash->setEnabled(ui->cbPurgeTrash->isChecked()); }

std::vector<std::pair<QCheckBox*, QLineEdit*>> TfrmPurgellTest::ValueRows() const {
    return {{ui->cbOlderThan, ui->edOlderThan}, {ui->cbNewerThan, ui->edNewerThan},
            {ui->cbLargerThan, ui->edLargerThan}, {ui->cbSmallerThan, ui->edSmallerThan},
            {ui->cbKeepNewest, ui->edKeepNewest}, {ui->cbMaxTotal, ui->edMaxTotal},
            {ui->cbMinFree, ui->edMinFree},       {ui->cbPurgeTrash, ui->edPurgeTrash}};
}

// An empty edit takes the example of its hint ("e.g. 30d") as text, selected, so that what the
// user types replaces it and what the user leaves is a value that reads.
void TfrmPurgellTest::TakeExample(QLineEdit& Edit) {
    if (!IsBlank(Edit.text())) return;
    Edit.setText(ExampleOf(Edit));
    Edit.setFocus(Qt::OtherFocusReason);
    Edit.selectAll();
}

// Every value is read before the engine is changed, so that a bad one changes nothing.
void TfrmPurgellTest::ApplyFilters() {
    TJobFilters filters;
    if (ui->cbFiltersEnabled->isChecked()) {
        filters.OlderThan = ReadFilterValue(*ui->cbOlderThan, *ui->edOlderThan, true);
        filters.NewerThan = ReadFilterValue(*ui->cbNewerThan, *ui->edNewerThan, true);
        filters.LargerThan = ReadFilterValue(*ui->cbLargerThan, *ui->edLargerThan, false);
        filters.SmallerThan = ReadFilterValue(*ui->cbSmallerThan, *ui->edSmallerThan, false);
        filters.ExcludeMasks = MaskLines(*ui->meExcludeMasks);
        filters.SkipFolderMasks = MaskLines(*ui->meSkipFolders);
        filters.ShowHidden = ui->cbIncludeHidden->isChecked();
        filters.RemoveEmptiedFolders = ui->cbRemoveEmptied->isChecked();
        filters.DeleteReadOnly = ui->cbDeleteReadOnly->isChecked();
        ReadRetention(*ui, filters);
        filters.PurgeTrashAfter = ReadFilterValue(*ui->cbPurgeTrash, *ui->edPurgeTrash, true);
    }
    FDeleter->SetFilters(filters);
}

// A bound not in use keeps its text in the edit, as a date picker keeps its date.
void TfrmPurgellTest::ShowFilters() {
    const TJobFilters& filters = FDeleter->GetFilters();
    ui->cbFiltersEnabled->setChecked(filters.AnyInUse());
    const auto show = [](QCheckBox& Use, QLineEdit& Edit, int64_t Value, std::string (*Format)(int64_t)) {
        Use.setChecked(Value >= 0);
        Edit.setEnabled(Value >= 0);
        if (Value >= 0) Edit.setText(QString::fromStdString(Format(Value)));
    };
    show(*ui->cbOlderThan, *ui->edOlderThan, filters.OlderThan, FormatTimeSpan);
    show(*ui->cbNewerThan, *ui->edNewerThan, filters.NewerThan, FormatTimeSpan);
    show(*ui->cbLargerThan, *ui->edLargerThan, filters.LargerThan, FormatSize);
    show(*ui->cbSmallerThan, *ui->edSmallerThan, filters.SmallerThan, FormatSize);
    ui->meExcludeMasks->setPlainText(MemoText(filters.ExcludeMasks));
    ui->meSkipFolders->setPlainText(MemoText(filters.SkipFolderMasks));
    ui->cbIncludeHidden->setChecked(filters.ShowHidden);
    ui->cbRemoveEmptied->setChecked(filters.RemoveEmptiedFolders);
    ui->cbDeleteReadOnly->setChecked(filters.DeleteReadOnly);
    show(*ui->cbKeepNewest, *ui->edKeepNewest, filters.KeepNewest > 0 ? filters.KeepNewest : -1, FormatCount);
    show(*ui->cbMaxTotal, *ui->edMaxTotal, filters.MaxTotal, FormatSize);
    // Its text as the job file writes it: a percentage, or a size.
    const bool percent = filters.MinFreePercent >= 0;
    show(*ui->cbMinFree, *ui->edMinFree, percent ? filters.MinFreePercent : filters.MinFree,
         percent ? FormatPercent : FormatSize);
    ui->cmbAgeBy->setCurrentIndex(static_cast<int>(filters.AgeBy));
    show(*ui->cbPurgeTrash, *ui->edPurgeTrash, filters.PurgeTrashAfter, FormatTimeSpan);
    ui->pnlFilters->setEnabled(filters.AnyInUse());
}

// ---- What else is in force ----------------------------------------------------------------

// The date bounds as a run would apply them: the engine's switches decide (after "Clea&r All" the
// tab may still show them ticked), the pickers give the value when their boxes pass it on.
QStringList TfrmPurgellTest::AlsoParts() const {
    QStringList parts;
    const bool passed = ui->cbAdvancedEnabled->isChecked();
    const auto bound = [&](const char* Word, bool InUse, const QCheckBox& Box, const QDateEdit& Date,
                           const QTimeEdit& Time, TDateTime EngineDate, TDateTime EngineTime) {
        if (!FDeleter->GetAdvanced() || !InUse) return;
        const TDateTime value = passed && Box.isChecked() ? DateTimeOf(Date.date()) + DateTimeOf(Time.time())
                                                          : EngineDate + EngineTime;
        parts << QString::fromLatin1(Word) + QString::fromStdString(DateTimeToStr(value));
    };
    bound("from ", FDeleter->GetUseFromDate(), *ui->cbFromDate, *ui->fromDate, *ui->fromTime, FDeleter->GetFromDate(),
          FDeleter->GetFromTime());
    bound("to ", FDeleter->GetUseToDate(), *ui->cbToDate, *ui->toDate, *ui->toTime, FDeleter->GetToDate(),
          FDeleter->GetToTime());
    if (ui->cbFiltersEnabled->isChecked()) {
        // A rule whose edit is empty is not named: the run refuses it and says so.
        const auto value = [&](const char* Words, const QCheckBox& Box, const QLineEdit& Edit) {
            if (Box.isChecked() && !IsBlank(Edit.text())) parts << QString::fromLatin1(Words) + Edit.text().trimmed();
        };
        value("older than ", *ui->cbOlderThan, *ui->edOlderThan);
        value("newer than ", *ui->cbNewerThan, *ui->edNewerThan);
        value("larger than ", *ui->cbLargerThan, *ui->edLargerThan);
        value("smaller than ", *ui->cbSmallerThan, *ui->edSmallerThan);
        const auto masks = [&](const char* Words, const QPlainTextEdit& Memo) {
            QStringList lines;
            for (const std::string& mask : MaskLines(Memo)) lines << QString::fromStdString(mask);
            if (!lines.isEmpty()) parts << QString::fromLatin1(Words) + lines.join(QStringLiteral(" or "));
        };
        masks("excluding ", *ui->meExcludeMasks);
        masks("skipping folders ", *ui->meSkipFolders);
        if (ui->cbIncludeHidden->isChecked()) parts << QStringLiteral("with hidden names");
        if (ui->cbRemoveEmptied->isChecked()) parts << QStringLiteral("removing emptied folders");
        if (ui->cbDeleteReadOnly->isChecked()) parts << QStringLiteral("with read-only files");
        value("keeping the newest ", *ui->cbKeepNewest, *ui->edKeepNewest);
        value("keeping under a total of ", *ui->cbMaxTotal, *ui->edMaxTotal);
        value("keeping free on the disk ", *ui->cbMinFree, *ui->edMinFree);
        if (const TAgeBasis basis = AgeBasisOf(*ui->cmbAgeBy); basis != TAgeBasis::Mtime)
            parts << QStringLiteral("ageing by ") + QString::fromLatin1(AgeBasisName(basis));
        value("then purging Purgell's trash entries older than ", *ui->cbPurgeTrash, *ui->edPurgeTrash);
    }
    if (ui->cbTrash->isChecked()) parts << QStringLiteral("to the trash");
    return parts;
}

void TfrmPurgellTest::ShowAlso() {
    if (!FDeleter) return;  // the controls' start values are set before the engine exists
    const QStringList parts = AlsoParts();
    ui->lbAlso->setText(parts.isEmpty() ? QString() : QStringLiteral("Also: ") + parts.join(QStringLiteral(", ")));
    ui->lbAlso->setVisible(!parts.isEmpty());
}

// ---- File menu ------------------------------------------------------------------------------

namespace {

// Every finding the check of the job file gives (as purgell --check words them); one that says the
// file could not be read again to check it when that fails.
std::vector<TJobFinding> FindingsOf(const std::string& Path) {
    try {
        return CheckJobFile(Path);
    } catch (const EInOutError& e) {
        return {{0, "the job file could not be read again to check it: " +
                        (e.Cause().empty() ? std::string(e.what()) : e.Cause())}};
    }
}

// Where the status bar points after an open: the first finding, "; line 7: unknown key ...", and
// how many more the warning lists.
QString FirstFinding(const std::vector<TJobFinding>& Findings) {
    if (Findings.empty()) return {};
    const TJobFinding& first = Findings.front();
    QString text = QStringLiteral("; ") + (first.Line > 0 ? QStringLiteral("line %1: ").arg(first.Line) : QString()) +
                   QString::fromStdString(first.Message);
    if (Findings.size() > 1) text += QStringLiteral(" (and %1 more)").arg(Findings.size() - 1);
    return text;
}

}  // namespace

void TfrmPurgellTest::miOpenClick() {
    const std::optional<QString> path = Dialogs().ExecuteOpenDialog(this);
    if (!path) return;
    const QString name = QFileInfo(*path).fileName();
    FDeleter->SetFileName(ToStd(*path));
    int code = 0;
    try {
        code = FDeleter->LoadJob();
    } catch (const EConvertError&) {
        // The error report says what did not read; the status bar where.
        FStatus->setText(NotOpenedPrefix + name + FirstFinding(FindingsOf(ToStd(*path))));
        JobChanged();
        throw;
    }
    JobChanged();  // a load that fails may still have taken the file's advanced settings
    const std::vector<TJobFinding> findings = FindingsOf(ToStd(*path));
    if (code != 0) {
        FStatus->setText(NotOpenedPrefix + name + QStringLiteral(": ") +
                         QString::fromStdString(FDeleter->LoadFailureReason()) + FirstFinding(findings));
        return;
    }
    FDeleter->GetDirectories(ui->meDirs->Lines());
    FDeleter->GetMasks(ui->meMasks->Lines());
    ui->edMask->clear();
    ui->cbPreview->setChecked(FDeleter->GetPreview());
    ui->cbTrash->setChecked(FDeleter->GetTrash());
    ui->cbRecDirs->setChecked(FDeleter->GetRecursive());
    ShowAdvancedOptions();
    ShowFilters();
    JobChanged();
    ShowJobFile(*path);
    FStatus->setText(QStringLiteral("Opened ") + name + FirstFinding(findings));
    // The job as opened may not be what its text suggests: one warning names the lines (and the
    // bounds that did not read).
    if (!findings.empty()) ShowJobFindings(this, findings, FDeleter->UnreadableBounds());
    else if (!FDeleter->UnreadableBounds().empty()) ShowUnreadableBounds(this, FDeleter->UnreadableBounds());
}

// The job's file beside the window's caption, which stays as it is: its name in the menu bar's
// corner, its path in the tool tip.
void TfrmPurgellTest::ShowJobFile(const QString& Path) {
    FJobFile->setText(QFileInfo(Path).fileName());
    FJobFile->setToolTip(QStringLiteral("The job's file: ") + Path);
}

void TfrmPurgellTest::miSaveClick() {
    // An installed program's jobs folder is made when the user first saves.
    if (FSaveDialogInJobsFolder) MakeJobsFolder(FSaveDialogInitialDir);
    const std::optional<QString> path = Dialogs().ExecuteSaveDialog(this, FSaveDialogInitialDir);
    if (!path) return;
    if (FileExists(ToStd(*path)) && !ConfirmReplace(this, *path)) return;
    ApplyDateRange();
    ApplyFilters();
    FDeleter->SetFileName(ToStd(*path));
    const int code = FDeleter->SaveJob();
    if (code == 0) {
        ShowJobFile(*path);
        FStatus->setText(QStringLiteral("Saved ") + QFileInfo(*path).fileName());
        return;
    }
    ShowSaveError(this, code);
    if (!FDeleter->SaveFailureReason().empty())
        FStatus->setText(QStringLiteral("Not saved: ") + QString::fromStdString(FDeleter->SaveFailureReason()));
}

// The files go back through the engine, on this thread with the window kept alive as during a
// run; each line is a path restored or "NOT RESTORED: " and a path. With "Preview" ticked it only
// lists.
void TfrmPurgellTest::miUndoLastRunClick() {
    const QScopedValueRollback<bool> running(FRunning, true);
    const bool preview = FDeleter->GetPreview();
    TUndoOutcome outcome;
    {
        TUndoProgress progress(ui->meDeletedFiles->Lines(), *FStatus, preview);
        outcome = FDeleter->UndoLastTrashRun(progress, false);
    }
    FSpace->clear();
    ShowUndoable();
    if (!outcome.Refusal.empty()) {
        FStatus->setText(QStringLiteral("Nothing undone: ") + QString::fromStdString(outcome.Refusal));
        return;
    }
    if (!outcome.Found) {
        FStatus->setText(outcome.Refusal.empty() ? QStringLiteral("No trash run to undo.")
                                                 : QStringLiteral("Not undone: ") + QString::fromStdString(outcome.Refusal));
        return;
    }
    const QLocale locale;
    const auto files = [&](long N) {
        return N == 1 ? QStringLiteral("1 file") : locale.toString(static_cast<qlonglong>(N)) + QStringLiteral(" files");
    };
    // Which run: when it started, its job file, and how many files it had in the trash.
    QString run = QStringLiteral(" of the trash run of ") +
                  QString::fromStdString(DateTimeToStr(UnixTimeToDateTime(static_cast<std::time_t>(outcome.Started))));
    const QString job = outcome.JobFile.empty() ? QString() : QFileInfo(QString::fromStdString(outcome.JobFile)).fileName();
    run += QStringLiteral(" (") + (job.isEmpty() ? QString() : job + QStringLiteral(", ")) +
           files(outcome.Restored + outcome.NotRestored) + QStringLiteral(")");
    FStatus->setText((preview ? QStringLiteral("Preview: ") + files(outcome.Restored) + QStringLiteral(" would be restored, ")
                              : files(outcome.Restored) + QStringLiteral(" restored, ")) +
                     locale.toString(outcome.NotRestored) + QStringLiteral(" not restored") + run + u'.');
}

void TfrmPurgellTest::btnStatusDetailsClick() { ShowStatusDetails(this, FStatus->text()); }

void TfrmPurgellTest::ShowUndoable() { ui->miUndoLastRun->setEnabled(TPurgell::CanUndoTrashRun()); }
