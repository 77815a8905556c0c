// The lighthouse, the sailboat and the alpine valley.
#include "SceneParts.h"
#include "Scenes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace samples {

QImage drawLighthousePortrait() {
    const int w = 1200;
    const int h = 1600;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(0x11647);

    // The horizon is 74 % down (y ≈ 1184). The sky gradient runs from deep blue at the top to warm
    // orange at the sea line.
    const double seaY = h * 0.74;
    QLinearGradient sky(0, 0, 0, seaY);
    sky.setColorAt(0, QColor(20, 30, 80));
    sky.setColorAt(0.6, QColor(120, 90, 150));
    sky.setColorAt(1, QColor(250, 160, 120));
    p.fillRect(QRectF(0, 0, w, seaY), sky);
    QLinearGradient sea(0, seaY, 0, h);
    sea.setColorAt(0, QColor(60, 70, 120));
    sea.setColorAt(1, QColor(10, 20, 50));
    p.fillRect(QRectF(0, seaY, w, h - seaY), sea);
    p.setPen(QPen(QColor(255, 190, 150, 90), 2));
    // Ninety glints on the water. Each streak's length is scaled by y / h, so streaks near the
    // bottom edge are longer than those at the horizon (factor 1 against about 0.74).
    for (int i = 0; i < 90; ++i) {
        const double y = rng.range(seaY + 4, h);
        const double x = rng.range(-40, w);
        p.drawLine(QPointF(x, y), QPointF(x + rng.range(20, 90) * (y / h), y));
    }
    p.setPen(Qt::NoPen);

    // Rocks under the tower.
    QPainterPath rocks(QPointF(w * 0.1, h));
    rocks.lineTo(w * 0.18, h * 0.8);
    rocks.lineTo(w * 0.35, h * 0.72);
    rocks.lineTo(w * 0.62, h * 0.7);
    rocks.lineTo(w * 0.8, h * 0.78);
    rocks.lineTo(w * 0.92, h);
    rocks.closeSubpath();
    p.setBrush(QColor(45, 40, 45));
    p.drawPath(rocks);

    // Beams behind the lantern.
    const QPointF lamp(w * 0.48, h * 0.24);
    // The beams are painted before the tower, which then covers their start. The alpha fades from
    // 170 to 0 over 0.6 w, while the cone reaches 0.7 w, so its outer end is fully transparent.
    for (int side : {-1, 1}) {
        QLinearGradient beam(lamp, lamp + QPointF(side * w * 0.6, 0));
        beam.setColorAt(0, QColor(255, 240, 170, 170));
        beam.setColorAt(1, QColor(255, 240, 170, 0));
        p.setBrush(beam);
        const QPointF cone[3] = {lamp, lamp + QPointF(side * w * 0.7, -90),
                                 lamp + QPointF(side * w * 0.7, 90)};
        p.drawPolygon(cone, 3);
    }

    // Tapered tower with red and white bands.
    const double towerTop = h * 0.28;
    const double towerBottom = h * 0.72;
    // A trapezoid 220 px wide at the base (y = 1152) narrowing to 130 px at the top (y = 448),
    // centred under the lamp.
    QPainterPath tower(QPointF(lamp.x() - 110, towerBottom));
    tower.lineTo(lamp.x() - 65, towerTop);
    tower.lineTo(lamp.x() + 65, towerTop);
    tower.lineTo(lamp.x() + 110, towerBottom);
    tower.closeSubpath();
    p.setBrush(QColor(240, 236, 228));
    p.drawPath(tower);
    p.save();
    // The clip keeps the full-width band rectangles and the shading inside the tower outline.
    // restore() removes it before the gallery and lantern, which stick out past the tower.
    p.setClipPath(tower);
    p.setBrush(QColor(200, 30, 40));
    // The height is split into six bands of about 117 px. Painting i = 1, 3, 5 red leaves white,
    // red alternating and ends red at the base.
    const double band = (towerBottom - towerTop) / 6;
    for (int i = 1; i < 6; i += 2)
        p.drawRect(QRectF(0, towerTop + i * band, w, band));
    // A horizontal gradient darkens the tower towards its right side, up to alpha 110.
    QLinearGradient shading(lamp.x() - 110, 0, lamp.x() + 110, 0);
    shading.setColorAt(0, QColor(0, 0, 0, 0));
    shading.setColorAt(1, QColor(0, 0, 0, 110));
    p.fillRect(QRectF(0, towerTop, w, towerBottom - towerTop), shading);
    p.restore();
    // Gallery, lit glass and roof are all placed relative to the lamp. The roof's apex sits 110 px
    // above the lamp point.
    p.setBrush(QColor(30, 30, 35));
    p.drawRect(QRectF(lamp.x() - 85, towerTop - 14, 170, 16));
    p.setBrush(QColor(255, 235, 150));
    p.drawRect(QRectF(lamp.x() - 50, lamp.y() - 35, 100, 62));
    p.setBrush(QColor(30, 30, 35));
    const QPointF roof[3] = {
        {lamp.x() - 70, lamp.y() - 35}, {lamp.x() + 70, lamp.y() - 35}, {lamp.x(), lamp.y() - 110}};
    p.drawPolygon(roof, 3);

    // A plain "this way up" mark, so a viewer that ignores the orientation tag is obvious.
    p.setBrush(Qt::white);
    // The arrow spans y 40–170 with its tip upward, and the "TOP" label is drawn just below it.
    const QPointF arrow[7] = {{w * 0.5, 40.0},       {w * 0.5 + 60, 110.0}, {w * 0.5 + 22, 110.0},
                              {w * 0.5 + 22, 170.0}, {w * 0.5 - 22, 170.0}, {w * 0.5 - 22, 110.0},
                              {w * 0.5 - 60, 110.0}};
    p.drawPolygon(arrow, 7);
    p.setFont(sansFont(56, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 180, w, 80), Qt::AlignCenter, QStringLiteral("TOP"));
    return img;
}

QImage drawSailboat() {
    const int w = 800;
    const int h = 600;
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // No antialiasing: every shape stays one flat colour, well inside a 256-colour palette.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);

    // Six flat sky bands, darkest at the top and lightest at the horizon.
    const QColor bands[] = {QColor(35, 80, 160),   QColor(55, 105, 185),  QColor(80, 135, 205),
                            QColor(110, 165, 220), QColor(150, 195, 235), QColor(200, 225, 245)};
    const int seaY = 400;
    // Band tops come from integer division: 0, 66, 133, 200, 266, 333. Each band is one pixel
    // taller than 400 / 6 = 66, which closes the gaps the rounding leaves and still ends exactly
    // at 400.
    for (int i = 0; i < 6; ++i)
        p.fillRect(0, i * seaY / 6, w, seaY / 6 + 1, bands[i]);

    p.setBrush(QColor(250, 150, 40));
    p.drawEllipse(QPoint(620, 130), 70, 70);
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(QPoint(620, 130), 52, 52);

    p.setBrush(QColor(60, 140, 70));
    // The hill ellipse spans y 360–450. The sea rectangle painted next covers its lower part,
    // leaving a hump on the horizon.
    p.drawEllipse(QRect(520, 360, 360, 90));
    p.fillRect(0, seaY, w, h - seaY, QColor(20, 60, 120));
    p.setPen(QPen(QColor(90, 150, 210), 3));
    // Eight rows of upper-half arcs (0 to 180° in Qt's 1/16 degree units). Alternate rows are
    // shifted by 40 px so the waves interlock.
    for (int row = 0; row < 8; ++row) {
        const int y = seaY + 20 + row * 24;
        for (int x = (row % 2) * 40; x < w; x += 80)
            p.drawArc(QRect(x, y, 40, 14), 0, 180 * 16);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 60, 30));
    const QPoint hull[4] = {{170, 420}, {470, 420}, {430, 470}, {210, 470}};
    p.drawPolygon(hull, 4);
    // The mast is 8 px wide at x = 312. The mainsail ends left of it at 305 and the jib starts
    // right of it at 327.
    p.fillRect(312, 150, 8, 272, QColor(70, 40, 20));
    p.setBrush(QColor(250, 250, 245));
    const QPoint mainsail[3] = {{305, 160}, {305, 405}, {190, 405}};
    p.drawPolygon(mainsail, 3);
    p.setBrush(QColor(230, 230, 220));
    const QPoint jib[3] = {{327, 175}, {327, 405}, {440, 405}};
    p.drawPolygon(jib, 3);
    p.setBrush(QColor(220, 30, 40));
    const QPoint flag[3] = {{320, 150}, {320, 175}, {360, 162}};
    p.drawPolygon(flag, 3);

    p.setPen(QPen(QColor(30, 30, 40), 3));
    // Each gull is a shallow V of two 3 px lines.
    const QPoint gulls[] = {{120, 90}, {180, 130}, {460, 70}, {90, 200}};
    for (const QPoint& g : gulls) {
        p.drawLine(g, g + QPoint(14, 8));
        p.drawLine(g + QPoint(14, 8), g + QPoint(28, 0));
    }
    return img;
}

QImage drawAlpineValley() {
    const int w = 4240;
    const int h = 2832;
    QImage img(w, h, QImage::Format_RGB32);

    // Per-column silhouettes, then per-pixel texture. Each row is independent, so rows are
    // shared out between threads without changing a single pixel of the result.
    std::vector<double> farRidge(w);
    std::vector<double> nearRidge(w);
    std::vector<double> snowLine(w);
    std::vector<double> faceSlope(w);
    for (int x = 0; x < w; ++x) {
        const double u = static_cast<double>(x) / w;
        // Stretch the ridged noise's narrow middle range into tall peaks and deep saddles.
        const double peaks = std::clamp((ridged(u * 4.0, 7, 501) - 0.45) * 2.2, 0.0, 1.0);
        farRidge[x] = h * (0.44 - 0.28 * peaks);
        nearRidge[x] = h * (0.62 - 0.12 * fbm(u * 3.0, 0.5, 6, 733));
        // The snow line always lies below the far ridge, by 0.02 h plus a noise-scaled share of a
        // further 0.07 h.
        snowLine[x] = farRidge[x] + h * (0.02 + 0.07 * fbm(u * 20.0, 0.5, 4, 919));
    }

    for (int x = 0; x < w; ++x) {
        // Measured over a wide span so whole faces light up, not single crags.
        const int x0 = std::max(x - 80, 0);
        const int x1 = std::min(x + 80, w - 1);
        faceSlope[x] = std::clamp((farRidge[x1] - farRidge[x0]) / (x1 - x0) * 2.5, -1.0, 1.0);
    }

    // The stride is read once too, so shadeRow only computes addresses. Each row is written by
    // exactly one thread, and the ridge vectors are only read.
    uchar* const bits = img.bits(); // detach once, before any thread touches the pixels
    const qsizetype stride = img.bytesPerLine();
    auto shadeRow = [&](int y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 0; x < w; ++x) {
            double r;
            double g;
            double b;
            // Grain is added equally to all three channels at the end, up to ±7 levels.
            const double grain = latticeValue(x, y, 77) - 0.5; // per-pixel film grain
            // Three zones per column: sky above the far ridge, mountains between the ridges,
            // meadow below the near ridge. Where the near ridge lies above the far ridge, the
            // mountain zone is empty.
            if (y < farRidge[x]) {
                const double t = static_cast<double>(y) / (h * 0.45);
                r = 70 + 110 * t;
                g = 120 + 90 * t;
                b = 205 + 35 * t;
                const double cloud = fbm(x / 700.0, y / 260.0, 6, 17);
                // Noise below 0.5 gives clear sky and above about 0.83 full cloud. Each channel is
                // blended towards a cloud lightness that is bluest in the blue channel.
                const double cover = std::clamp((cloud - 0.5) * 3.0, 0.0, 1.0);
                const double lightness = 215 + 40 * fbm(x / 90.0, y / 60.0, 3, 29);
                r += (lightness - r) * cover;
                g += (lightness - g) * cover;
                b += (lightness + 5 - b) * cover;
            } else if (y < nearRidge[x]) {
                const double rock = fbm(x / 70.0, y / 70.0, 6, 41);
                const double gully = fbm(x / 35.0, y / 90.0, 4, 43); // erosion runs downhill
                // Faces turned towards the sun on the left are lit, the others in shade.
                const double slope = faceSlope[x];
                const double below = (y - farRidge[x]) / (h * 0.12);
                // At the ridge line the light factor is 1 ± 0.3 of the slope. It decays
                // exponentially with depth, in units of 0.12 h, towards 1.
                const double light = 1.0 + 0.3 * slope * std::exp(-below);
                const double v = (65 + 100 * rock + 30 * (gully - 0.5)) * light;
                r = v;
                g = v * 0.96;
                b = v * 0.93;
                const double snow = fbm(x / 40.0, y / 40.0, 4, 53);
                // The snow boundary is the column's snow line moved by up to ±80 px of snow noise
                // and ±60 px of gully noise.
                if (y < snowLine[x] + (snow - 0.5) * 160 + (gully - 0.5) * 120) {
                    const double s = (205 + 40 * snow - 30 * (gully - 0.5)) * light;
                    r = s;
                    g = s;
                    b = s + 8;
                }
                // Haze: the range is far away, so it fades toward the sky.
                r = r * 0.78 + 150 * 0.22;
                g = g * 0.78 + 175 * 0.22;
                b = b * 0.78 + 215 * 0.22;
            } else {
                const double meadow = fbm(x / 60.0, y / 45.0, 6, 67);
                const double patch = fbm(x / 400.0, y / 300.0, 3, 71);
                // Depth runs from 0 at the near ridge to just under 1 at the bottom. The + 1 keeps
                // the divisor positive when the ridge reaches the bottom row.
                const double depth = (y - nearRidge[x]) / (h - nearRidge[x] + 1.0);
                r = 40 + 70 * meadow + 60 * patch * depth;
                g = 90 + 90 * meadow + 20 * depth;
                b = 25 + 30 * meadow;
                // Sampling on x / 3, y / 3 makes each flower a 3 × 3 block. Only the brightest
                // noise values flower, and only in the lower 70 % of the meadow; the very highest
                // are yellow, the rest white.
                const double flowers = latticeValue(x / 3, y / 3, 83);
                if (flowers > 0.996 && depth > 0.3) {
                    r = 240;
                    g = 230;
                    b = flowers > 0.998 ? 80 : 235;
                }
            }
            line[x] = qRgb(clampByte(r + grain * 14), clampByte(g + grain * 14),
                           clampByte(b + grain * 14));
        }
    };
    // hardware_concurrency() may return 0, hence the lower bound of 1.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    {
        // Thread t shades rows t, t + threads, and so on. The jthreads join when the block ends,
        // so every row is finished before the painter opens the image.
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int y = static_cast<int>(t); y < h; y += static_cast<int>(threads))
                    shadeRow(y);
            });
    }

    // Forest on the near slopes; smaller trees higher up read as distance.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(0xa1b);
    struct Tree {
        double x;
        double y;
        double height;
        int tone;
    };
    std::vector<Tree> trees;
    for (int i = 0; i < 1800; ++i) {
        const double x = rng.range(-20, w + 20);
        const int column = std::clamp(static_cast<int>(x), 0, w - 1);
        const double top = nearRidge[column];
        // A power of 1.6 pushes fractional values towards zero, so more trees sit near the ridge,
        // where they are also shorter.
        const double depth = std::pow(rng.unit(), 1.6);
        // Trees stand from 10 px below the near ridge down through 70 % of the ground below it, 30
        // to 290 px tall.
        const double y = top + 10 + depth * (h - top) * 0.7;
        trees.push_back({x, y, 30 + 260 * depth, rng.between(0, 40)});
    }
    // Sorting by foot position paints trees further up first, so those lower and nearer overlap
    // the ones behind them.
    std::sort(trees.begin(), trees.end(), [](const Tree& a, const Tree& b) { return a.y < b.y; });
    for (const Tree& t : trees)
        drawConifer(p, {t.x, t.y}, t.height, QColor(25 + t.tone / 2, 80 + t.tone, 40));
    return img;
}

} // namespace samples
