// make-samples: draws the project's sample pictures and its application icon.
//
//   make-samples DIR           the sample pictures, for trying the viewer and timing decoders
//   make-samples --icons DIR   vistorn-<N>.png at the icon sizes the desktop wants
//
// Nothing is downloaded: every pixel is drawn here, from fixed seeds, so runs are repeatable.

#include "AppIcon.h"
#include "SampleWriter.h"
#include "Scenes.h"

#include <QGuiApplication>
#include <QTransform>
#include <cstdio>
#include <exception>

namespace {

void writeSamples(const QString& folder) {
    using namespace samples;
    SampleWriter out(folder);
    out.requireVips();
    std::printf("make-samples: writing into %s\n", qPrintable(folder));

    out.saveWithQt(QStringLiteral("01-landscape.jpg"), drawLandscape(), "jpg", 90);
    out.saveWithQt(QStringLiteral("02-city-night-progressive.jpg"), drawCityAtNight(), "jpg", 88,
                   true);
    out.saveWithQt(QStringLiteral("03-still-life.png"), drawStillLife(), "png");
    out.saveWithQt(QStringLiteral("04-gradients-linear.bmp"), drawLinearGradients(), "bmp");
    out.saveWithVips(QStringLiteral("05-gradient-radial.tif"), drawRadialGradient(),
                     QStringLiteral("[compression=lzw,predictor=horizontal]"));
    out.saveWithQt(QStringLiteral("06-hue-wheel-alpha.png"), drawHueWheel(), "png");

    // Stored turned a quarter to the left; Orientation 6 asks the viewer to turn it right.
    const QImage sideways = drawLighthousePortrait().transformed(QTransform().rotate(-90));
    out.saveJpegWithOrientation(QStringLiteral("07-portrait-exif-rotated.jpg"), sideways, 6, 90);

    out.saveWithQt(QStringLiteral("08-poster.jpg"), drawPoster(), "jpg", 85);
    out.saveWithQt(QStringLiteral("09-test-chart.png"), drawTestChart(), "png");
    out.saveWithVips(QStringLiteral("10-sailboat.gif"), drawSailboat());
    out.saveWithQt(QStringLiteral("11-pixel-sprite.png"), drawPixelSprite(), "png");
    out.saveWithQt(QStringLiteral("12-alpine-valley-12mp.jpg"), drawAlpineValley(), "jpg", 92);
}

void writeIcons(const QString& folder) {
    samples::SampleWriter out(folder);
    std::printf("make-samples: writing icons into %s\n", qPrintable(folder));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Highest zlib effort: these files are committed.
        out.saveWithQt(QStringLiteral("vistorn-%1.png").arg(size), samples::drawAppIcon(size),
                       "png", 0);
    }
}

int usage(std::FILE* stream, int status) {
    std::fprintf(stream, "usage: make-samples DIR\n"
                         "       make-samples --icons DIR\n"
                         "Draws the sample pictures (or the application icon in PNG sizes) "
                         "into DIR.\n");
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // Fonts need a QGuiApplication, and a QGuiApplication needs a platform: never ask for a
    // display that a build machine does not have.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
            return usage(stdout, 0);
        if (args.size() == 1 && !args[0].startsWith('-'))
            writeSamples(args[0]);
        else if (args.size() == 2 && args[0] == "--icons")
            writeIcons(args[1]);
        else
            return usage(stderr, 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
