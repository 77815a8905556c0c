// Deleting to the Trash, and putting the last image deleted that way back: into its folder,
// never over a file that has taken its name, and into the strip where it was.

#include "imaging/RenameNoReplace.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn {

namespace {

const QString filesFolder = QStringLiteral("files");
const QString infoFolder = QStringLiteral("info");

// The information file the Trash keeps beside a trashed copy: <trash>/info/<name>.trashinfo,
// where <trash> holds the "files" folder the copy is in.
QString infoFileOf(const QString& pathInTrash) {
    const QFileInfo copy(pathInTrash);
    return QFileInfo(copy.path()).path() + QLatin1Char('/') + infoFolder + QLatin1Char('/') +
           copy.fileName() + QStringLiteral(".trashinfo");
}

bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(platform::nativeName(path).constData(), &status) == 0;
}

bool inATrash(const QString& pathInTrash) {
    const QFileInfo copy(pathInTrash);
    return copy.isAbsolute() && copy.dir().dirName() == filesFolder &&
           exists(infoFileOf(pathInTrash));
}

// Moves the file at `path` to the Trash; an empty string, or why it could not.
QString moveToTrash(const QString& path, QString& pathInTrash) {
    // Qt names files by their text: a stray byte would name another file, or none.
    if (platform::holdsRawBytes(path))
        return QStringLiteral("its name is not text the Trash can keep");
    // Where no Trash folder can be made, Qt 6.4 moves the file into "files" under the
    // working folder and calls it trashed. Such a move is put back and counts as failed.
    const bool hadFiles = QFileInfo::exists(filesFolder);
    const bool hadInfo = QFileInfo::exists(infoFolder);
    // Qt makes the home Trash but not the folder above it, which a new account may lack.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (!file.moveToTrash())
        return file.errorString();
    pathInTrash = file.fileName();
    if (inATrash(pathInTrash))
        return {};
    const QString stray = QFileInfo(pathInTrash).absoluteFilePath();
    if (imaging::renameNoReplace(platform::nativePath(stray), platform::nativePath(path)) != 0)
        return QStringLiteral("no Trash folder could be used, and it is now at \"%1\"")
            .arg(platform::shownName(stray));
    ::unlink(platform::nativeName(infoFileOf(stray)).constData());
    if (!hadFiles)
        ::rmdir(platform::nativeName(filesFolder).constData()); // only when left empty
    if (!hadInfo)
        ::rmdir(platform::nativeName(infoFolder).constData());
    return QStringLiteral("no Trash folder could be used");
}

void tellUndo(const QString& text) {
    platform::Prompter::tell(nullptr, platform::Prompt::Kind::Warning,
                             QStringLiteral("Undo Delete"), text);
}

} // namespace

bool KvImageGroup::TrashImage(int index, QString* why) {
    index = resolve(index);
    if (index < 0 || index >= Files.size())
        return false;
    const QString path = Files.at(index);
    QString pathInTrash;
    const QString problem = moveToTrash(path, pathInTrash);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    removeListed(index);
    trashed = TrashedImage{path, index, pathInTrash};
    Q_EMIT UndoDeleteChanged();
    return true;
}

bool KvImageGroup::UndoDelete() {
    if (!trashed || closing)
        return false;
    if (SettleBeforeMove && !SettleBeforeMove())
        return false;
    if (!trashed || closing)
        return false; // the question let the folder change or the window close
    const TrashedImage image = *trashed;
    const QString shown = platform::shownName(QFileInfo(image.path).fileName());
    if (!exists(image.pathInTrash)) {
        tellUndo(
            QStringLiteral("\"%1\" is no longer in the Trash and cannot be put back.").arg(shown));
        forgetTrashed();
        return false;
    }
    const int error = imaging::renameNoReplace(platform::nativePath(image.pathInTrash),
                                               platform::nativePath(image.path));
    if (error == EEXIST) {
        tellUndo(QStringLiteral("A file named \"%1\" already exists. The deleted image stays in "
                                "the Trash.")
                     .arg(shown));
        return false;
    }
    if (error != 0) {
        tellUndo(QStringLiteral("\"%1\" could not be put back from the Trash: %2.")
                     .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Without its information file the Trash would list an entry whose file is gone.
    ::unlink(platform::nativeName(infoFileOf(image.pathInTrash)).constData());
    forgetTrashed();
    if (!image.path.startsWith(Folder) || Folder.isEmpty())
        return true;
    const int index = std::clamp(image.index, 0, int(Files.size()));
    insertImage(index, image.path.mid(Folder.size()));
    if (strip)
        selectInStrip(index);
    SelectImage(strip, index);
    return true;
}

void KvImageGroup::insertImage(int index, const QString& name) {
    // The strip only appends: the images from `index` on are listed again after this one.
    QStringList names{name};
    names += Names.mid(index);
    for (int i = int(Files.size()) - 1; i >= index; --i) {
        Names.removeAt(i);
        Files.removeAt(i);
        thumbOrder.Remove(i);
        if (strip)
            strip->removeItem(i);
    }
    if (CurrentIndex >= index)
        ++CurrentIndex;
    appendImages(names);
}

void KvImageGroup::forgetTrashed() {
    if (!trashed)
        return;
    trashed.reset();
    Q_EMIT UndoDeleteChanged();
}

} // namespace vistorn
