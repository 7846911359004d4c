// The one service through which the window shows message boxes and the open and save dialogs,
// so that tests can answer them; the program uses Qt's standard dialogs.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

enum class TMsgDlgType { Warning, Error, Confirmation, Information };  // icon: exclamation, stop, question mark, "i"
enum class TMsgDlgButtons { YesNo, Ok };                   // "&Yes" (default) and "&No" (Escape); "OK"
enum class TModalResult { Yes, No, Ok, Cancel };           // Cancel: the box was closed otherwise

struct TMessageRequest {
    QString Caption;
    QString Text;  // line breaks as CR LF
    TMsgDlgType Type = TMsgDlgType::Error;
    TMsgDlgButtons Buttons = TMsgDlgButtons::Ok;
    bool CentreOnScreen = false;  // otherwise centred over its owner
};

class TDialogService {
public:
    virtual ~TDialogService() = default;

    virtual TModalResult MessageBox(QWidget* Owner, const TMessageRequest& Request) = 0;
    // The chosen path, or nothing when the user cancels. The filters JobFilesFilter (first) and
    // AllFilesFilter; no check that the file or its folder exists: a typed name comes back as typed.
    virtual std::optional<QString> ExecuteOpenDialog(QWidget* Owner) = 0;
    // The same for saving; no overwrite prompt of its own; with JobFilesFilter chosen, a name
    // without a suffix gets ".job" (WithJobSuffix). InitialDir is where the dialog opens the first
    // time; later it opens where the user left it.
    virtual std::optional<QString> ExecuteSaveDialog(QWidget* Owner, const QString& InitialDir) = 0;
};

QString JobFilesFilter();  // "Job files (*.job)"
QString AllFilesFilter();  // "All files (*)"
// Path, with ".job" added when its file name has no suffix.
QString WithJobSuffix(const QString& Path);

// The service in use: Qt's standard dialogs unless a TDialogServiceOverride is alive.
TDialogService& Dialogs();

// Puts Service in place for the life of the object and then restores the one before.
class TDialogServiceOverride {
public:
    explicit TDialogServiceOverride(TDialogService& Service);
    ~TDialogServiceOverride();
    TDialogServiceOverride(const TDialogServiceOverride&) = delete;
    TDialogServiceOverride& operator=(const TDialogServiceOverride&) = delete;

private:
    TDialogService* FSaved;
};

// Whether Qt would show the desktop portal's file dialogs (in a Flatpak or Snap sandbox, or with
// QT_QPA_PLATFORMTHEME naming the portal). The portal's save dialog asks before it replaces a
// file, and offers no way to keep it from asking.
bool PortalFileDialogs();

// Qt's QMessageBox, and QFileDialog with the desktop's own file dialogs where the platform offers
// them (Qt's GTK and KDE dialogs, which keep the rules above; an open dialog there may refuse a
// typed name that names no file), Qt's own dialog elsewhere. The save dialog is Qt's own where
// the desktop's would ask a second time whether to replace a file (PortalFileDialogs).
class TStandardDialogs final : public TDialogService {
public:
    TModalResult MessageBox(QWidget* Owner, const TMessageRequest& Request) override;
    std::optional<QString> ExecuteOpenDialog(QWidget* Owner) override;
    std::optional<QString> ExecuteSaveDialog(QWidget* Owner, const QString& InitialDir) override;

private:
    std::optional<QString> Execute(QFileDialog& Dialog, QString& LastDir);
    QString FLastOpenDir;  // empty: the working directory, Qt's default
    QString FLastSaveDir;
};
