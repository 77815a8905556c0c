/*
 * Draws four fixed-size sample scenes into QImages, each with one QPainter that paints back to
 * front so later shapes cover earlier ones. Every random choice comes from the scene's own Rng
 * with a fixed seed, taken in program order. Adding, removing or reordering a single draw,
 * including a drawRoundTree call, changes everything drawn after it. Scenes start with NoPen and
 * set a pen only for strokes and text.
 */
#include "Scenes.h"

#include "SceneParts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

namespace samples {

QImage drawLandscape() {
    const int w = 1600;
    const int h = 1067;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(0x1a4d);

    // The sky gradient ends at the horizon, 0.6 × 1067 = 640.2 px; below that the fill keeps its
    // last colour until the hills cover it.
    const double horizon = h * 0.6;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, QColor(40, 100, 195));
    sky.setColorAt(0.65, QColor(135, 190, 235));
    sky.setColorAt(1.0, QColor(250, 214, 165));
    p.fillRect(img.rect(), sky);

    const QPointF sun(w * 0.72, h * 0.27);
    const double sunR = h * 0.065;
    QRadialGradient glow(sun, sunR * 6);
    glow.setColorAt(0.0, QColor(255, 244, 190, 220));
    glow.setColorAt(0.25, QColor(255, 225, 160, 90));
    glow.setColorAt(1.0, QColor(255, 225, 160, 0));
    p.setBrush(glow);
    // The glow, six sun radii wide and fading to transparent, is drawn first so the disc sits on
    // top of it.
    p.drawEllipse(sun, sunR * 6, sunR * 6);
    p.setBrush(QColor(255, 248, 215));
    p.drawEllipse(sun, sunR, sunR);

    // Six clouds of eight puffs each. Every puff is an ellipse 1.4 times wider than tall,
    // scattered up to 2.2 cloud sizes sideways from the cloud's centre.
    for (int cloud = 0; cloud < 6; ++cloud) {
        const QPointF centre(rng.range(0.05, 0.95) * w, rng.range(0.08, 0.35) * h);
        const double size = rng.range(40, 90);
        for (int puff = 0; puff < 8; ++puff) {
            const QPointF c =
                centre + QPointF(rng.range(-2.2, 2.2) * size, rng.range(-0.4, 0.3) * size);
            const double r = size * rng.range(0.5, 1.0);
            QRadialGradient soft(c, r);
            soft.setColorAt(0.0, QColor(255, 255, 255, 200));
            soft.setColorAt(0.7, QColor(250, 250, 255, 150));
            soft.setColorAt(1.0, QColor(240, 245, 255, 0));
            p.setBrush(soft);
            p.drawEllipse(c, r * 1.4, r);
        }
    }

    // Three ranges of hills, hazier with distance.
    struct Hills {
        double base;
        double amplitude;
        double frequency;
        QColor top;
        QColor bottom;
        std::uint32_t seed;
    };
    const Hills ranges[] = {
        {0.58, 0.16, 3.0, QColor(120, 150, 170), QColor(110, 150, 140), 11},
        {0.70, 0.14, 2.2, QColor(90, 150, 80), QColor(60, 120, 55), 23},
        {0.84, 0.12, 1.6, QColor(80, 160, 60), QColor(40, 110, 35), 37},
    };
    // fbm lies in [0, 1), so a ridge stays between (base − amplitude) × h and base × h; for the
    // far range that is 448.1 to 618.9 px.
    auto hillY = [&](const Hills& hills, double x) {
        return hills.base * h -
               hills.amplitude * h * fbm(x / w * hills.frequency, 0.5, 4, hills.seed);
    };
    for (int layer = 0; layer < 3; ++layer) {
        const Hills& hills = ranges[layer];
        // The outline starts at the bottom-left corner, samples the ridge every 4 px up to x = w,
        // and closes along the bottom edge.
        QPainterPath path(QPointF(0, h));
        for (int x = 0; x <= w; x += 4)
            path.lineTo(x, hillY(hills, x));
        path.lineTo(w, h);
        path.closeSubpath();
        // The fill gradient starts at the highest point the ridge can reach, so its top colour
        // lands on the tallest crests.
        QLinearGradient fill(0, hills.base * h - hills.amplitude * h, 0, h);
        fill.setColorAt(0, hills.top);
        fill.setColorAt(1, hills.bottom);
        p.setBrush(fill);
        p.drawPath(path);

        // Trees stand on this range, drawn from the back so nearer ones overlap.
        if (layer == 0)
            continue;
        struct Tree {
            double x;
            double y;
            double height;
            bool conifer;
        };
        std::vector<Tree> trees;
        const int count = layer == 1 ? 40 : 18;
        for (int i = 0; i < count; ++i) {
            const double x = rng.range(0, w);
            // Trees stand 4–40 px times the layer number below the ridge line, which means 8–80 px
            // down on the nearest range, so they sit on the slope.
            const double y = hillY(hills, x) + rng.range(4, 40) * layer;
            const double height = (layer == 1 ? 45 : 120) * rng.range(0.7, 1.3);
            trees.push_back({x, y, height, rng.chance(0.6)});
        }
        // Sorting by y paints the higher, farther-looking trees first so lower ones overlap them.
        // Round trees then take their rng values in this sorted order.
        std::sort(trees.begin(), trees.end(),
                  [](const Tree& a, const Tree& b) { return a.y < b.y; });
        for (const Tree& t : trees) {
            const QColor green = layer == 1 ? QColor(40, 100, 45) : QColor(35, 115, 40);
            if (t.conifer)
                drawConifer(p, {t.x, t.y}, t.height, green);
            else
                drawRoundTree(p, {t.x, t.y}, t.height, green.lighter(115), rng);
        }
    }

    // Grass blades in the foreground give the JPEG some fine texture to chew on.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2500; ++i) {
        const double x = rng.range(0, w);
        // Blades start at least 30 px below the nearest ridge and may run 10 px past the bottom
        // edge. Their length grows with y: at y = 1000 it is 8–22 px times 0.94.
        const double y = rng.range(hillY(ranges[2], x) + 30, h + 10);
        const double len = rng.range(8, 22) * (y / h);
        const int g = rng.between(90, 170);
        p.setPen(QPen(QColor(40, g, 30), 1.2));
        p.drawLine(QPointF(x, y), QPointF(x + rng.range(-5, 5), y - len));
    }
    return img;
}

QImage drawCityAtNight() {
    const int w = 1920;
    const int h = 1080;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(0xc17e);

    // Water begins at 0.8 × 1080 = 864 px. The sky fills only the area above it; the reflection is
    // drawn into the area below later.
    const double waterY = h * 0.8;
    QLinearGradient sky(0, 0, 0, waterY);
    sky.setColorAt(0.0, QColor(6, 8, 28));
    sky.setColorAt(0.6, QColor(22, 24, 70));
    sky.setColorAt(1.0, QColor(80, 45, 95));
    p.fillRect(QRectF(0, 0, w, waterY), sky);

    for (int i = 0; i < 450; ++i) {
        const QPointF star(rng.range(0, w), rng.range(0, waterY * 0.75));
        const int a = rng.between(60, 255);
        p.setBrush(QColor(255, 250, 235, a));
        const double r = rng.range(0.5, 1.6);
        p.drawEllipse(star, r, r);
    }

    const QPointF moon(w * 0.16, h * 0.16);
    QRadialGradient halo(moon, 160);
    halo.setColorAt(0, QColor(200, 210, 255, 70));
    halo.setColorAt(1, QColor(200, 210, 255, 0));
    p.setBrush(halo);
    p.drawEllipse(moon, 160, 160);
    QPainterPath disc;
    disc.addEllipse(moon, 55, 55);
    QPainterPath bite;
    bite.addEllipse(moon + QPointF(24, -12), 50, 50);
    p.setBrush(QColor(245, 240, 215));
    // Subtracting a slightly smaller, offset circle from the disc leaves a crescent.
    p.drawPath(disc.subtracted(bite));

    // Two rows of buildings; the back row is lower and dimmer.
    for (int row = 0; row < 2; ++row) {
        const bool back = row == 0;
        // Each row starts left of the edge so its first building covers x = 0. Every later
        // building starts at the previous one's right edge plus −10 to 12 px, so neighbours
        // overlap or leave a gap.
        double x = back ? -20 : -40;
        while (x < w) {
            const double bw = rng.range(back ? 50 : 70, back ? 140 : 190);
            const double bh = rng.range(back ? 0.25 : 0.15, back ? 0.5 : 0.55) * h;
            const QRectF body(x, waterY - bh, bw, bh);
            const int shade = back ? 34 : 18;
            p.setBrush(QColor(shade, shade + 2, shade + 22));
            p.drawRect(body);
            if (rng.chance(0.25)) {
                // An antenna with a warning light.
                const QPointF top(body.center().x(), body.top() - rng.range(30, 80));
                p.setPen(QPen(QColor(shade + 20, shade + 20, shade + 40), 3));
                p.drawLine(QPointF(top.x(), body.top()), top);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 40, 40));
                p.drawEllipse(top, 3.5, 3.5);
            }
            const double cellW = back ? 11 : 15;
            const double cellH = back ? 16 : 21;
            // Back-row buildings light a fixed 18% of their windows, and only front buildings draw
            // their own share, 25–55%, from rng. Every building then picks one warm or cool tint
            // for all its windows.
            const double lit = back ? 0.18 : rng.range(0.25, 0.55);
            const bool warm = rng.chance(0.65);
            // Windows run from 10 px below the roof to 6 px above the water, in cells of 11 × 16
            // px at the back or 15 × 21 px in front. Each lit pane fills 55% of its cell's width
            // and height.
            for (double wy = body.top() + 10; wy + cellH < waterY - 6; wy += cellH) {
                for (double wx = body.left() + 8; wx + cellW < body.right() - 4; wx += cellW) {
                    if (!rng.chance(lit))
                        continue;
                    const int v = rng.between(170, 255);
                    // Integer arithmetic: v = 200 gives warm (200, 170, 90) and cool (160, 180,
                    // 200).
                    const QColor c = warm ? QColor(v, v * 85 / 100, v * 45 / 100)
                                          : QColor(v * 80 / 100, v * 90 / 100, v);
                    p.setBrush(back ? c.darker(160) : c);
                    p.drawRect(QRectF(wx, wy, cellW * 0.55, cellH * 0.55));
                }
            }
            x += bw + rng.range(-10, 12);
        }
    }

    // The river mirrors the skyline with a ripple, one scanline at a time.
    const int reflectH = h - static_cast<int>(waterY);
    // The 216 rows just above the water are copied and flipped, so mirrored row 0 is the skyline
    // row at the waterline and lands first beneath it.
    const QImage mirrored =
        img.copy(0, static_cast<int>(waterY) - reflectH, w, reflectH).mirrored(false, true);
    for (int y = 0; y < reflectH; ++y) {
        // Each row slides sideways by a sine whose amplitude grows with depth, from 1 px at the
        // waterline to 8 px at row 200.
        const double shift = std::sin(y * 0.22) * (1.0 + y * 0.035);
        p.drawImage(QPointF(shift, waterY + y), mirrored, QRectF(0, y, w, 1));
    }
    p.fillRect(QRectF(0, waterY, w, reflectH), QColor(5, 10, 30, 150));
    p.setPen(QPen(QColor(120, 130, 170, 60), 1));
    for (int i = 0; i < 120; ++i) {
        const double y = rng.range(waterY + 3, h);
        const double x = rng.range(-50, w);
        p.drawLine(QPointF(x, y), QPointF(x + rng.range(20, 120), y));
    }
    return img;
}

QImage drawStillLife() {
    const int w = 1200;
    const int h = 900;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The wall gradient ends at the table edge, 558 px, but the fill covers the whole image; the
    // table is painted over the lower part.
    QLinearGradient wall(0, 0, 0, h * 0.62);
    wall.setColorAt(0, QColor(58, 66, 82));
    wall.setColorAt(1, QColor(96, 104, 118));
    p.fillRect(img.rect(), wall);
    QRadialGradient spot(QPointF(w * 0.35, h * 0.25), w * 0.5);
    spot.setColorAt(0, QColor(255, 240, 210, 70));
    spot.setColorAt(1, QColor(255, 240, 210, 0));
    p.fillRect(img.rect(), spot);

    const double tableY = h * 0.62;
    QLinearGradient wood(0, tableY, 0, h);
    wood.setColorAt(0, QColor(150, 95, 55));
    wood.setColorAt(1, QColor(95, 55, 30));
    p.fillRect(QRectF(0, tableY, w, h - tableY), wood);
    for (int i = 0; i < 40; ++i) {
        // Forty grain lines are spaced evenly down the table. Each sine's phase is offset by its
        // index, so neighbouring lines do not run in step.
        const double y0 = tableY + 4 + i * (h - tableY) / 40.0;
        QPainterPath grain(QPointF(0, y0));
        for (int x = 0; x <= w; x += 20)
            grain.lineTo(x, y0 + std::sin(x * 0.01 + i) * 2.5);
        p.strokePath(grain, QPen(QColor(70, 40, 20, 60), 1.3));
    }

    // QRadialGradient is circular, so the shadow is a unit circle drawn under a scale of rx by ry,
    // which stretches the gradient into an ellipse. save and restore keep that transform away from
    // later shapes.
    auto shadow = [&](QPointF centre, double rx, double ry) {
        QRadialGradient g(QPointF(0, 0), 1.0);
        g.setColorAt(0, QColor(0, 0, 0, 120));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.save();
        p.translate(centre);
        p.scale(rx, ry);
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        p.restore();
    };

    // Cube, at the back.
    {
        const QPointF base(w * 0.62, h * 0.66);
        const double s = 200;
        // The depth offset (70, −45) moves the back edges up and right, giving the top face
        // d-c-f-e and the right face b-g-f-c. Both meet the front face along shared edges.
        const double dx = 70;
        const double dy = -45;
        shadow(base + QPointF(s * 0.75, -6), s * 0.8, 30);
        const QPointF a = base;
        const QPointF b = base + QPointF(s, 0);
        const QPointF c = b + QPointF(0, -s);
        const QPointF d = a + QPointF(0, -s);
        const QPointF e = d + QPointF(dx, dy);
        const QPointF f = c + QPointF(dx, dy);
        const QPointF g = b + QPointF(dx, dy);
        QLinearGradient front(a, c);
        front.setColorAt(0, QColor(30, 70, 160));
        front.setColorAt(1, QColor(60, 110, 210));
        p.setBrush(front);
        const QPointF frontFace[4] = {a, b, c, d};
        p.drawPolygon(frontFace, 4);
        p.setBrush(QColor(110, 160, 240));
        const QPointF topFace[4] = {d, c, f, e};
        p.drawPolygon(topFace, 4);
        p.setBrush(QColor(20, 45, 110));
        const QPointF sideFace[4] = {b, g, f, c};
        p.drawPolygon(sideFace, 4);
    }

    // Cylinder.
    {
        const QRectF body(w * 0.08, h * 0.34, 170, 300);
        const double ry = 28;
        shadow(QPointF(body.center().x() + 60, body.bottom()), 140, 30);
        QLinearGradient side(body.left(), 0, body.right(), 0);
        side.setColorAt(0.0, QColor(120, 110, 20));
        side.setColorAt(0.35, QColor(250, 225, 90));
        side.setColorAt(1.0, QColor(90, 80, 10));
        p.setBrush(side);
        QPainterPath path;
        path.moveTo(body.left(), body.top());
        path.lineTo(body.left(), body.bottom());
        // Starting at 180° and sweeping 180° traces the lower half of the ellipse from left to
        // right, which gives the rounded bottom. The straight top edge from closeSubpath is hidden
        // under the top ellipse drawn next.
        path.arcTo(QRectF(body.left(), body.bottom() - ry, body.width(), 2 * ry), 180, 180);
        path.lineTo(body.right(), body.top());
        path.closeSubpath();
        p.drawPath(path);
        p.setBrush(QColor(255, 236, 130));
        p.drawEllipse(QRectF(body.left(), body.top() - ry, body.width(), 2 * ry));
    }

    // Pyramid.
    {
        const QPointF apex(w * 0.84, h * 0.44);
        const QPointF left(w * 0.74, h * 0.8);
        const QPointF mid(w * 0.86, h * 0.84);
        const QPointF right(w * 0.96, h * 0.78);
        shadow(QPointF(w * 0.9, h * 0.82), 110, 22);
        p.setBrush(QColor(215, 160, 60));
        const QPointF lit[3] = {apex, left, mid};
        p.drawPolygon(lit, 3);
        p.setBrush(QColor(150, 100, 30));
        const QPointF dark[3] = {apex, mid, right};
        p.drawPolygon(dark, 3);
    }

    // Sphere, in front of everything.
    {
        const QPointF c(w * 0.4, h * 0.68);
        const double r = 150;
        shadow(c + QPointF(60, r - 10), r * 1.1, 34);
        // The focal point sits up and left of the centre by (0.4r, 0.45r), which places the
        // highlight there.
        QRadialGradient ball(c, r, c - QPointF(r * 0.4, r * 0.45));
        ball.setColorAt(0.0, QColor(255, 210, 200));
        ball.setColorAt(0.15, QColor(250, 90, 80));
        ball.setColorAt(0.8, QColor(160, 20, 30));
        ball.setColorAt(1.0, QColor(70, 5, 15));
        p.setBrush(ball);
        p.drawEllipse(c, r, r);
    }
    return img;
}

QImage drawPoster() {
    const int w = 1200;
    const int h = 1600;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);

    p.fillRect(img.rect(), QColor(22, 38, 120));
    p.setBrush(QColor(255, 196, 40));
    p.drawEllipse(QPointF(w * 0.5, h * 0.33), 400, 400);
    // Diagonal stripes across the bottom third.
    p.save();
    // The clip keeps the stripes below y = 1056, and restore removes it before the lettering is
    // drawn.
    p.setClipRect(QRectF(0, h * 0.66, w, h * 0.34));
    p.setBrush(QColor(240, 90, 40));
    for (int i = -10; i < 30; ++i) {
        // Each band is a 45 px parallelogram leaning 640 px (0.4 × 1600) right between y = 1600
        // and 960. Starting at i = −10, x = −900, lets leaning bands still cover the left edge.
        const double x = i * 90.0;
        const QPointF band[4] = {
            {x, h}, {x + 45, h}, {x + 45 + h * 0.4, h * 0.6}, {x + h * 0.4, h * 0.6}};
        p.drawPolygon(band, 4);
    }
    p.restore();

    auto lettering = [&](const QString& text, const QRectF& box, int px, const QColor& colour) {
        p.setFont(sansFont(px, true));
        p.setPen(QColor(0, 0, 0, 110));
        p.drawText(box.translated(10, 10), Qt::AlignCenter, text);
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, text);
    };
    lettering(QStringLiteral("LOOK"), QRectF(0, 180, w, 330), 300, Qt::white);
    lettering(QStringLiteral("CLOSER"), QRectF(0, 450, w, 330), 220, QColor(200, 20, 50));

    // Saturated red on blue shows JPEG's halved colour resolution at the letter edges.
    p.setFont(sansFont(64, true));
    p.setPen(QColor(255, 30, 30));
    p.drawText(QRectF(0, 950, w, 90), Qt::AlignCenter, QStringLiteral("red on blue"));

    const QRectF panel(80, 1150, w - 160, 360);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 248, 240));
    p.drawRoundedRect(panel, 16, 16);
    p.setPen(QColor(20, 20, 30));
    int y = static_cast<int>(panel.top()) + 24;
    // Lines shrink from 28 to 8 px and are bold only at 28 and 22. Each step moves down px × 1.6
    // truncated plus 6, e.g. 50 px after the 28 px line. The 8 px line therefore starts at y =
    // 1394, inside the panel, which ends at 1510.
    for (int px : {28, 22, 18, 14, 12, 10, 9, 8}) {
        p.setFont(sansFont(px, px >= 22));
        const QString line =
            QStringLiteral("%1 px  The quick brown fox jumps over the lazy dog").arg(px);
        p.drawText(QRectF(panel.left() + 30, y, panel.width() - 60, px * 1.5),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += static_cast<int>(px * 1.6) + 6;
    }
    return img;
}

} // namespace samples
