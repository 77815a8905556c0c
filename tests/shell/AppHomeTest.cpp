/*
 * Tests how the program picks, recognises and fills its home folder. ChooseAppHome takes, in
 * order: an explicit option, an environment value, the program folder for a copy that is not
 * installed, and otherwise "vistorn/" under the user data folder. Its seedAll flag is set only in
 * the user-data case. IsInstalledCopy and ShippedDataFolder tell an installed prefix from a build
 * tree by the files beside the program. SeedAppHome copies shipped files that are missing from the
 * home, leaving existing ones alone, and copies only the help when seedAll is false.
 */
#include "shell/AppHome.h"

#include "TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

TEST(ChooseAppHome, OptionThenEnvironmentThenWritableProgramFolderThenUserData) {
    test::TempFolder program;
    // This user folder never exists; it is used only as a path prefix. The results show a trailing
    // slash added to every chosen folder.
    const QString user = "/nonexistent-user-data";
    EXPECT_EQ(ChooseAppHome("/opt/a", "/opt/b", program.path(), user).folder,
              QStringLiteral("/opt/a/"));
    EXPECT_EQ(ChooseAppHome("", "/opt/b", program.path(), user).folder, QStringLiteral("/opt/b/"));
    const AppHome portable = ChooseAppHome("", "", program.path(), user);
    EXPECT_EQ(portable.folder, program.path());
    EXPECT_FALSE(portable.seedAll);
    const AppHome installed = ChooseAppHome("", "", "/nonexistent-program", user);
    EXPECT_EQ(installed.folder, QStringLiteral("/nonexistent-user-data/vistorn/"));
    EXPECT_TRUE(installed.seedAll);
}

// An install keeps its files in the user's data folder even when its bin folder is
// writable (root, or an install into the user's own prefix), and finds its shipped data
// beside bin/ wherever the prefix was moved.
TEST(ChooseAppHome, AnInstalledProgramNeverKeepsFilesBesideItself) {
    test::TempFolder prefix;
    // A bin/ holding the program with share/vistorn/ next to it marks an installed prefix,
    // whatever the folder permissions.
    prefix.write("bin/vistorn", "x");
    prefix.write("share/vistorn/help.dat", "x");
    const QString program = prefix.file("bin");
    EXPECT_TRUE(IsInstalledCopy(program));
    const AppHome installed = ChooseAppHome("", "", program, "/nonexistent-user-data");
    EXPECT_EQ(installed.folder, QStringLiteral("/nonexistent-user-data/vistorn/"));
    EXPECT_TRUE(installed.seedAll);
    EXPECT_EQ(ShippedDataFolder(program), prefix.file("share/vistorn/"));
    // --home still wins.
    EXPECT_EQ(ChooseAppHome("/opt/a", "", program, "/u").folder, QStringLiteral("/opt/a/"));

    test::TempFolder buildTree;
    // A data/ folder holding help.dat beside the program marks a build tree. Shipped data is then
    // read from data/.
    buildTree.write("data/help.dat", "x");
    EXPECT_FALSE(IsInstalledCopy(buildTree.path()));
    EXPECT_EQ(ShippedDataFolder(buildTree.path()), buildTree.file("data/"));
}

// The user's own app.inf stays as it was, while every file the home lacks is copied in. An empty
// result means nothing went wrong.
TEST(SeedAppHome, LaysDownMissingFilesAndNeverOverwritesTheUsers) {
    test::TempFolder shipped;
    test::TempFolder user;
    for (const char* name : {"app.inf", "colors.dat", "help.dat", "help.htm"})
        shipped.write(name, QByteArray("shipped ") + name);
    user.write("vistorn/app.inf", "mine");
    const QString home = user.file("vistorn/");

    EXPECT_TRUE(SeedAppHome(home, shipped.path(), true).isEmpty());
    EXPECT_EQ(user.read("vistorn/app.inf"), QByteArray("mine"));
    EXPECT_EQ(user.read("vistorn/colors.dat"), QByteArray("shipped colors.dat"));
    EXPECT_EQ(user.read("vistorn/help.htm"), QByteArray("shipped help.htm"));
}

TEST(SeedAppHome, AChosenHomeGetsTheHelpButNoSettings) {
    test::TempFolder shipped;
    test::TempFolder home;
    for (const char* name :
         {"app.inf", "colors.dat", "help.dat", "help.htm", "help-main-window.png"})
        shipped.write(name, "x");
    SeedAppHome(home.path(), shipped.path(), false);
    EXPECT_TRUE(QFileInfo::exists(home.file("help.dat")));
    EXPECT_TRUE(QFileInfo::exists(home.file("help-main-window.png")));
    EXPECT_FALSE(QFileInfo::exists(home.file("app.inf")));
    EXPECT_FALSE(QFileInfo::exists(home.file("colors.dat")));
}

} // namespace
