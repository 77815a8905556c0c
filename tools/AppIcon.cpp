#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace samples {

QImage drawAppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);

    const QColor navy(0x23, 0x30, 0x47);
    const QColor orange(0xf2, 0x6b, 0x2a);

    // Picture frame with a tiny landscape: sky, sun, two hills.
    p.setBrush(navy);
    p.drawRoundedRect(QRectF(16, 28, 184, 156), 18, 18);
    p.setBrush(QColor(0x8f, 0xd4, 0xff));
    p.drawRect(QRectF(34, 46, 148, 120));
    p.setBrush(QColor(0xff, 0xc8, 0x3d));
    p.drawEllipse(QPointF(70, 82), 16, 16);
    p.setBrush(QColor(0x2f, 0x9e, 0x57));
    const QPointF hills[7] = {{34, 166},  {34, 132},  {78, 98},  {116, 132},
                              {146, 110}, {182, 140}, {182, 166}};
    p.drawPolygon(hills, 7);

    // Magnifying lens over the frame's corner: handle first, so the ring covers its end.
    p.setPen(QPen(navy, 30, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(206, 206), QPointF(236, 236));
    p.setPen(QPen(orange, 20));
    p.setBrush(QColor(255, 255, 255, 89)); // fill-opacity 0.35
    p.drawEllipse(QPointF(166, 166), 52, 52);

    // Glint on the glass, from 200 to 250 degrees clockwise (Qt counts the other way).
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(132, 132, 68, 68), 110 * 16, 50 * 16);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace samples
