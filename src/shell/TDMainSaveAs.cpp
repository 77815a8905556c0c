// Save Image As: the shown image, edits included, goes through the conversion
// dialog into a new file; the viewer's own edit state stays as it was.

#include "convert/TDConvertImage.h"
#include "image/KvImageEn.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/Prompter.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace vistorn {

// The dialog is made once and kept, as the main window's child "DConvertImage". Its Help
// opens the program's one help window, which wireHelp has made by now.
void TDMain::wireSaveAs() {
    TDHelp* help = findChild<TDHelp*>(QStringLiteral("DHelp"));
    new TDConvertImage(this, [help](const QString& topic) {
        if (!help)
            return;
        help->SetTopic(topic);
        help->exec();
    });
    QAction* item = findChild<QAction*>(QStringLiteral("MSaveImageAs"));
    item->setEnabled(true);
    widgets::connectGuarded(item, &QAction::triggered, this, this, [this] { MSaveImageAsClick(); });
}

void TDMain::MSaveImageAsClick() {
    const QString file = group ? group->CurrentFile : QString();
    if (file.isEmpty() || viewer->Picture().empty())
        return;
    // The copy keeps the file's own format where it can be written, so the dialog converts
    // from what the file holds; camera raw and metafiles go through a lossless PNG.
    QString extension = QFileInfo(file).suffix();
    if (!imaging::canWriteExtension(extension.toStdString()))
        extension = QStringLiteral("png");
    const QString sourceCopy = AppDir() + QStringLiteral("src.") + extension;
    const auto removeCopy = qScopeGuard([&sourceCopy] { QFile::remove(sourceCopy); });
    bool saved = false;
    try {
        imaging::SaveOptions options;
        viewer->GetJpegOptions(options.jpegQuality, options.jpegSmoothing);
        // Not viewer->Save: that would mark the edits as settled.
        imaging::saveImage(viewer->Picture(), sourceCopy.toStdString(), options);
        saved =
            findChild<TDConvertImage*>(QStringLiteral("DConvertImage"))->Execute(file, sourceCopy);
    } catch (const imaging::ImagingError& error) {
        widgets::Prompter::tell(this, widgets::Prompt::Kind::Error, QStringLiteral("Save Image As"),
                                QStringLiteral("The image could not be saved: %1")
                                    .arg(QString::fromUtf8(error.what())));
    }
    if (!saved || !group)
        return; // nothing written, or the window began closing meanwhile
    group->FileWritten(findChild<TDConvertImage*>(QStringLiteral("DConvertImage"))->TargetFile());
    group->OpenFolder(CurrentFolder());
    if (!group)
        return; // a close came in while the folder filled
    const int index = group->Files.indexOf(file);
    CtrlThumbs->setSelectedIndex(index);
    if (!viewer->Modified) {
        group->SelectImage(CtrlThumbs, index);
        return;
    }
    // Selecting would reload the file over the unsaved edits; they stay for a later settle.
    group->CurrentIndex = index;
    group->CurrentFile = index >= 0 ? file : QString();
}

} // namespace vistorn
