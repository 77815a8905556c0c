// Renaming an image of the open folder: the new name is checked, and the file is renamed
// without replacing another, on file systems that refuse renameat2's flag too.

#include "image/KvImageEn.h"
#include "imaging/RenameNoReplace.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace vistorn {

QString KvImageGroup::validatedNewName(const QString& oldName, const QString& newName) const {
    if (newName.isEmpty() || newName == oldName)
        return {};
    QString problem;
    if (newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
        newName == QLatin1String(".."))
        problem = QStringLiteral("\"%1\" is not a valid file name.").arg(newName);
    else if (struct stat status{};
             ::lstat(platform::nativeName(Folder + newName).constData(), &status) == 0)
        problem =
            QStringLiteral("A file named \"%1\" already exists. Nothing was renamed.").arg(newName);
    if (problem.isEmpty())
        return newName;
    platform::Prompter::tell(nullptr, platform::Prompt::Kind::Warning,
                             QStringLiteral("Rename File"), problem);
    return {};
}

bool KvImageGroup::RenameImage(const QString& givenName, int index, bool ask) {
    index = resolve(index);
    if (index < 0 || index >= Names.size())
        return false;
    const QString oldName = Names.at(index);
    const QString dir = QFileInfo(Files.at(index)).path() + QLatin1Char('/');
    QString newName = givenName;
    if (ask)
        newName = platform::Prompter::askText(nullptr, QStringLiteral("Rename File"),
                                              QStringLiteral("New File Name"), oldName)
                      .value_or(oldName);
    newName = validatedNewName(oldName, newName);
    if (newName.isEmpty())
        return false;
    // Never replaces an existing file, unlike a plain rename(2), even one made since the check.
    if (imaging::renameNoReplace(platform::nativePath(dir + oldName),
                                 platform::nativePath(dir + newName)) != 0) {
        platform::Prompter::tell(
            nullptr, platform::Prompt::Kind::Warning, QStringLiteral("Rename File"),
            QStringLiteral("\"%1\" could not be renamed.").arg(platform::shownName(oldName)));
        return false;
    }
    const QString oldPath = Files.at(index);
    Names[index] = newName;
    Files[index] = dir + newName;
    if (index == CurrentIndex)
        CurrentFile = dir + newName;
    // The viewer follows the file: an unsaved edit is settled against the renamed file.
    if (viewerImage)
        viewerImage->FileRenamed(oldPath, dir + newName);
    if (strip) {
        strip->setItemSource(index, dir + newName);
        strip->setItemCaption(index, platform::shownName(newName));
    }
    return true;
}

} // namespace vistorn
