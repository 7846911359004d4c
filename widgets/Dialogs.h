// The one service through which the window shows message boxes and the open and save dialogs,
// so that tests can answer them; the program uses Qt's standard dialogs.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

enum class TMsgDlgType { Warning, Error, Confirmation };  // icon: exclamation, stop, question mark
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
    // The chosen path, or nothing when the user cancels. No filter, no default extension, no
    // check that the file or its folder exists: a typed name comes back as typed.
    virtual std::optional<QString> ExecuteOpenDialog(QWidget* Owner) = 0;
    // The same for saving; no overwrite prompt of its own. InitialDir is where the dialog opens
    // the first time; later it opens where the user left it.
    virtual std::optional<QString> ExecuteSaveDialog(QWidget* Owner, const QString& InitialDir) = 0;
};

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

// Qt's QMessageBox and QFileDialog (Qt's own file dialog, so that the rules above hold on every
// desktop).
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
