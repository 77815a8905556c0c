#include "shell/ChangeSaving.h"

#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/Prompter.h"

#include <QFileInfo>

namespace vistorn {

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
    static constexpr Level levels[] = {{30, 25}, {50, 10}, {70, 0}, {84, 0}, {96, 0}};
    if (level >= 0 && level <= 4)
        viewer.SetJpegOptions(levels[level].quality, levels[level].smoothing);
}

void ApplyGammaEdit(KvImageEn& viewer, double gamma) {
    const imaging::Image& picture = viewer.Picture();
    if (!picture.empty())
        viewer.SetPicture(imaging::applyGamma(picture, gamma));
    viewer.Modified = true;
    viewer.LosslessJpeg = false;
    viewer.ContentKept = false;
}

bool ChangeSaving::SettleChanges(bool ask, bool allowCancel) const {
    const QString file = group->CurrentFile;
    if (file.isEmpty())
        return true;
    if (!QFileInfo::exists(file)) {
        viewer->ClearEdits(); // the record belongs to a file that is gone
        return true;
    }
    const bool jpeg = IsJpegName(file);
    if (ShouldAsk(savePolicy, viewer->ContentKept, viewer->LosslessJpeg, jpeg, ask)) {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (allowCancel)
            buttons |= QMessageBox::Cancel;
        const QMessageBox::StandardButton answer = widgets::Prompter::ask(
            parent, QStringLiteral("Save Image"),
            QStringLiteral(
                "You have modified the current image. Do you want to save it using the "
                "preferences set in Application Settings (found under the options menu)?"),
            buttons);
        if (answer == QMessageBox::No) {
            viewer->ClearEdits();
            return true;
        }
        if (answer != QMessageBox::Yes)
            return false;
    }
    if (!save(file))
        return false;
    viewer->ClearEdits();
    group->FileWritten(file);
    return true;
}

bool ChangeSaving::save(const QString& file) const {
    const QString extension = QFileInfo(file).suffix();
    try {
        if (IsJpegName(file) && viewer->LosslessJpeg) {
            viewer->SaveLossless(file);
            return true;
        }
        if (!imaging::canWriteExtension(extension.toStdString())) {
            widgets::Prompter::tell(
                parent, widgets::Prompt::Kind::Warning, QStringLiteral("Save Image"),
                QStringLiteral("Vistorn cannot write .%1 files, so \"%2\" was not changed. The "
                               "edited image stays on screen; use Save Image As to keep it.")
                    .arg(extension, QFileInfo(file).fileName()));
            return false;
        }
        if (IsJpegName(file))
            ApplySaveQualityLevel(*viewer, saveQualityLevel);
        viewer->Save(file);
        return true;
    } catch (const imaging::ImagingError& error) {
        widgets::Prompter::tell(
            parent, widgets::Prompt::Kind::Error, QStringLiteral("Save Image"),
            QStringLiteral("\"%1\" could not be saved: %2 The file was left "
                           "as it was.")
                .arg(QFileInfo(file).fileName(), QString::fromUtf8(error.what())));
        return false;
    }
}

} // namespace vistorn
