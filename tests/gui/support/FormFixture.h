// A test fixture that creates the real main window under Qt's offscreen platform with scripted
// dialogs and pinned date formats, and drives it the way a user does: clicks, typing, double
// clicks in the directory list box.
#pragma once

#include "DateTime.h"
#include "ScriptedDialogs.h"
#include "TempTree.h"
#include "testPurgell.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TDirectoryListBox;
class TMemo;

// Double clicks line Row of List with the mouse.
void DoubleClickLine(TDirectoryListBox& List, int Row);

class TFormTest : public ::testing::Test {
protected:
    TFormTest();
    ~TFormTest() override;

    // Creates and shows the window (tests that care change the working directory first).
    void CreateForm();
    TfrmPurgellTest& Form();

    // The control named Name, of type T; the test fails when there is none.
    template <typename T>
    T& Find(const QString& Name) {
        T* control = Form().findChild<T*>(Name);
        if (control == nullptr) {
            ADD_FAILURE() << "the window has no control named " << Name.toStdString();
            throw std::runtime_error("missing control");
        }
        return *control;
    }

    // Brings the control's tab to the front and clicks it with the mouse.
    void Click(const QString& Name);
    // Replaces edMask's text by typing Text.
    void TypeMask(const QString& Text);
    // Opens Path in the directory list box by double clicks, from the root down.
    void OpenFolder(const QString& Path);
    // The road to a job: open Folder, "&Add", then each mask typed and "A&dd".
    void AddJob(const std::string& Folder, const std::vector<QString>& Masks);
    void TriggerMenu(const QString& Name);

    std::vector<std::string> Lines(const QString& MemoName);
    QString Caption(const QString& LabelName);
    QString StatusText();

    TScriptedDialogs FDialogs;
    TTempTree FTree;

private:
    TDialogServiceOverride FDialogsInUse{FDialogs};
    TFormatSettings FSavedFormats;
    std::string FSavedCwd;
    std::unique_ptr<TfrmPurgellTest> FForm;
};

// A path as the window takes it.
inline QString Q(const std::string& S) { return QString::fromStdString(S); }
