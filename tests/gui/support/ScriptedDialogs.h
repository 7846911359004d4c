// A dialog service for tests: message boxes and file dialogs answer from a script, and everything
// the window asked is recorded.
#pragma once

#include "Dialogs.h"

#include <deque>
#include <optional>
#include <vector>

class TScriptedDialogs final : public TDialogService {
public:
    // Answers to the message boxes, in order; a box shown when none is left is closed (Cancel).
    std::deque<TModalResult> Answers;
    // Paths the open and save dialogs return, in order; nothing (or none left) means Cancel.
    std::deque<std::optional<QString>> OpenPaths;
    std::deque<std::optional<QString>> SavePaths;

    std::vector<TMessageRequest> Shown;  // every message box, in order
    std::vector<QString> SaveInitialDirs;  // the initial folder of each save dialog
    int OpenDialogs = 0;

    TModalResult MessageBox(QWidget* Owner, const TMessageRequest& Request) override;
    std::optional<QString> ExecuteOpenDialog(QWidget* Owner) override;
    std::optional<QString> ExecuteSaveDialog(QWidget* Owner, const QString& InitialDir) override;
};
