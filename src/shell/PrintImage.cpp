/*
 * Prints one image through a preview dialog with margin, position, size and gamma options. The
 * dialog reads its fields into PrintOptions; PrintPicture places the image with PrintPlacement in
 * paper coordinates, moves it to the painter's printable origin, clips it to the margins and draws
 * it gamma-corrected. Every change to a field refreshes the preview, which draws the page again
 * through paintRequested.
 */
#include "shell/PrintImage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpinBox>
#include <cmath>

namespace vistorn {

namespace {

// The resolution of an image that does not say its own.
constexpr double DefaultImageDpi = 96.0;

QImage WithGamma(const QImage& source, double gamma) {
    // A gamma of zero or below, or one within 1e-9 of 1, returns the source unchanged.
    if (gamma <= 0 || std::abs(gamma - 1.0) < 1e-9)
        return source;
    uchar table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(table[qRed(line[x])], table[qGreen(line[x])], table[qBlue(line[x])],
                            qAlpha(line[x]));
    }
    return image;
}

double ImageDpi(const QImage& image) {
    // Dots per metre times 0.0254 gives dots per inch, so 11811 gives about 300. A value below 1,
    // as when no resolution is stored, falls back to 96.
    const double dpi = image.dotsPerMeterX() * 0.0254;
    return dpi >= 1.0 ? dpi : DefaultImageDpi;
}

} // namespace

QRectF PrintPlacement(const QSizeF& page, double pageDpi, const QSize& pixels, double imageDpi,
                      const PrintOptions& options) {
    if (pixels.isEmpty() || page.isEmpty() || pageDpi <= 0)
        return {};
    // The margin is clamped to 0..100 inches and converted to page pixels: 0.5 inch at 600 dpi is
    // 300.
    const double margin = qBound(0.0, options.marginInches, 100.0) * pageDpi;
    const QRectF area = QRectF(QPointF(0, 0), page).adjusted(margin, margin, -margin, -margin);
    if (area.isEmpty())
        return {};
    QSizeF size;
    if (options.size == PrintOptions::Size::FitToPage) {
        size = QSizeF(pixels).scaled(area.size(), Qt::KeepAspectRatio);
    } else {
        // Original size maps image inches to page inches, and Percent scales that by 1..10000
        // percent. For example, 480×240 pixels at 96 dpi on a 600 dpi page scales by 6.25 to
        // 3000×1500.
        const double scale =
            pageDpi / (imageDpi > 0 ? imageDpi : DefaultImageDpi) *
            (options.size == PrintOptions::Size::Percent ? qBound(1, options.percent, 10000) / 100.0
                                                         : 1.0);
        size = QSizeF(pixels) * scale;
    }
    const int place = int(options.position);
    // The position index runs row by row through a three-by-three grid. Centre (4) gives across
    // 0.5 and down 0.5; on a 4500×6000 area starting at 300, the 3000×1500 picture lands at (1050,
    // 2550).
    const double across = (place % 3) / 2.0; // 0 left, 0.5 centre, 1 right
    const double down = (place / 3) / 2.0;
    return QRectF(area.x() + (area.width() - size.width()) * across,
                  area.y() + (area.height() - size.height()) * down, size.width(), size.height());
}

void PrintPicture(QPrinter& printer, const QImage& image, const PrintOptions& options) {
    if (image.isNull())
        return;
    QPainter painter;
    // If the painter cannot begin, nothing is drawn and no error is raised here.
    if (!painter.begin(&printer))
        return; // the printer or file refused; its own dialog has said so
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    // The painter's origin is the printable area's corner; the margins count from the paper's.
    const QRectF target =
        PrintPlacement(paper.size(), printer.resolution(), image.size(), ImageDpi(image), options)
            .translated(paper.topLeft() - printable.topLeft());
    // The clip uses the same margin as the placement, so an image larger than the area, in
    // Original size or Percentage, is cut at the margins rather than spilling over.
    const double margin = options.marginInches * printer.resolution();
    painter.setClipRect(QRectF(paper.topLeft() - printable.topLeft(), paper.size())
                            .adjusted(margin, margin, -margin, -margin));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, WithGamma(image, options.gamma));
    painter.end();
}

TDPrintImage::TDPrintImage(QPrinter* printer, QImage picture, QWidget* parent)
    : QPrintPreviewDialog(printer, parent), image(std::move(picture)) {
    setObjectName(QStringLiteral("DPrintImage"));
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlPrintOptions"));
    EdMargin = new QDoubleSpinBox(panel);
    EdMargin->setObjectName(QStringLiteral("EdMargin"));
    EdMargin->setRange(0.0, 4.0);
    EdMargin->setSingleStep(0.25);
    EdMargin->setDecimals(2);
    EdMargin->setValue(0.5);
    EdMargin->setSuffix(QStringLiteral(" in"));
    CmbPosition = new QComboBox(panel);
    CmbPosition->setObjectName(QStringLiteral("CmbPosition"));
    // Options casts this index straight to PrintOptions::Position, so the items must keep the
    // enum's order.
    CmbPosition->addItems({"Top left", "Top", "Top right", "Left", "Centre", "Right", "Bottom left",
                           "Bottom", "Bottom right"});
    CmbPosition->setCurrentIndex(int(PrintOptions::Position::Centre));
    CmbSize = new QComboBox(panel);
    CmbSize->setObjectName(QStringLiteral("CmbSize"));
    // Options casts this index to PrintOptions::Size, so the item order must match the enum.
    CmbSize->addItems({"Fit to page", "Original size", "Percentage"});
    EdPercent = new QSpinBox(panel);
    EdPercent->setObjectName(QStringLiteral("EdPercent"));
    EdPercent->setRange(1, 1000);
    EdPercent->setValue(100);
    EdPercent->setSuffix(QStringLiteral(" %"));
    // Enabled only while Percentage is chosen, by optionsChanged.
    EdPercent->setEnabled(false);
    EdGamma = new QDoubleSpinBox(panel);
    EdGamma->setObjectName(QStringLiteral("EdGamma"));
    EdGamma->setRange(0.1, 5.0);
    EdGamma->setSingleStep(0.1);
    EdGamma->setValue(1.0);

    auto* row = new QHBoxLayout(panel);
    const auto add = [row](const char* label, QWidget* field) {
        auto* form = new QFormLayout;
        form->addRow(QString::fromUtf8(label), field);
        row->addLayout(form);
    };
    add("Margins", EdMargin);
    add("Position", CmbPosition);
    add("Size", CmbSize);
    row->addWidget(EdPercent);
    add("Gamma", EdGamma);
    row->addStretch(1);
    // The options row goes under the preview only when the dialog's layout is a box layout;
    // otherwise the panel is not added to a layout.
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->addWidget(panel);

    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { PrintPicture(*target, image, Options()); });
    connect(EdMargin, &QDoubleSpinBox::valueChanged, this, &TDPrintImage::optionsChanged);
    connect(CmbPosition, &QComboBox::currentIndexChanged, this, &TDPrintImage::optionsChanged);
    connect(CmbSize, &QComboBox::currentIndexChanged, this, &TDPrintImage::optionsChanged);
    connect(EdPercent, &QSpinBox::valueChanged, this, &TDPrintImage::optionsChanged);
    connect(EdGamma, &QDoubleSpinBox::valueChanged, this, &TDPrintImage::optionsChanged);
}

PrintOptions TDPrintImage::Options() const {
    PrintOptions options;
    options.marginInches = EdMargin->value();
    options.position = PrintOptions::Position(CmbPosition->currentIndex());
    options.size = PrintOptions::Size(CmbSize->currentIndex());
    options.percent = EdPercent->value();
    options.gamma = EdGamma->value();
    return options;
}

void TDPrintImage::optionsChanged() {
    EdPercent->setEnabled(CmbSize->currentIndex() == int(PrintOptions::Size::Percent));
    // Updating the preview emits paintRequested again, which redraws the page with the changed
    // options.
    if (auto* preview = findChild<QPrintPreviewWidget*>())
        preview->updatePreview();
}

} // namespace vistorn
