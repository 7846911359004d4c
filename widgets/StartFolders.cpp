#include "StartFolders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// True for an absolute path; the XDG Base Directory Specification ignores a relative one.
bool Usable(const QString& Path) { return Path.startsWith(u'/'); }

}  // namespace

TStartFolders ChooseStartFolders(const QString& ProgramFolder, bool ProgramFolderWritable, const QString& Home,
                                 const QString& ConfigHome) {
    if (ProgramFolderWritable || !Usable(Home)) return {ProgramFolder, ProgramFolder, false};
    const QString config = Usable(ConfigHome) ? ConfigHome : Home + QStringLiteral("/.config");
    return {Home, config + QStringLiteral("/purgell/jobs"), true};
}

TStartFolders StartFoldersOfThisProgram() {
    const QString folder = QCoreApplication::applicationDirPath();
    // The effective user's right, as opening a file there would check it.
    const bool writable = faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0;
    return ChooseStartFolders(folder, writable, QString::fromLocal8Bit(qgetenv("HOME")),
                              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
}

bool MakeJobsFolder(const QString& Folder) {
    return QDir().mkpath(Folder);
}
