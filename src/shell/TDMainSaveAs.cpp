// Save Image As: the shown image, edits included, goes through the conversion
// dialog into a new file; the viewer's own edit state stays as it was, unless the
// file written is the one on screen.

#include "convert/TDConvertImage.h"
#include "convert/WorkingFile.h"
#include "image/KvImageEn.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QFileInfo>

namespace vistorn {

// The dialog is made once and kept, as the main window's child "DConvertImage". Its Help
// opens the program's one help window, which wireHelp has made by now.
void TDMain::wireSaveAs() {
    TDHelp* help = findChild<TDHelp*>(QStringLiteral("DHelp"));
    new TDConvertImage(this, [help](const QString& topic) {
        if (!help)
            return;
        help->SetTopic(topic);
        help->Open();
    });
    QAction* item = findChild<QAction*>(QStringLiteral("MSaveImageAs"));
    item->setEnabled(true);
    platform::connectGuarded(item, &QAction::triggered, this, this,
                             [this] { MSaveImageAsClick(); });
}

void TDMain::MSaveImageAsClick() {
    const QString file = group ? group->CurrentFile : QString();
    if (file.isEmpty() || viewer->RefuseWhenTooLarge(QStringLiteral("Save Image As")) ||
        viewer->Picture().empty())
        return;
    auto* dialog = findChild<TDConvertImage*>(QStringLiteral("DConvertImage"));
    bool saved = false;
    // An animation's frame on screen is what is copied; the user is told once it is written.
    const QString frameNote = viewer->FrameNote();
    try {
        // A lossless copy: the dialog converts from exactly what is shown, never from a
        // second lossy encoding. What the PNG cannot hold as the file did goes alongside.
        const WorkingFile sourceCopy(QStringLiteral("src"), QStringLiteral("png"));
        ShownImageFacts shown;
        int width = 0, height = 0;
        qint64 size = 0;
        viewer->GetDetails(width, height, shown.depth, size);
        shown.metadata = viewer->Picture().metadata();
        // Not viewer->Save: that would mark the edits as settled.
        imaging::saveImage(viewer->Picture(), platform::nativePath(sourceCopy.path()));
        saved = dialog->Execute(file, sourceCopy.path(), shown);
    } catch (const imaging::ImagingError& error) {
        platform::Prompter::tell(this, platform::Prompt::Kind::Error,
                                 QStringLiteral("Save Image As"),
                                 QStringLiteral("The image could not be saved: %1")
                                     .arg(QString::fromUtf8(error.what())));
    }
    if (saved && !frameNote.isEmpty())
        platform::Prompter::tell(
            this, platform::Prompt::Kind::Information, QStringLiteral("Save Image As"),
            QStringLiteral("Only the frame shown (%1) is saved.").arg(frameNote));
    if (!saved || !group)
        return; // nothing written, or the window began closing meanwhile
    // Written over the file on screen, the edits are in the file now: the view shows the
    // file again, so a later settle does not apply them a second time.
    const QFileInfo target(dialog->TargetFile());
    const bool wroteCurrent = target.canonicalFilePath() == QFileInfo(file).canonicalFilePath();
    group->FileWritten(dialog->TargetFile());
    group->OpenFolder(CurrentFolder());
    if (!group)
        return; // a close came in while the folder filled
    const int index = group->Files.indexOf(file);
    CtrlThumbs->setSelectedIndex(index);
    if (!viewer->Modified() || wroteCurrent) {
        group->SelectImage(CtrlThumbs, index);
        return;
    }
    // Selecting would reload the file over the unsaved edits; they stay for a later settle.
    group->CurrentIndex = index;
    group->CurrentFile = index >= 0 ? file : QString();
}

} // namespace vistorn
