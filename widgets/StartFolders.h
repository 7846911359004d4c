// Where the folder tree and the save dialog start. A build or a portable copy of the program in a
// folder the user may write starts both in the program's own folder; an installed program (its
// folder, such as /usr/bin, not writable to the user) starts the tree in the user's home and the
// save dialog in the user's jobs folder, $XDG_CONFIG_HOME/purgell/jobs (~/.config/purgell/jobs).
#pragma once

#include <QString>

struct TStartFolders {
    QString Tree;
    QString SaveDialog;
    bool Installed = false;  // the save dialog's folder is the jobs folder, made on the first save
};

// The start folders for a program in ProgramFolder; ProgramFolderWritable: whether the user may
// create files there. Home and ConfigHome as the environment gives them ($HOME, $XDG_CONFIG_HOME,
// either may be empty).
TStartFolders ChooseStartFolders(const QString& ProgramFolder, bool ProgramFolderWritable, const QString& Home,
                                 const QString& ConfigHome);
// The same for this process: its program's folder, its user and environment.
TStartFolders StartFoldersOfThisProgram();

// Makes Folder (and the folders above it) when missing; false when it cannot.
bool MakeJobsFolder(const QString& Folder);
