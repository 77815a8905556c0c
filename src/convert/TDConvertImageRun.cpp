// What the Save Image As dialog does: one run from Execute to the file written,
// the format, quality and size handlers, Preview and Help.

#include "convert/SaveConverted.h"
#include "convert/SaveFormats.h"
#include "convert/TDConvertImage.h"
#include "convert/WorkingFile.h"
#include "image/KvImageEn.h"
#include "imaging/ImagingError.h"
#include "platform/Prompter.h"
#include "text/TextHelpers.h"
#include "widgets/ImageView.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSlider>

namespace vistorn {

namespace {

// The number in a box; 0 when it holds none.
int NumberIn(const QLineEdit* box) {
    bool ok = false;
    const int value = box->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Sets a box to `value` unless it already holds that number, so typing "085" is left alone.
void ShowNumber(QLineEdit* box, int value) {
    if (NumberIn(box) != value || box->text().trimmed().isEmpty())
        box->setText(QString::number(value));
}

// Moves a bar to a typed value without writing the box back while it is being typed in.
void MoveBar(QSlider* bar, int value) {
    const QSignalBlocker quiet(bar);
    bar->setValue(value);
}

QString RealSaveDialog(QWidget* parent, const QString& title, const QString& proposed,
                       const QString& filter) {
    // Overwriting is asked by the dialog itself, after the extension is made right.
    return QFileDialog::getSaveFileName(parent, title, proposed, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

bool TDConvertImage::Execute(const QString& fileName, const QString& copy,
                             const ShownImageFacts& shown) {
    const QFileInfo info(fileName);
    shownFacts = shown;
    sourceFile = fileName;
    sourceCopy = copy;
    sourceExt = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
    baseName = fileName.left(fileName.size() - sourceExt.size());
    targetFile.clear();
    // Nothing of an earlier run chooses the format or colours of this one.
    targetExt.clear();
    colorCode = 0;

    sourceImage = std::make_unique<KvImageEn>(CtrlImage);
    previewImage = std::make_unique<KvImageEn>(CtrlImage2);
    showPreviewSize(-1); // nothing of an earlier run's preview
    const auto release = qScopeGuard([this] {
        // The bindings cancel their own decodes and let go of them as they go.
        previewImage.reset();
        sourceImage.reset();
        CtrlImage->clear();
        CtrlImage2->clear();
        showPreviewSize(-1);
    });
    loadSourceCopy(*sourceImage);
    int width = 0, height = 0, depth = 0;
    qint64 size = 0;
    sourceImage->GetDetails(width, height, depth, size);

    setWindowTitle(QStringLiteral("Save Image As"));
    CmbFormat->show();
    LSaveFormat->hide();
    Prepare(fileName, width, height, sourceExt);

    // Save writes the file before it closes the dialog, so a failed save leaves it open.
    return exec() == QDialog::Accepted;
}

void TDConvertImage::Prepare(const QString& fileName, int width, int height,
                             const QString& extension) {
    Q_UNUSED(fileName);
    sourceExt = extension;
    if (shownFacts.depth > 0) {
        origDepth = shownFacts.depth;
    } else if (sourceImage) {
        int shownWidth = 0, shownHeight = 0;
        qint64 size = 0;
        sourceImage->GetDetails(shownWidth, shownHeight, origDepth, size);
    } else {
        origDepth = 24;
    }
    busy = true;
    origWidth = width;
    origHeight = height;
    // PerThousand gives 0 for a side of 0, so an empty image never divides by zero.
    heightPerWidth = PerThousand(height, width);
    widthPerHeight = PerThousand(width, height);
    EdWidth->setText(QString::number(width));
    EdHeight->setText(QString::number(height));
    {
        // FormShow applies the format; choosing it here only marks it.
        const QSignalBlocker quiet(CmbFormat);
        CmbFormat->clear();
        int chosen = -1;
        for (const SaveFormat& format : SaveFormats()) {
            if (format.extension == extension)
                chosen = CmbFormat->count();
            CmbFormat->addItem(format.name);
        }
        CmbFormat->setCurrentIndex(chosen);
    }
    busy = false;
    updateButtons();
}

void TDConvertImage::FormShow() {
    CtrlQuality->setValue(85);
    CtrlSmoothing->setValue(0);
    CtrlSmoothingChange();
    CtrlQualityChange();
    CmbFormatChange();
    RBNoResize->setChecked(true);
    RBNoResizeClick(RBNoResize);
    BPreviewClick();
}

void TDConvertImage::CmbFormatChange() {
    QualityGroup->hide();
    const ColorList list = ColorChoices(CmbFormat->currentText(), origDepth, sourceExt);
    CmbColors->clear();
    if (list.known) {
        targetExt = list.extension;
        CmbColors->addItems(list.choices);
        CmbColors->setCurrentIndex(list.defaultIndex);
        QualityGroup->setVisible(CmbFormat->currentText() == QLatin1String("JPG"));
    } else {
        targetExt.clear();
    }
    updateButtons();
}

bool TDConvertImage::CanConvert() const {
    return !targetExt.isEmpty() && origWidth > 0 && origHeight > 0;
}

void TDConvertImage::updateButtons() {
    BSave->setEnabled(CanConvert());
    BPreview->setEnabled(CanConvert());
}

void TDConvertImage::showHints() {
    const QualityHints hints =
        QualityHintsFor(CtrlQuality->value(), CtrlSmoothing->value(), CmbFormat->currentIndex());
    LQuality->setText(hints.quality);
    LSmoothing->setText(hints.smoothing);
}

void TDConvertImage::CtrlQualityChange() {
    ShowNumber(EdQuality, CtrlQuality->value());
    showHints();
}

void TDConvertImage::EdQualityChange() {
    if (NumberIn(EdQuality) > 100) {
        EdQuality->setText(QStringLiteral("100")); // comes back here with 100
        return;
    }
    MoveBar(CtrlQuality, NumberIn(EdQuality));
    showHints();
}

void TDConvertImage::CtrlSmoothingChange() {
    ShowNumber(EdSmoothing, CtrlSmoothing->value());
    showHints();
}

void TDConvertImage::EdSmoothingChange() {
    if (NumberIn(EdSmoothing) > 100) {
        EdSmoothing->setText(QStringLiteral("100"));
        return;
    }
    MoveBar(CtrlSmoothing, NumberIn(EdSmoothing));
    showHints();
}

void TDConvertImage::RBNoResizeClick(QRadioButton* sender) {
    resizeMode = sender->property("tag").toInt();
    // Hiding the boxes keeps what was typed for a later mode, but "do not resize" keeps
    // the picture's own size (see readSettings).
    const bool sized = resizeMode < SaveNoResize;
    if (sized)
        EdWidthChange();
    for (QWidget* control : {static_cast<QWidget*>(EdWidth), static_cast<QWidget*>(EdHeight),
                             static_cast<QWidget*>(LWidth), static_cast<QWidget*>(LHeight)})
        control->setVisible(sized);
}

// Busy stops the box written here from writing this one back.
void TDConvertImage::EdWidthChange() {
    if (busy)
        return;
    busy = true;
    if (RBProportional->isChecked())
        EdHeight->setText(QString::number(ProportionalSide(NumberIn(EdWidth), heightPerWidth)));
    busy = false;
}

void TDConvertImage::EdHeightChange() {
    if (busy)
        return;
    busy = true;
    if (RBProportional->isChecked())
        EdWidth->setText(QString::number(ProportionalSide(NumberIn(EdHeight), widthPerHeight)));
    busy = false;
}

void TDConvertImage::readSettings() {
    // The boxes are only hidden under "Do not resize", and may still hold a typed size.
    const bool keepSize = resizeMode == SaveNoResize;
    newWidth = keepSize ? origWidth : NumberIn(EdWidth);
    newHeight = keepSize ? origHeight : NumberIn(EdHeight);
    quality = CtrlQuality->value();
    smoothing = CtrlSmoothing->value();
    colorCode = ColorCodeFor(CmbColors->currentText(), colorCode);
}

// The file is written while the dialog is still open: when writing fails, the user is
// told and every choice stays for another try.
void TDConvertImage::BSaveClick() {
    if (!CanConvert())
        return;
    readSettings();
    if (!askTargetFile()) {
        reject();
        return;
    }
    try {
        saveTarget();
    } catch (const imaging::ImagingError& error) {
        platform::Prompter::tell(
            this, platform::Prompt::Kind::Error, QStringLiteral("Save Image As"),
            QStringLiteral("%1 could not be saved: %2")
                .arg(QDir::toNativeSeparators(targetFile), QString::fromUtf8(error.what())));
        targetFile.clear();
        return;
    }
    accept();
}

void TDConvertImage::BPreviewClick() {
    if (!previewImage)
        return;
    if (!CanConvert()) {
        previewImage->Blank();
        showPreviewSize(-1);
        return;
    }
    readSettings();
    // Paints the dialog before the work starts, without running other events in between.
    repaint();
    try {
        const WorkingFile preview(QStringLiteral("tmp"), targetExt);
        const QString previewFile = preview.path();
        loadSourceCopy(*previewImage);
        int width = newWidth, height = newHeight;
        SaveConverted(*previewImage, previewFile, width, height, colorCode, quality, smoothing,
                      resizeMode + SaveLanczos);
        // Save encodes the same picture with the same choices, so these bytes are its size.
        const qint64 bytes = QFileInfo(previewFile).size();
        previewImage->Load(previewFile);
        // The decode runs on a worker; it must have read the file before the file goes.
        previewImage->Picture();
        showPreviewSize(bytes);
    } catch (const imaging::ImagingError& error) {
        previewImage->Blank();
        showPreviewSize(-1);
        platform::Prompter::tell(this, platform::Prompt::Kind::Error, QStringLiteral("Preview"),
                                 QStringLiteral("The preview could not be made: %1")
                                     .arg(QString::fromUtf8(error.what())));
    }
}

void TDConvertImage::BHelpClick() {
    if (openHelp)
        openHelp(QStringLiteral("Saving and Converting Images"));
}

// The chosen file always gets the format's extension, so its content matches its name.
bool TDConvertImage::askTargetFile() {
    const QString filter = QStringLiteral("%1 (*%2)").arg(CmbFormat->currentText(), targetExt);
    QString proposed = baseName + targetExt;
    const SaveFileAsker ask = AskSaveFile ? AskSaveFile : SaveFileAsker(RealSaveDialog);
    for (;;) {
        QString chosen = ask(this, QStringLiteral("Save File As"), proposed, filter);
        if (chosen.isEmpty())
            return false;
        if (!chosen.endsWith(targetExt, Qt::CaseInsensitive))
            chosen += targetExt;
        const bool exists = QFileInfo::exists(chosen);
        if (!exists ||
            platform::Prompter::ask(this, QStringLiteral("Save File As"),
                                    QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                        .arg(QDir::toNativeSeparators(chosen)),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            targetFile = chosen;
            return true;
        }
        proposed = chosen;
    }
}

// The copy's pixels with the metadata of the shown image's own file, so the saved file
// gets the camera data, profile and XMP as that file held them.
void TDConvertImage::loadSourceCopy(KvImageEn& image) {
    image.Load(sourceCopy);
    if (!shownFacts.metadata || image.Picture().empty())
        return;
    imaging::Image picture = image.Picture();
    picture.metadata() = *shownFacts.metadata;
    image.SetPicture(std::move(picture));
}

void TDConvertImage::showPreviewSize(qint64 bytes) {
    previewBytes = bytes;
    LFileSize->setText(FileSizeText(bytes));
}

void TDConvertImage::saveTarget() {
    int width = newWidth, height = newHeight;
    SaveConverted(*sourceImage, targetFile, width, height, colorCode, quality, smoothing,
                  resizeMode + SaveLanczos);
}

} // namespace vistorn
