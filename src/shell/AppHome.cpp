#include "shell/AppHome.h"

#include "platform/NativeNames.h"
#include "text/TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace vistorn {

namespace {
bool isWritableFolder(const QString& folder) {
    return QFileInfo(folder).isDir() &&
           ::access(platform::nativeName(folder).constData(), W_OK) == 0;
}

// The install's share folder as seen from the program's folder (bin/ → share/vistorn/).
QString installedDataFolder(const QString& programFolder) {
    return AddBackslash(
        QDir::cleanPath(AddBackslash(programFolder) + QStringLiteral(VISTORN_DATA_FROM_PROGRAM)));
}
} // namespace

bool IsInstalledCopy(const QString& programFolder) {
    return QFileInfo::exists(installedDataFolder(programFolder) + QStringLiteral("help.dat"));
}

AppHome ChooseAppHome(const QString& homeOption, const QString& homeEnvironment,
                      const QString& programFolder, const QString& userDataFolder) {
    const auto absolute = [](const QString& path) {
        return AddBackslash(QDir::cleanPath(QDir(path).absolutePath()));
    };
    if (!homeOption.isEmpty())
        return {absolute(homeOption), false};
    if (!homeEnvironment.isEmpty())
        return {absolute(homeEnvironment), false};
    // An installed program keeps nothing beside itself, even where it could (root, or an
    // install into a folder of the user's own): that folder is shared and holds programs.
    if (!IsInstalledCopy(programFolder) && isWritableFolder(programFolder))
        return {absolute(programFolder), false};
    return {absolute(userDataFolder + QStringLiteral("/vistorn")), true};
}

QStringList ShippedFiles(bool seedAll) {
    QStringList files = {QStringLiteral("help.dat"), QStringLiteral("help.htm"),
                         QStringLiteral("help-main-window.png"),
                         QStringLiteral("help-save-as.png")};
    if (seedAll)
        files << QStringLiteral("app.inf") << QStringLiteral("colors.dat");
    return files;
}

QStringList SeedAppHome(const QString& home, const QString& shippedFolder, bool seedAll) {
    QStringList failed;
    if (!QDir().mkpath(home))
        return ShippedFiles(seedAll);
    for (const QString& name : ShippedFiles(seedAll)) {
        const QString target = home + name;
        const QString source = AddBackslash(shippedFolder) + name;
        if (QFileInfo::exists(target) || !QFileInfo::exists(source) ||
            QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            continue;
        if (!QFile::copy(source, target))
            failed << name;
        else
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther);
    }
    return failed;
}

QString ShippedDataFolder(const QString& programFolder) {
    const QString besideProgram = AddBackslash(programFolder) + QStringLiteral("data/");
    if (QFileInfo::exists(besideProgram + QStringLiteral("help.dat")))
        return besideProgram;
    // Found from the program first, so a copy installed under another prefix finds its own.
    if (IsInstalledCopy(programFolder))
        return installedDataFolder(programFolder);
    return AddBackslash(QStringLiteral(VISTORN_DATA_DIR));
}

} // namespace vistorn
