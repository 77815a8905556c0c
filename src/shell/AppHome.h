#pragma once
// Where the program keeps app.inf, colors.dat, the help files and the
// thumbnail cache: a folder named on the command line or in VISTORN_HOME, the
// program's own folder when it is writable and no install (a build tree or a portable
// copy), or else the user's data folder, seeded from the installed data files.

#include <QString>
#include <QStringList>

namespace vistorn {

struct AppHome {
    QString folder;       // ends with "/"
    bool seedAll = false; // an installed copy: every shipped file is laid down when missing
};

AppHome ChooseAppHome(const QString& homeOption, const QString& homeEnvironment,
                      const QString& programFolder, const QString& userDataFolder);

// Whether the program runs from an install: its shipped data lies in the share folder
// that the install rules put beside its bin folder.
bool IsInstalledCopy(const QString& programFolder);

// The files a fresh folder gets from the shipped data.
QStringList ShippedFiles(bool seedAll);

// Copies each shipped file that is missing in `home` from `shippedFolder`;
// returns the names that could not be copied.
QStringList SeedAppHome(const QString& home, const QString& shippedFolder, bool seedAll);

// The folder that holds the shipped data: beside the program in a build tree,
// or the install's share folder.
QString ShippedDataFolder(const QString& programFolder);

} // namespace vistorn
