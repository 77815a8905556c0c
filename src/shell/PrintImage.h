#pragma once
// Printing the viewer's image: where it goes on the page and at what size, and the
// print preview dialog with its small panel of options.

#include <QImage>
#include <QPrintPreviewDialog>
#include <QRectF>

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QSpinBox;

namespace vistorn {

struct PrintOptions {
    enum class Position {
        TopLeft,
        Top,
        TopRight,
        Left,
        Centre,
        Right,
        BottomLeft,
        Bottom,
        BottomRight
    };
    enum class Size { FitToPage, Original, Percent };

    double marginInches = 0.5;
    Position position = Position::Centre;
    Size size = Size::FitToPage;
    int percent = 100;  // of the original size, with Size::Percent
    double gamma = 1.0; // above 1 brightens, below darkens
};

// Where the image lies on the page, in the page's device pixels: `page` is the whole
// paper at `pageDpi`, the image `pixels` large at `imageDpi`. Fit to page keeps the
// proportions inside the margins; the other sizes may run past them and are clipped there.
QRectF PrintPlacement(const QSizeF& page, double pageDpi, const QSize& pixels, double imageDpi,
                      const PrintOptions& options);

// Paints one page with `image` on `printer`, as the options say.
void PrintPicture(QPrinter& printer, const QImage& image, const PrintOptions& options);

// The preview of one image with margins, position, size and gamma beside it; printing
// (to a printer or a PDF file) goes through the dialog's own print button.
class TDPrintImage : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // `printer` (not owned) must outlive the dialog.
    TDPrintImage(QPrinter* printer, QImage image, QWidget* parent = nullptr);

    PrintOptions Options() const;

private:
    void optionsChanged();

    QImage image;
    QDoubleSpinBox* EdMargin = nullptr;
    QComboBox* CmbPosition = nullptr;
    QComboBox* CmbSize = nullptr;
    QSpinBox* EdPercent = nullptr;
    QDoubleSpinBox* EdGamma = nullptr;
};

} // namespace vistorn
