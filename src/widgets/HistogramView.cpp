/*
 * Computes a picture's histogram and draws it as step outlines that share one height scale.
 * HistogramOf reads pixel rows in place when RowsOf can give them, and otherwise converts the
 * picture to RGB or RGBA first. setHistogram stores the result and schedules a repaint. paintEvent
 * takes a single scale from scaleOf for all four channels, fills red, green and blue with additive
 * composition, and then strokes luminance over them.
 */
#include "widgets/HistogramView.h"

#include "widgets/QImageFrom.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace vistorn::widgets {

namespace {

using Bins = std::array<std::uint32_t, 256>;

// The tallest bin between the ends: a picture with clipped shadows or highlights would
// otherwise squash the rest into a line along the foot. Heights then go by the square root
// of the counts, so one large flat area leaves the rest of the picture visible.
std::uint32_t scaleOf(const imaging::Histogram& histogram) {
    std::uint32_t tallest = 0;
    for (const Bins* bins :
         {&histogram.luminance, &histogram.red, &histogram.green, &histogram.blue})
        tallest = std::max(tallest, *std::max_element(bins->begin() + 1, bins->end() - 1));
    // This stays 0 when every sample of every channel lies in bin 0 or 255, for example a picture
    // of pure black and white only; then the end bins set the scale.
    if (tallest == 0)
        for (const Bins* bins :
             {&histogram.luminance, &histogram.red, &histogram.green, &histogram.blue})
            tallest = std::max(tallest, *std::max_element(bins->begin(), bins->end()));
    // The result is at least 1, so binsPath never divides by zero, even for an empty histogram.
    return std::max<std::uint32_t>(tallest, 1);
}

// The outline of the bins over `area`, closed along its foot when `closed`.
QPainterPath binsPath(const Bins& bins, std::uint32_t scale, const QRectF& area, bool closed) {
    QPainterPath path;
    const double step = area.width() / 256.0;
    const auto top = [&](int bin) {
        // The share is capped at 1 because the end bins may exceed the scale. With a scale of
        // 10000, a bin of 2500 reaches half the height and one of 40000 reaches the top.
        const double share = std::min(1.0, std::sqrt(double(bins[std::size_t(bin)]) / scale));
        return area.bottom() - share * area.height();
    };
    // A filled outline starts at the foot so the fill reaches down to the base; the open luminance
    // line starts at bin 0's height.
    if (closed)
        path.moveTo(area.left(), area.bottom());
    else
        path.moveTo(area.left(), top(0));
    // Each bin adds a flat step one 256th of the width wide, so a 256-pixel area gives one pixel
    // per bin.
    for (int bin = 0; bin < 256; ++bin) {
        path.lineTo(area.left() + bin * step, top(bin));
        path.lineTo(area.left() + (bin + 1) * step, top(bin));
    }
    if (closed) {
        path.lineTo(area.right(), area.bottom());
        path.closeSubpath();
    }
    return path;
}

} // namespace

imaging::Histogram HistogramOf(const QImage& picture, int maxSamples) {
    if (picture.isNull())
        return {};
    const imaging::PixelRows rows = RowsOf(picture);
    if (!rows.empty())
        return imaging::computeHistogram(rows, maxSamples);
    // RowsOf yields no rows for formats it cannot read, so such pictures are converted first,
    // keeping alpha when the picture has any.
    const QImage converted = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return imaging::computeHistogram(RowsOf(converted), maxSamples);
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Histogram: red, green and blue, and luminance as the white line"));
}

void HistogramView::setHistogram(const imaging::Histogram& histogram) {
    histogram_ = histogram;
    update();
}

void HistogramView::clear() {
    histogram_ = {};
    update();
}

QSize HistogramView::sizeHint() const {
    return {258, 110};
}

QSize HistogramView::minimumSizeHint() const {
    return {130, 110};
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A half-pixel inset puts the one-pixel border exactly on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(rect(), QColor(24, 24, 24));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    if (!hasHistogram())
        return;
    // The area keeps inside the frame's left, right and bottom lines and leaves 4 pixels above the
    // tallest bin.
    const QRectF area = QRectF(rect()).adjusted(1, 4, -1, -1);
    const std::uint32_t scale = scaleOf(histogram_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Plus adds each channel's fill to what lies below, so red and green overlapping give yellow
    // and all three give near white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const std::pair<const Bins*, QColor> channels[] = {{&histogram_.red, QColor(170, 0, 0)},
                                                       {&histogram_.green, QColor(0, 150, 0)},
                                                       {&histogram_.blue, QColor(0, 40, 190)}};
    for (const auto& [bins, colour] : channels) {
        painter.setBrush(colour);
        painter.drawPath(binsPath(*bins, scale, area, true));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(235, 235, 235), 1.2));
    painter.drawPath(binsPath(histogram_.luminance, scale, area, false));
}

} // namespace vistorn::widgets
