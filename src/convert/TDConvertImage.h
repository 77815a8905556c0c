#pragma once
// The Save Image As dialog: the image on the left, a preview of the converted
// result on the right with the size of its file under it, the format, colours,
// size and JPEG options in between;
// Save asks for the target file and writes it through SaveConverted.

#include "imaging/Image.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vistorn {

class KvImageEn;

namespace widgets {
class ImageView;
}

// What a lossless copy of the shown image does not hold as the image's own file did:
// a PNG stores few colours in a small palette and rewrites camera data.
struct ShownImageFacts {
    int depth = 0; // bits per pixel as the file stored them; 0: the copy's
    std::optional<imaging::Metadata> metadata; // none: the copy's
};

class TDConvertImage : public QDialog {
    Q_OBJECT
public:
    // Asks for the file to write: title, the proposed path and the filter; returns the chosen
    // path or "" when cancelled. Tests answer it in place of the system's save dialog.
    using SaveFileAsker = std::function<QString(QWidget* parent, const QString& title,
                                                const QString& proposed, const QString& filter)>;
    static SaveFileAsker AskSaveFile; // empty: the real save dialog

    // Opens the program's help at a topic. The caller hands it in, as the help window
    // belongs to the program above this dialog.
    using HelpOpener = std::function<void(const QString& topic)>;

    // Made once and reused for every run; without `opener`, Help does nothing.
    explicit TDConvertImage(QWidget* parent = nullptr, HelpOpener opener = {});
    ~TDConvertImage() override;

    // Runs the dialog for `fileName`, whose shown image has been saved to `sourceCopy`;
    // true when a file was written.
    bool Execute(const QString& fileName, const QString& sourceCopy,
                 const ShownImageFacts& shown = {});
    void Prepare(const QString& fileName, int width, int height, const QString& sourceExt);

    void FormShow();
    void CmbFormatChange();
    void CtrlQualityChange();
    void EdQualityChange();
    void CtrlSmoothingChange();
    void EdSmoothingChange();
    void RBNoResizeClick(QRadioButton* sender);
    void EdWidthChange();
    void EdHeightChange();
    void BPreviewClick();
    void BSaveClick();
    void BHelpClick();

    // Whether Preview and Save can work: a format is chosen and the image has a size.
    bool CanConvert() const;
    QString TargetFile() const { return targetFile; }
    QString TargetExt() const { return targetExt; }
    int ResizeMode() const { return resizeMode; }
    int ColorCode() const { return colorCode; }
    // Bytes of the file the shown preview was made from, which Save writes again with the
    // same choices; -1 while no preview is shown.
    qint64 PreviewFileSize() const { return previewBytes; }

    QLabel* Label1 = nullptr;
    QComboBox* CmbFormat = nullptr;
    QLabel* LSaveFormat = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* CmbColors = nullptr;
    widgets::ImageView* CtrlImage = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* BPreview = nullptr;
    QLabel* Label4 = nullptr;
    widgets::ImageView* CtrlImage2 = nullptr;
    QLabel* LFileSize = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RBNoResize = nullptr;
    QRadioButton* RBProportional = nullptr;
    QRadioButton* RBNonProportional = nullptr;
    QLabel* LWidth = nullptr;
    QLineEdit* EdWidth = nullptr;
    QLabel* LHeight = nullptr;
    QLineEdit* EdHeight = nullptr;
    QGroupBox* QualityGroup = nullptr;
    QLabel* LQuality2 = nullptr;
    QLabel* LQuality = nullptr;
    QSlider* CtrlQuality = nullptr;
    QLineEdit* EdQuality = nullptr;
    QLabel* LSmoothing2 = nullptr;
    QLabel* LSmoothing = nullptr;
    QSlider* CtrlSmoothing = nullptr;
    QLineEdit* EdSmoothing = nullptr;
    QPushButton* BSave = nullptr;
    QPushButton* BCancel = nullptr;
    QPushButton* BHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void layOutControls();
    void wireControls();
    void readSettings();
    void showHints();
    void updateButtons();
    bool askTargetFile();
    void saveTarget();
    void loadSourceCopy(KvImageEn& image);
    void showPreviewSize(qint64 bytes);

    QString sourceFile;
    QString sourceCopy;
    QString baseName;
    QString sourceExt;
    QString targetExt;
    QString targetFile;
    int origWidth = 0;
    int origHeight = 0;
    int origDepth = 0;
    ShownImageFacts shownFacts;
    int heightPerWidth = 0;
    int widthPerHeight = 0;
    bool busy = false;
    int resizeMode = 4;
    int newWidth = 0;
    int newHeight = 0;
    int quality = 85;
    int smoothing = 0;
    int colorCode = 0;
    qint64 previewBytes = -1;
    HelpOpener openHelp;
    // Owned during a run only.
    std::unique_ptr<KvImageEn> sourceImage;
    std::unique_ptr<KvImageEn> previewImage;
};

} // namespace vistorn
