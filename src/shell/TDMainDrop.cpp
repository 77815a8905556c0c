// Opening a path after start: a file or folder dropped on the window.

#include "image/KvImageEn.h"
#include "platform/Prompter.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/ThumbStrip.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace vistorn {

namespace {
// The first local file or folder that exists among the dropped URLs; empty when none.
QString droppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}
} // namespace

void TDMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TDMain::dropEvent(QDropEvent* event) {
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opening may ask about an unsaved edit; the drag source is not kept waiting for that.
    QTimer::singleShot(0, this,
                       [this, path] { platform::Prompter::guard(this, [&] { OpenPath(path); }); });
}

void TDMain::OpenPath(const QString& path) {
    if (!group || starting)
        return; // closing, or the stored folder is still being opened
    const QFileInfo info(path);
    if (!info.exists())
        return;
    const QString folder =
        AddBackslash(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    const QString image = info.isDir() ? QString() : info.absoluteFilePath();
    if (folder != currentFolder) {
        // The navigator follows; its change opens the folder and shows the first image.
        if (!CtrlDir->selectPath(folder) || !group || currentFolder != folder)
            return;
    } else if (image.isEmpty()) {
        return; // the folder is open already
    }
    if (image.isEmpty() || !group)
        return;
    const int current = group->CurrentIndex;
    const int index = group->IncludeImage(image);
    if (index < 0 || index == current)
        return;
    // An edit of the image on screen is settled before another takes its place.
    if (viewer->Modified() && !SettleChanges(true, false))
        return;
    showImageFile(image);
}

bool TDMain::showImageFile(const QString& file) {
    if (file.isEmpty() || !group)
        return false;
    const int index = group->IncludeImage(file);
    if (index < 0)
        return false;
    CtrlThumbs->setSelectedIndex(index);
    group->SelectImage(CtrlThumbs, index);
    return true;
}

} // namespace vistorn
