/*
 * Routes every message box and file dialog through one replaceable service. Current() holds a
 * pointer to the service in use, which starts as a static TStandardDialogs; TDialogServiceOverride
 * swaps in another and puts the old one back when it ends. TStandardDialogs builds a QMessageBox
 * from a TMessageRequest and maps the clicked button to a TModalResult. The open and save dialogs
 * share Execute, which sets the filters, starts in the folder last used, remembers the folder on
 * acceptance and adds ".job" when saving with the job filter.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Both statics are function-local, so the standard service exists before the first Dialogs() call
// needs it.
TDialogService*& Current() {
    static TStandardDialogs standard;
    static TDialogService* current = &standard;
    return current;
}

QMessageBox::Icon IconOf(TMsgDlgType Type) {
    switch (Type) {
        case TMsgDlgType::Warning: return QMessageBox::Warning;
        case TMsgDlgType::Error: return QMessageBox::Critical;
        case TMsgDlgType::Confirmation: return QMessageBox::Question;
        case TMsgDlgType::Information: return QMessageBox::Information;
    }
    // Reached only for a value outside the enumerators, which gives a box with no icon.
    return QMessageBox::NoIcon;
}

}  // namespace

QString JobFilesFilter() { return QStringLiteral("Job files (*.job)"); }
QString AllFilesFilter() { return QStringLiteral("All files (*)"); }

// Reads only the environment: the platform theme variable, or the variables a Flatpak or Snap
// sandbox sets.
bool PortalFileDialogs() {
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    return theme.contains(QStringLiteral("xdgdesktopportal")) || theme.contains(QStringLiteral("flatpak")) ||
           theme.contains(QStringLiteral("snap")) || qEnvironmentVariableIsSet("FLATPAK_ID") ||
           qEnvironmentVariableIsSet("SNAP");
}

TDialogService& Dialogs() { return *Current(); }

// The service in place is saved before it is replaced, so nested overrides restore correctly only
// when they end in reverse order of creation.
TDialogServiceOverride::TDialogServiceOverride(TDialogService& Service) : FSaved(Current()) {
    Current() = &Service;
}

TDialogServiceOverride::~TDialogServiceOverride() { Current() = FSaved; }

TModalResult TStandardDialogs::MessageBox(QWidget* Owner, const TMessageRequest& Request) {
    // Without an owner Qt centres the box on the screen.
    QWidget* parent = Request.CentreOnScreen ? nullptr : (Owner ? Owner : QApplication::activeWindow());
    QMessageBox box(IconOf(Request.Type), Request.Caption,
                    QString(Request.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, parent);
    // Plain text always: a path such as "job <b>1.txt" shows as typed, and line breaks stay breaks.
    box.setTextFormat(Qt::PlainText);
    // Application-modal, so every window of the program is blocked until the box is answered.
    box.setWindowModality(Qt::ApplicationModal);
    if (Request.Buttons == TMsgDlgButtons::Ok) {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        // However an OK box is closed, the answer is Ok, since its one button is also the Escape
        // button.
        return TModalResult::Ok;
    }
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);  // Escape and the box's close button answer No
    box.exec();
    if (box.clickedButton() == yes) return TModalResult::Yes;
    if (box.clickedButton() == no) return TModalResult::No;
    // Cancel only when the box ended with neither button clicked.
    return TModalResult::Cancel;
}

QString WithJobSuffix(const QString& Path) {
    // Only the file name is checked: "notes.d/job" becomes "notes.d/job.job", while "a.txt" and
    // "job.job" stay as they are.
    return QFileInfo(Path).fileName().contains(u'.') ? Path : Path + QStringLiteral(".job");
}

std::optional<QString> TStandardDialogs::Execute(QFileDialog& Dialog, QString& LastDir) {
    Dialog.setFileMode(QFileDialog::AnyFile);  // a typed name that names no file is accepted
    Dialog.setNameFilters({JobFilesFilter(), AllFilesFilter()});
    if (!LastDir.isEmpty()) Dialog.setDirectory(LastDir);
    // A rejected dialog, or one that returns no selection, gives nothing and leaves LastDir
    // unchanged.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Remembered only on acceptance, so the next dialog of the same kind opens where this one
    // ended.
    LastDir = Dialog.directory().absolutePath();
    const QString chosen = Dialog.selectedFiles().first();
    // Saved as a job file, a name without a suffix gets ".job"; with "All files" it stays as typed.
    const bool asJob = Dialog.acceptMode() == QFileDialog::AcceptSave && Dialog.selectedNameFilter() == JobFilesFilter();
    return asJob ? WithJobSuffix(chosen) : chosen;
}

std::optional<QString> TStandardDialogs::ExecuteOpenDialog(QWidget* Owner) {
    QFileDialog dialog(Owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return Execute(dialog, FLastOpenDir);
}

std::optional<QString> TStandardDialogs::ExecuteSaveDialog(QWidget* Owner, const QString& InitialDir) {
    QFileDialog dialog(Owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the window asks itself
    // Qt's own dialog is used where the portal's would ask about replacing a file, which the
    // window asks about itself.
    dialog.setOption(QFileDialog::DontUseNativeDialog, PortalFileDialogs());
    // InitialDir applies only until a save folder has been remembered; after that Execute opens
    // the dialog in FLastSaveDir.
    if (FLastSaveDir.isEmpty()) dialog.setDirectory(InitialDir);
    return Execute(dialog, FLastSaveDir);
}
