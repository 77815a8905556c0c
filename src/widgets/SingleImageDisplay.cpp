/*
 * Draws the strip's single-image mode: the whole view in the strip colour, the thumbnail box
 * centred in it, the item's picture fitted into that box and, for the selected item, a frame
 * around the box. The picture is looked up by item id in the held cache; only when none is held is
 * the owner asked by item number, and a non-null answer is stored so later paints reuse it.
 */
#include "widgets/SingleImageDisplay.h"

#include <QPainter>

namespace vistorn::widgets {

QRect SingleImageDisplay::thumbBox(const QSize& view, const QSize& thumb) {
    // boundedTo keeps the box inside a view smaller than the thumbnail size; e.g. thumb 200x150 in
    // a 120x300 view gives a 120x150 box at (0, 75).
    const QSize box = thumb.boundedTo(view);
    return QRect((view.width() - box.width()) / 2, (view.height() - box.height()) / 2, box.width(),
                 box.height());
}

void SingleImageDisplay::paint(QPainter& painter, const QSize& view, const QSize& thumb,
                               const StripLook& look, StripItem* item, bool selected,
                               const Request& request) {
    painter.fillRect(QRect(QPoint(0, 0), view), look.stripColor);
    if (item == nullptr)
        return;
    const QRect box = thumbBox(view, thumb);
    painter.fillRect(box, look.thumbColor);

    // A null result means nothing is held for this id, so the owner is asked below.
    const QImage* picture = held_.use(item->id);
    if (picture == nullptr && request) {
        const QImage answer = request(item->number);
        if (!answer.isNull()) {
            held_.insert(item->id, answer);
            // Looked up again after the insert so `picture` points at the cache's own copy rather
            // than at `answer`, which ends with this block.
            picture = held_.use(item->id);
        }
    }
    if (picture != nullptr)
        paintFitted(painter, *picture, box, look.borderColor);
    if (selected) {
        // The frame lies outside the box, `w` pixels wide, as four filled strips; bottom() and
        // right() are the last pixels inside, hence the +1 in the bottom and right edges.
        const int w = StripGeometry::FrameWidth;
        const QRect outer = box.adjusted(-w, -w, w, w);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.frameColor);
        for (const QRect& edge : {QRect(outer.left(), outer.top(), outer.width(), w),
                                  QRect(outer.left(), outer.bottom() - w + 1, outer.width(), w),
                                  QRect(outer.left(), outer.top(), w, outer.height()),
                                  QRect(outer.right() - w + 1, outer.top(), w, outer.height())})
            painter.drawRect(edge);
    }
}

} // namespace vistorn::widgets
