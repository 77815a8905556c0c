/*
 * Draws pieces shared by the scenes, using whatever pen the caller has set and leaving the
 * painter's brush changed. drawRoundTree also draws from the caller's Rng, so each call shifts
 * every random value the caller takes afterwards.
 */
#include "SceneParts.h"

#include <QRadialGradient>

namespace samples {

QFont sansFont(int pixelSize, bool bold) {
    // Pixel sizes, not points: an offscreen QImage must not depend on a screen's DPI.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Worked example for height 100: the trunk covers 20 px above base, and tier 0 spans base−12 to
// base−62 with half-width 30. Tier 2 spans base−60 to base−110 with half-width 18, so the tip
// stands 1.1 × height up.
void drawConifer(QPainter& p, QPointF base, double height, const QColor& green) {
    const double trunkW = height * 0.08;
    p.setBrush(QColor(90, 60, 35));
    p.drawRect(QRectF(base.x() - trunkW / 2, base.y() - height * 0.2, trunkW, height * 0.2));
    for (int tier = 0; tier < 3; ++tier) {
        const double bottom = base.y() - height * (0.12 + 0.24 * tier);
        const double top = bottom - height * 0.5;
        const double halfW = height * (0.3 - 0.06 * tier);
        p.setBrush(green.darker(100 + 12 * tier));
        const QPointF tri[3] = {
            {base.x() - halfW, bottom}, {base.x() + halfW, bottom}, {base.x(), top}};
        p.drawPolygon(tri, 3);
    }
}

void drawRoundTree(QPainter& p, QPointF base, double height, const QColor& green, Rng& rng) {
    const double trunkW = height * 0.1;
    p.setBrush(QColor(100, 70, 40));
    p.drawRect(QRectF(base.x() - trunkW / 2, base.y() - height * 0.45, trunkW, height * 0.45));
    const QPointF crown(base.x(), base.y() - height * 0.65);
    // Each of the six puffs takes three values from rng, 18 in all. Each gradient centre sits up
    // and left of its puff, so the light seems to fall from there.
    for (int i = 0; i < 6; ++i) {
        const QPointF c =
            crown + QPointF(rng.range(-0.2, 0.2) * height, rng.range(-0.15, 0.15) * height);
        const double r = height * rng.range(0.18, 0.26);
        QRadialGradient shade(c - QPointF(r * 0.4, r * 0.4), r * 1.4);
        shade.setColorAt(0, green.lighter(130));
        shade.setColorAt(1, green.darker(140));
        p.setBrush(shade);
        p.drawEllipse(c, r, r);
    }
}

} // namespace samples
