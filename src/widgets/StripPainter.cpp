/*
 * Paints thumbnails into strip cells. paintFitted centres a picture in a box, only ever shrinking
 * it; StripPainter takes the thumbnail and caption areas from the geometry and paints one cell at
 * a time, in order background, picture or placeholder, caption, frame. It holds references to the
 * painter, geometry and look, so it must not outlive them.
 */
#include "widgets/StripPainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace vistorn::widgets {

namespace {

const QColor kPlaceholderColor(150, 150, 150);
const QColor kPlaceholderCross(90, 90, 90);

} // namespace

void paintFitted(QPainter& painter, const QImage& picture, const QRect& box, const QColor& border) {
    QSize shown = picture.size();
    // E.g. a 400x300 picture in a 160x160 box becomes 160x120; expandedTo keeps a very thin
    // picture at least one pixel wide and high.
    if (shown.width() > box.width() || shown.height() > box.height())
        shown = shown.scaled(box.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Centred by halving the leftover room: the 160x120 picture above sits 20 pixels below the
    // box's top.
    const QRect target(box.x() + (box.width() - shown.width()) / 2,
                       box.y() + (box.height() - shown.height()) / 2, shown.width(),
                       shown.height());
    // Smooth filtering only when the picture is drawn scaled; a 1:1 picture is copied as it is.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != picture.size());
    painter.drawImage(target, picture);
    if (border.isValid()) {
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        // Adjusted up and left by one so the aliased one-pixel outline lies just outside the
        // picture on every side.
        painter.drawRect(target.adjusted(-1, -1, 0, 0));
    }
}

void StripPainter::paintCell(const QRect& cell, const QImage* picture, bool failed,
                             const QString& caption, bool selected) {
    const QRect thumb = geometry_.thumbRect(cell);
    painter_.fillRect(thumb, look_.thumbColor);

    // A picture wins over the failed flag; with neither, only the thumbnail colour shows.
    if (picture != nullptr) {
        paintFitted(painter_, *picture, thumb, look_.borderColor);
    } else if (failed) {
        paintPlaceholder(thumb);
    }

    // No caption without room below the thumbnail; it is elided in the middle to the thumbnail's
    // width so both ends stay visible.
    if (geometry_.bottomGap > 0 && !caption.isEmpty()) {
        const QFontMetrics metrics(look_.captionFont);
        painter_.setFont(look_.captionFont);
        painter_.setPen(look_.captionColor);
        painter_.drawText(geometry_.captionRect(cell), Qt::AlignHCenter | Qt::AlignVCenter,
                          metrics.elidedText(caption, Qt::ElideMiddle, thumb.width()));
    }

    if (selected)
        paintFrame(cell);
}

void StripPainter::paintPlaceholder(const QRect& thumb) {
    // Three fifths of the thumbnail's shorter side, at least 4: a 100x80 thumbnail gets a 48-pixel
    // square.
    const int side = std::max(4, std::min(thumb.width(), thumb.height()) * 3 / 5);
    const QRect box(thumb.center().x() - side / 2, thumb.center().y() - side / 2, side, side);
    painter_.fillRect(box, kPlaceholderColor);
    // save and restore keep the antialiasing and pen changes from reaching later cells.
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(kPlaceholderCross, 2));
    painter_.drawLine(box.topLeft(), box.bottomRight());
    painter_.drawLine(box.topRight(), box.bottomLeft());
    painter_.restore();
}

void StripPainter::paintFrame(const QRect& cell) {
    const int w = StripGeometry::FrameWidth;
    // The frame runs along the cell's own edges, inside the Padding; the side strips start below
    // the top strip and stop above the bottom one, so the corners are filled once.
    painter_.fillRect(QRect(cell.x(), cell.y(), cell.width(), w), look_.frameColor);
    painter_.fillRect(QRect(cell.x(), cell.bottom() - w + 1, cell.width(), w), look_.frameColor);
    painter_.fillRect(QRect(cell.x(), cell.y() + w, w, cell.height() - 2 * w), look_.frameColor);
    painter_.fillRect(QRect(cell.right() - w + 1, cell.y() + w, w, cell.height() - 2 * w),
                      look_.frameColor);
}

} // namespace vistorn::widgets
