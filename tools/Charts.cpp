#include "Procedural.h"
#include "Scenes.h"

#include <QFont>
#include <QPainter>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace samples {
namespace {

constexpr double kPi = std::numbers::pi;

// Sets every pixel of `area` from f(x, y), with x and y relative to the area's corner.
// Charts are computed pixel by pixel so they stay exact: no antialiasing guesses.
template <typename F> void fillPixels(QImage& img, const QRect& area, F f) {
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            line[x] = f(x, y);
    }
}

QRgb grey(int v) {
    return qRgb(v, v, v);
}

// Hue in degrees, saturation and value in [0, 1].
QRgb hsv(double hue, double sat, double val) {
    const double h6 = std::fmod(hue, 360.0) / 60.0;
    const double c = val * sat;
    const double x = c * (1.0 - std::abs(std::fmod(h6, 2.0) - 1.0));
    const double m = val - c;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (static_cast<int>(h6)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return qRgb(clampByte((r + m) * 255), clampByte((g + m) * 255), clampByte((b + m) * 255));
}

QFont labelFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

QImage drawLinearGradients() {
    const int w = 1024;
    const int band = 96;
    QImage img(w, band * 8, QImage::Format_RGB32);
    // One row of exact ramps each; banding or shifted steps after scaling are easy to spot.
    const std::array<QRgb (*)(int), 8> ramps = {
        [](int x) { return grey(x / 4); },
        [](int x) { return qRgb(x / 4, 0, 0); },
        [](int x) { return qRgb(0, x / 4, 0); },
        [](int x) { return qRgb(0, 0, x / 4); },
        [](int x) { return hsv(x * 360.0 / 1024.0, 1.0, 1.0); },
        [](int x) {
            const double t = x / 1023.0;
            return qRgb(clampByte(20 + 230 * t), clampByte(30 + 110 * t), clampByte(110 - 80 * t));
        },
        [](int x) { return grey((x / 32) * 255 / 31); },
        [](int x) { return grey(x / 32); }, // shadow detail: only 32 levels of near-black
    };
    for (int i = 0; i < 8; ++i) {
        const auto ramp = ramps[static_cast<std::size_t>(i)];
        fillPixels(img, QRect(0, i * band, w, band), [ramp](int x, int) { return ramp(x); });
    }
    return img;
}

QImage drawRadialGradient() {
    const int size = 1024;
    QImage img(size, size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(size / 2.0, size / 2.0);
    QRadialGradient g(centre, size * 0.72, QPointF(size * 0.38, size * 0.36));
    g.setColorAt(0.0, QColor(255, 250, 225));
    g.setColorAt(0.2, QColor(255, 175, 60));
    g.setColorAt(0.5, QColor(200, 40, 110));
    g.setColorAt(0.8, QColor(45, 20, 95));
    g.setColorAt(1.0, QColor(5, 5, 20));
    p.fillRect(img.rect(), g);

    // Soft out-of-focus discs on top.
    Rng rng(0x8ad1);
    for (int i = 0; i < 14; ++i) {
        const QPointF c(rng.range(0, size), rng.range(0, size));
        const double r = rng.range(30, 110);
        QRadialGradient disc(c, r);
        disc.setColorAt(0.0, QColor(255, 255, 255, 60));
        disc.setColorAt(0.85, QColor(255, 230, 240, 45));
        disc.setColorAt(1.0, QColor(255, 230, 240, 0));
        p.setBrush(disc);
        p.drawEllipse(c, r, r);
    }
    return img;
}

QImage drawHueWheel() {
    const int size = 1024;
    QImage img(size, size, QImage::Format_ARGB32);
    const double centre = size / 2.0;
    const double outer = 500.0;
    const double hole = 70.0;
    fillPixels(img, img.rect(), [&](int x, int y) {
        const double dx = x + 0.5 - centre;
        const double dy = y + 0.5 - centre;
        const double d = std::hypot(dx, dy);
        const double r = d / outer;
        double hue = std::atan2(-dy, dx) * 180.0 / kPi;
        if (hue < 0)
            hue += 360.0;
        // Opaque in the middle, fading to a quarter towards the rim, with a clear hole and
        // antialiased edges: a real test of alpha compositing over the viewer's background.
        const double edge = std::clamp(outer - d + 0.5, 0.0, 1.0);
        const double inner = std::clamp(d - hole + 0.5, 0.0, 1.0);
        const double fade = r > 0.8 ? 1.0 - (r - 0.8) / 0.2 * 0.75 : 1.0;
        const int alpha = clampByte(255 * edge * inner * fade);
        const QRgb c = hsv(hue, std::min(r, 1.0), 1.0);
        return qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
    });
    return img;
}

QImage drawTestChart() {
    const int w = 2048;
    const int h = 1536;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(grey(128));

    // Zone plate: the local frequency rises to one cycle per two pixels at the rim, so any
    // resampler that aliases paints ghost rings.
    fillPixels(img, QRect(32, 32, 512, 512), [](int x, int y) {
        const double dx = x - 255.5;
        const double dy = y - 255.5;
        return grey(clampByte(127.5 + 127.5 * std::cos(kPi * (dx * dx + dy * dy) / 512.0)));
    });

    // Checkerboards with cells of 1, 2, 3, 4, 8 and 16 pixels.
    const int cells[] = {1, 2, 3, 4, 8, 16};
    for (int i = 0; i < 6; ++i) {
        const int cell = cells[i];
        fillPixels(img, QRect(1120 + i * 151, 32, 140, 240),
                   [cell](int x, int y) { return grey(((x / cell) + (y / cell)) % 2 ? 255 : 0); });
    }
    // Line gratings, vertical then horizontal, with periods of 2, 4 and 6 pixels.
    for (int i = 0; i < 6; ++i) {
        const int period = 2 * (i % 3 + 1);
        const bool vertical = i < 3;
        fillPixels(img, QRect(1120 + i * 151, 304, 140, 240), [=](int x, int y) {
            const int t = vertical ? x : y;
            return grey(t % period < period / 2 ? 0 : 255);
        });
    }

    // Sixteen grey steps, a smooth ramp, and full-strength colour bars.
    for (int i = 0; i < 16; ++i) {
        const int v = i * 17;
        fillPixels(img, QRect(32 + i * 124, 576, 124, 120), [v](int, int) { return grey(v); });
    }
    fillPixels(img, QRect(32, 712, 1984, 60), [](int x, int) { return grey(x * 255 / 1983); });
    const QRgb bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                         qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};
    for (int i = 0; i < 8; ++i) {
        const QRgb c = bars[i];
        fillPixels(img, QRect(32 + i * 248, 788, 248, 120), [c](int, int) { return c; });
    }

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Siemens star of 72 spokes.
    {
        const QPointF c(832, 288);
        const double r = 250;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::black);
        for (int i = 0; i < 72; ++i) {
            const double a0 = i * 2 * kPi / 72;
            const double a1 = (i + 0.5) * 2 * kPi / 72;
            const QPointF spoke[3] = {c, c + r * QPointF(std::cos(a0), std::sin(a0)),
                                      c + r * QPointF(std::cos(a1), std::sin(a1))};
            p.drawPolygon(spoke, 3);
        }
    }

    // A fan of thin lines and a nest of thin circles, both antialiased.
    {
        const QRectF box(32, 940, 560, 564);
        p.fillRect(box, Qt::white);
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(Qt::NoBrush);
        for (int deg = 0; deg <= 90; deg += 3) {
            const double a = deg * kPi / 180.0;
            p.drawLine(box.bottomLeft(),
                       box.bottomLeft() + 550.0 * QPointF(std::cos(a), -std::sin(a)));
        }
        const QRectF rings(624, 940, 564, 564);
        p.fillRect(rings, Qt::white);
        for (double radius = 6; radius < 280; radius += 6)
            p.drawEllipse(rings.center(), radius, radius);
    }

    // Text from 8 to 32 pixels, for judging sharpness after scaling.
    {
        const QRectF box(1220, 940, 796, 564);
        p.fillRect(box, Qt::white);
        p.setPen(Qt::black);
        double y = box.top() + 12;
        for (int px : {8, 9, 10, 11, 12, 14, 16, 20, 24, 32}) {
            p.setFont(labelFont(px));
            p.drawText(QPointF(box.left() + 14, y + px),
                       QStringLiteral("%1 px  Sphinx of black quartz, judge my vow").arg(px));
            y += px * 1.6 + 6;
        }
    }

    // Grey step values, so a histogram or a colour picker can be checked against the truth.
    p.setFont(labelFont(14));
    for (int i = 0; i < 16; ++i) {
        p.setPen(i < 8 ? Qt::white : Qt::black);
        p.drawText(QRectF(32 + i * 124, 576, 124, 120), Qt::AlignCenter, QString::number(i * 17));
    }
    p.end();

    // A one-pixel red frame and green corner marks show at once whether an edge got cropped.
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    const QColor mark(0, 200, 0);
    for (const QPoint corner :
         {QPoint(1, 1), QPoint(w - 21, 1), QPoint(1, h - 5), QPoint(w - 21, h - 5)})
        p.fillRect(QRect(corner, QSize(20, 4)), mark);
    for (const QPoint corner :
         {QPoint(1, 1), QPoint(w - 5, 1), QPoint(1, h - 21), QPoint(w - 5, h - 21)})
        p.fillRect(QRect(corner, QSize(4, 20)), mark);
    return img;
}

QImage drawPixelSprite() {
    // A mushroom, one character per pixel; '.' is transparent.
    static constexpr std::string_view rows[16] = {
        "......kkkk......", "....kkrrrrkk....", "...krrwwrrrrk...", "..krwwwwrrwwrk..",
        ".krrwwwwrrwwwrk.", ".krrrwwrrrrwwrk.", "krrrrrrrrrrrrrrk", "krwwrrrrrrrwwrrk",
        "krwwwrrrrrwwwwrk", ".kkkkkkkkkkkkkk.", "....kcccccck....", "....kckcckck....",
        "....kcccccck....", "....kcccccck....", ".....kkkkkk.....", "................",
    };
    static constexpr std::string_view keys = ".krwc";
    QImage img(16, 16, QImage::Format_Indexed8);
    img.setColorTable({qRgba(0, 0, 0, 0), qRgb(25, 20, 30), qRgb(215, 40, 45), qRgb(250, 250, 245),
                       qRgb(240, 215, 170)});
    for (int y = 0; y < 16; ++y) {
        const std::string_view row = rows[y];
        if (row.size() != 16)
            throw std::logic_error("sprite row has the wrong width");
        for (int x = 0; x < 16; ++x) {
            const auto index = keys.find(row[static_cast<std::size_t>(x)]);
            if (index == std::string_view::npos)
                throw std::logic_error("sprite uses an unknown colour key");
            img.setPixel(x, y, static_cast<uint>(index));
        }
    }
    return img;
}

} // namespace samples
