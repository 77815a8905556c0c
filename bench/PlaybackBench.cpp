// Animations playing in a real (offscreen) viewer: frames shown per second against the
// file's own rate, CPU time per frame shown, and the peak resident memory above a still of
// the same size. The view is larger than the frames, so they show at 100 % and no scaled
// copy is made. Prints figures against the targets; asserts nothing.
#include "AnimationFixtures.h"
#include "BenchSupport.h"
#include "ProcessFigures.h"
#include "image/KvImageEn.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace vistorn;
using namespace vistorn::imaging::testing;
using bench::cpuMs;
using bench::peakMb;
using bench::resetPeak;

namespace {

void write(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

std::vector<Rgb> bandPalette() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    return palette;
}

// Full frames of diagonal bands that move, so every frame is new work.
std::vector<std::uint8_t> bandsGif(int width, int height, int frames, int delayCs) {
    return writeGif({width, height, bandPalette(), 0, {}}, frames, [=](int i) {
        GifFrame frame = gifFrame(0, 0, width, height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.indices[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    std::uint8_t((x + y + 3 * i) / 8);
        frame.delayCs = delayCs;
        return frame;
    });
}

std::vector<std::uint8_t> bandsWebp(int width, int height, int frames, int delayMs) {
    return encodeWebp(
        frames, [=](int i) { return movingPicture(width, height, i); }, delayMs, 0, 75);
}

struct Viewer {
    QWidget form;
    widgets::ImageView* view = new widgets::ImageView(&form);
    KvImageEn image{view};
    int shown = 0;

    explicit Viewer(int side) {
        form.resize(side, side);
        view->resize(side, side);
        form.show();
        QObject::connect(&image.Animation(), &widgets::AnimationPlayer::frameShown, &form,
                         [this] { ++shown; });
    }
};

// The peak resident memory while a still of this size is loaded and shown.
double stillPeak(const QString& path, int side) {
    resetPeak();
    Viewer viewer(side);
    viewer.image.Load(path);
    bench::pumpUntil([&] { return !viewer.view->image().isNull(); });
    return peakMb();
}

// The peak while the viewer's own decode shows the animated file's first frame as a still,
// before the player starts: what the file costs whatever plays it.
double firstFramePeak(const QString& path) {
    resetPeak();
    const double before = peakMb();
    if (imaging::loadImage(path.toStdString()).empty())
        return 0;
    return peakMb() - before;
}

void play(const char* what, const QString& path, const QString& still, int side, int frames,
          double fileFps, double cpuTargetPercent) {
    const double stillMb = stillPeak(still, side);
    const bool peakKnown = resetPeak();
    Viewer viewer(side);
    viewer.image.Load(path);
    if (!bench::pumpUntil([&] { return viewer.shown > 0; })) {
        std::fprintf(stderr, "%s: no frame shown\n", what);
        std::exit(1);
    }
    const int first = viewer.shown;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuMs();
    bench::pumpUntil([&] { return viewer.shown - first >= frames; }, 600000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuMs() - cpuBefore;
    const int played = viewer.shown - first;
    const double fps = played / seconds;
    const double growth = peakMb() - stillMb;
    const double core = cpu / (seconds * 10.0); // percent of one core
    std::printf("%-30s %6.1f frames/s of the file's %5.1f   CPU %6.2f ms/frame, %5.1f %% of a "
                "core%s\n",
                what, fps, fileFps, cpu / played, core,
                cpuTargetPercent > 0 ? (core <= cpuTargetPercent ? " (target <= 10 %) ok"
                                                                 : " (target <= 10 %) MISSED")
                                     : "");
    std::printf("%-30s peak memory %s%.1f MB above a still of the same size (target <= 50) %s; "
                "decoding its first frame as a still alone: +%.1f MB\n",
                "", peakKnown ? "" : "(unknown) ", growth, growth <= 50 ? "ok" : "MISSED",
                firstFramePeak(path));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString folder = root.path() + QLatin1Char('/');
    std::printf("Making fixtures in %s ...\n", qPrintable(folder));
    write(folder + "long.gif", bandsGif(1000, 1000, 500, 4));
    write(folder + "long.webp", bandsWebp(640, 480, 100, 40));
    write(folder + "ten.gif", bandsGif(640, 480, 100, 10));
    imaging::saveImage(bench::detailedPicture(1000, 1000, 1),
                       (folder + "still1000.png").toStdString());
    imaging::saveImage(bench::detailedPicture(640, 480, 2),
                       (folder + "still640.png").toStdString());
    const auto mb = [&](const char* name) { return double(QFileInfo(folder + name).size()) / 1e6; };
    std::printf("Fixtures: GIF of 500 frames of 1000x1000 at 25 fps (%.1f MB), WebP of 100 frames "
                "of 640x480 at 25 fps (%.1f MB), GIF of 100 frames of 640x480 at 10 fps (%.1f "
                "MB)\n\n",
                mb("long.gif"), mb("long.webp"), mb("ten.gif"));

    play("GIF 1000x1000 x500", folder + "long.gif", folder + "still1000.png", 1100, 250, 25, 0);
    play("WebP 640x480 x100", folder + "long.webp", folder + "still640.png", 700, 100, 25, 0);
    play("GIF 640x480 at 10 fps", folder + "ten.gif", folder + "still640.png", 700, 60, 10, 10);
    return 0;
}
