/*
 * Each dialog call records what it was asked and takes the next scripted answer, or Cancel when
 * the script has run out.
 */
#include "ScriptedDialogs.h"

namespace {

template <typename T, typename TDefault>
T Next(std::deque<T>& Script, TDefault Default) {
    if (Script.empty()) return Default;
    T value = Script.front();
    Script.pop_front();
    return value;
}

}  // namespace

// The request is recorded even when no answer is left.
TModalResult TScriptedDialogs::MessageBox(QWidget*, const TMessageRequest& Request) {
    Shown.push_back(Request);
    return Next(Answers, TModalResult::Cancel);
}

std::optional<QString> TScriptedDialogs::ExecuteOpenDialog(QWidget*) {
    ++OpenDialogs;
    return Next(OpenPaths, std::nullopt);
}

std::optional<QString> TScriptedDialogs::ExecuteSaveDialog(QWidget*, const QString& InitialDir) {
    SaveInitialDirs.push_back(InitialDir);
    return Next(SavePaths, std::nullopt);
}
