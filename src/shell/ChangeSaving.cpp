/*
 * Settles the current image's unsaved edits before the caller moves on: it checks the file still
 * exists, its net change, whether it changed on disk and whether it was shown whole, then asks,
 * refuses or writes. A JPEG whose steps can be applied losslessly is rewritten that way; any other
 * picture is re-encoded in its own format under the extension ExtensionToWrite picks. Every
 * refusal goes through refuse, which offers to discard the edit and reload the file. A true result
 * lets the caller go on; false leaves the edits in place.
 */
#include "shell/ChangeSaving.h"

#include "image/KvImageEn.h"
#include "imaging/FileStamp.h"
#include "imaging/Imaging.h"
#include "imaging/StoredImage.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "thumbs/KvImageGroup.h"

#include <QFileInfo>

namespace vistorn {

namespace {

// The extension to encode a file's own format with: its own when it names that format
// (a .pgm stays grey), else the format's usual one; empty for formats never written.
std::string ExtensionToWrite(const QString& file, imaging::ImageFormat format) {
    using imaging::ImageFormat;
    // The file's own extension is kept only when it maps back to the stored format: "shot.jpeg"
    // holding a JPEG keeps "jpeg", while "shot.png" holding a JPEG is written as "jpg".
    const std::string own = imaging::extensionOf(platform::nativePath(file));
    if (imaging::formatFromExtension(own) == format)
        return own;
    switch (format) {
    case ImageFormat::Jpeg:
        return "jpg";
    case ImageFormat::Png:
        return "png";
    case ImageFormat::Gif:
        return "gif";
    case ImageFormat::Bmp:
        return "bmp";
    case ImageFormat::Tiff:
        return "tif";
    case ImageFormat::WebP:
        return "webp";
    case ImageFormat::Jpeg2000:
        return "jp2";
    default:
        return {};
    }
}

const QString SaveTitle = QStringLiteral("Save Image");

} // namespace

// NeverAsk never asks. AskOnLossy, when the content is kept, asks only for a JPEG not written
// losslessly; otherwise it asks unless the JPEG write is lossless. AlwaysAsk, and any value
// outside the enum, falls back to the caller's ask flag. For example, AskOnLossy with content kept
// on a PNG returns false.
bool ShouldAsk(int savePolicy, bool contentKept, bool losslessJpeg, bool isJpeg, bool ask) {
    switch (SavePolicy(savePolicy)) {
    case SavePolicy::NeverAsk:
        return false;
    case SavePolicy::AskOnLossy:
        return contentKept ? isJpeg && !losslessJpeg : !losslessJpeg;
    default:
        return ask;
    }
}

void ApplySaveQualityLevel(KvImageEn& viewer, int level) {
    struct Level {
        int quality;
        int smoothing;
    };
    // Indexed by level, so level 3 (the default in ChangeSaving) gives quality 84 with no
    // smoothing, and level 0 gives quality 30 with smoothing 25.
    static constexpr Level levels[] = {{30, 25}, {50, 10}, {70, 0}, {84, 0}, {96, 0}};
    if (level >= 0 && level <= 4)
        viewer.SetJpegOptions(levels[level].quality, levels[level].smoothing);
}

bool ChangeSaving::SettleChanges(bool ask, bool allowCancel) const {
    // With no current file there is nothing to settle, so the caller may go on.
    const QString file = group->CurrentFile;
    if (file.isEmpty())
        return true;
    if (!imaging::stampOf(platform::nativePath(file))) {
        viewer->ClearEdits(); // the record belongs to a file that is gone
        return true;
    }
    if (!viewer->Modified())
        return true; // nothing unsettled, so nothing is written
    // The net change decides, not the steps that led to it: four quarter turns are none.
    const auto steps = LosslessSteps(viewer->Edits());
    // Content kept with no lossless steps left means the edits cancel out, so they are dropped
    // without touching the file.
    if (viewer->ContentKept() && steps.empty()) {
        viewer->ClearEdits();
        return true;
    }
    const QString name = platform::shownName(QFileInfo(file).fileName());
    // Writing over a file that changed since it was read would lose whatever changed it, so the
    // save is refused instead.
    if (!viewer->FileUnchanged())
        return refuse(QStringLiteral("\"%1\" has changed on disk since it was shown, so the edit "
                                     "was not written over it.")
                          .arg(name));
    if (viewer->Incomplete())
        return refuse(QStringLiteral("\"%1\" ends early, so only part of it could be shown; "
                                     "saving the edit would replace the file with that part, "
                                     "so it was not saved.")
                          .arg(name));
    // Reading the stored image and both writes may throw ImagingError. The catch turns that into a
    // refusal, and the edits are then not cleared here.
    try {
        const imaging::StoredImage stored = imaging::readStoredImage(platform::nativePath(file));
        const bool jpeg = stored.format == imaging::ImageFormat::Jpeg;
        // The lossless path needs all three: a JPEG on disk, the viewer's lossless setting, and
        // steps plus crop that the file can take without re-encoding.
        const bool lossless = jpeg && viewer->LosslessJpeg() &&
                              imaging::canTransformLosslessly(platform::nativePath(file), steps,
                                                              viewer->Edits().Crop());
        const std::string extension = ExtensionToWrite(file, stored.format);
        // Re-encoding writes one picture, so a multi-frame file may only be saved losslessly.
        if (!lossless && stored.frames > 1)
            return refuse(QStringLiteral("\"%1\" holds %2 frames or pages, and saving the edit "
                                         "would keep only the one shown, so it was not saved.")
                              .arg(name)
                              .arg(stored.frames));
        if (!lossless && !imaging::canWriteExtension(extension))
            return refuse(QStringLiteral("Vistorn cannot write .%1 files, so \"%2\" was not "
                                         "changed.")
                              .arg(QFileInfo(file).suffix(), name));
        // A finer depth than the edited picture holds is lost only with the user's consent,
        // whatever the policy.
        const bool losesDepth = !lossless && stored.bitsPerSample > 8;
        // A loss of depth asks even when the policy says never; the depth question then takes the
        // place of the general one.
        if (losesDepth || ShouldAsk(savePolicy, viewer->ContentKept(), lossless, jpeg, ask)) {
            const QString question =
                losesDepth
                    ? QStringLiteral("\"%1\" stores %2 bits per channel; saving the edit writes 8 "
                                     "bits per channel and loses the finer shades. Do you want "
                                     "to save it anyway?")
                          .arg(name)
                          .arg(stored.bitsPerSample)
                    : QStringLiteral("You have modified the current image. Do you want to save "
                                     "it using the preferences set in Application Settings "
                                     "(found under the options menu)?");
            // Without Cancel the user must choose between saving and discarding, for callers that
            // cannot stop.
            QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
            if (allowCancel)
                buttons |= QMessageBox::Cancel;
            const auto answer = platform::Prompter::ask(parent, SaveTitle, question, buttons);
            // No discards the edit and lets the caller go on. Any answer other than Yes or No,
            // such as Cancel or a closed prompt, returns false with the edits kept.
            if (answer == QMessageBox::No) {
                viewer->ClearEdits();
                return true;
            }
            if (answer != QMessageBox::Yes)
                return false;
        }
        if (lossless) {
            viewer->SaveLossless(file);
        } else {
            // Quality and smoothing are applied only to a JPEG being re-encoded; the lossless path
            // leaves the compressed data as it is.
            if (jpeg)
                ApplySaveQualityLevel(*viewer, saveQualityLevel);
            // A lossless WebP stays lossless; its pixels are all it has.
            viewer->SaveInFormat(file, extension,
                                 stored.format == imaging::ImageFormat::WebP &&
                                     imaging::isLosslessWebPFile(platform::nativePath(file)));
        }
    } catch (const imaging::ImagingError& error) {
        return refuse(QStringLiteral("\"%1\" could not be saved: %2 The file was left as it was.")
                          .arg(name, QString::fromUtf8(error.what())));
    }
    // Reached only after a successful write, so the edits are cleared and the group is told the
    // file changed.
    viewer->ClearEdits();
    group->FileWritten(file);
    return true;
}

// Only Discard reloads and returns true. Cancel or a closed prompt keeps the edit on screen and
// returns false, which stops the caller.
bool ChangeSaving::refuse(const QString& why) const {
    const auto answer = platform::Prompter::ask(
        parent, SaveTitle,
        why + QStringLiteral(" Discard the edit, or cancel to keep it on screen (Save Image As "
                             "can still write it to a new file)."),
        QMessageBox::Discard | QMessageBox::Cancel);
    if (answer != QMessageBox::Discard)
        return false;
    // Reloading drops the edit along with the picture that showed it.
    viewer->Reload(); // the file as it now is, without the edit
    return true;
}

} // namespace vistorn
