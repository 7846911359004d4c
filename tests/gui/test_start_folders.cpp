// Where the folder tree and the save dialog start: in the program's folder for a build or a
// portable copy the user may write, in the home and the jobs folder for an installed program.
#include "StartFolders.h"
#include "TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(StartFolders, AnInstalledProgramStartsInTheHomeAndTheJobsFolder) {
    const QString bin = QStringLiteral("/usr/bin"), home = QStringLiteral("/home/ann");
    const struct {
        const char* Title;
        bool Writable;
        QString Home, ConfigHome;
        QString Tree, SaveDialog;
        bool Installed;
    } cases[] = {
        {"a build or a portable copy", true, home, QString(), bin, bin, false},
        {"installed", false, home, QString(), home, home + QStringLiteral("/.config/purgell/jobs"), true},
        {"installed, XDG_CONFIG_HOME set", false, home, QStringLiteral("/cfg"), home, QStringLiteral("/cfg/purgell/jobs"), true},
        {"installed, XDG_CONFIG_HOME relative (ignored)", false, home, QStringLiteral("cfg"), home,
         home + QStringLiteral("/.config/purgell/jobs"), true},
        {"installed, no home", false, QString(), QString(), bin, bin, false},
    };
    for (const auto& c : cases) {
        const TStartFolders start = ChooseStartFolders(bin, c.Writable, c.Home, c.ConfigHome);
        EXPECT_EQ(start.Tree, c.Tree) << c.Title;
        EXPECT_EQ(start.SaveDialog, c.SaveDialog) << c.Title;
        EXPECT_EQ(start.Installed, c.Installed) << c.Title;
    }
}

TEST(StartFolders, TheJobsFolderIsMadeWhenMissing) {
    TTempTree tree;
    const QString jobs = QString::fromStdString(tree.Path("config/purgell/jobs"));
    EXPECT_TRUE(MakeJobsFolder(jobs));
    EXPECT_TRUE(QDir(jobs).exists());
    EXPECT_TRUE(MakeJobsFolder(jobs)) << "an existing folder is fine";
    tree.File("file");
    EXPECT_FALSE(MakeJobsFolder(QString::fromStdString(tree.Path("file/jobs")))) << "a file in the way is an error";
}

}  // namespace
