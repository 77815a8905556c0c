/*
 * Draws a dark grey card with light, enlarged, word-wrapped text naming the file and, when given,
 * the reason.
 */
#include "show/SlidePlaceholder.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace vistorn {

QImage SlidePlaceholder(const QSize& box, const QString& fileName, const QString& reason) {
    // The card is the box held within 1 to 720 wide and 1 to 200 high: a 1920x1080 box gives
    // 720x200.
    const QSize size(std::clamp(box.width(), 1, 720), std::clamp(box.height(), 1, 200));
    QImage card(size, QImage::Format_RGB32);
    card.fill(QColor(48, 48, 48));
    QPainter painter(&card);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    painter.setFont(font);
    painter.setPen(QColor(235, 235, 235));
    const QString text = reason.isEmpty()
                             ? QStringLiteral("Cannot show \"%1\".").arg(fileName)
                             : QStringLiteral("Cannot show \"%1\": %2").arg(fileName, reason);
    painter.drawText(card.rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                     text);
    return card;
}

} // namespace vistorn
