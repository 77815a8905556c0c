// Measures how soon the viewer shows a large JPEG: the first thing painted (a reduced
// preview or the image), the fitted picture at its final quality, the full resolution, and
// an image decoded ahead by Prefetch; djpeg decoding the same file in the same run is the
// yardstick. The first paint of a JPEG that carries a camera's preview. Then the peak
// memory of one view, a large PNG against `vips copy` of it, and what the Image Information
// panel reads for a camera JPEG (ViewInformationRows.cpp).
// Prints figures; it asserts nothing.
//
//   view-bench [FILE] [--png PNG]    (without them: generated 24-megapixel JPEGs and PNG)
//   view-bench --huge                (pictures too large to hold: ViewHugeRows.cpp)

#include "BenchSupport.h"
#include "FixtureImages.h"
#include "ViewBenchRows.h"
#include "ViewHugeRows.h"
#include "ViewInformationRows.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/SourceProfile.h"
#include "widgets/ImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

using namespace vistorn;
using namespace vistorn::bench;

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;
constexpr int kRuns = 3;

QString describe(const QString& path) {
    imaging::ImageInfo info = imaging::readImageInfo(path.toStdString());
    return QStringLiteral("%1 (%2 x %3, %4 MP, %5 MB)")
        .arg(QFileInfo(path).fileName())
        .arg(info.width)
        .arg(info.height)
        .arg(info.width * double(info.height) / 1e6, 0, 'f', 1)
        .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1);
}

struct LoadTimes {
    double firstPaint = -1; // something on screen: a preview, the fitted picture or the image
    double fitted = -1;     // the fitted picture at its final quality
    double full = -1;       // the full resolution set and drawn
    bool preview = false;   // the first paint was not the full image
};

// One Load into a blank view; each moment is taken when first seen, with a paint at it.
LoadTimes timeLoad(KvImageEn& viewer, widgets::ImageView& view, const QString& file) {
    viewer.Blank();
    LoadTimes times;
    QElapsedTimer timer;
    timer.start();
    viewer.Load(file);
    const bool done = pumpUntil([&] {
        if (times.firstPaint < 0 && view.imageSize().isValid()) {
            times.preview = view.image().isNull();
            view.grab(); // paints what arrived: a preview, or the image itself
            times.firstPaint = msSince(timer);
        }
        if (times.fitted < 0 && times.firstPaint >= 0 &&
            (view.hasScaledCopy() || view.zoom() >= 100.0)) {
            view.grab();
            times.fitted = msSince(timer);
        }
        if (times.full < 0 && !view.image().isNull()) {
            view.grab();
            times.full = msSince(timer);
        }
        return times.firstPaint >= 0 && times.fitted >= 0 && times.full >= 0;
    });
    if (!done) {
        std::fprintf(stderr, "%s was not shown within 60 s\n", qPrintable(file));
        std::exit(1);
    }
    return times;
}

void ratioRow(const char* what, double ratio, double target) {
    std::printf("%s (best of %d): %.2f   target <= %.2f   %s\n", what, kRuns, ratio, target,
                ratio <= target ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--huge")))
        return runHugeRows(temp.path());

    QString png;
    if (const qsizetype at = args.indexOf(QStringLiteral("--png")); at >= 0) {
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "--png needs a file\n");
            return 1;
        }
        png = args.at(at + 1);
        args.remove(at, 2);
    }
    QString fileA;
    QString fileB;
    if (args.isEmpty()) {
        fileA = temp.filePath(QStringLiteral("a.jpg"));
        fileB = temp.filePath(QStringLiteral("b.jpg"));
        std::printf("generating two 6000 x 4000 JPEGs ...\n");
        imaging::SaveOptions options;
        options.jpegQuality = 90;
        imaging::saveImage(detailedPicture(6000, 4000, 1), fileA.toStdString(), options);
        imaging::saveImage(detailedPicture(6000, 4000, 2), fileB.toStdString(), options);
    } else {
        fileA = args.first();
        fileB = temp.filePath(QStringLiteral("copy.") + QFileInfo(fileA).suffix());
        if (!QFile::copy(fileA, fileB)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(fileA));
            return 1;
        }
    }
    // The same picture with a preview of 640 × 427 in its EXIF, as a camera writes it.
    const QString withPreview = temp.filePath(QStringLiteral("preview.jpg"));
    {
        imaging::Image image = imaging::loadImage(fileA.toStdString());
        const imaging::Image thumbnail =
            imaging::resample(image, 640, 427, imaging::Filter::Lanczos3);
        image.metadata().exif =
            imaging::testing::exifWithThumbnail(1, imaging::encodeJpeg(thumbnail, {70, 0}));
        imaging::SaveOptions options;
        options.jpegQuality = 90;
        imaging::saveImage(image, withPreview.toStdString(), options);
    }
    // The same numbers tagged Adobe RGB (1998), which the view converts for the monitor.
    const QString tagged = temp.filePath(QStringLiteral("tagged.jpg"));
    {
        imaging::Image image = imaging::loadImage(fileA.toStdString());
        const imaging::IccProfile adobe =
            imaging::rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256);
        image.metadata().icc = *adobe;
        imaging::SaveOptions options;
        options.jpegQuality = 90;
        imaging::saveImage(image, tagged.toStdString(), options);
    }
    if (png.isEmpty()) {
        png = temp.filePath(QStringLiteral("c.png"));
        std::printf("generating a 6000 x 4000 PNG ...\n");
        imaging::saveImage(detailedPicture(6000, 4000, 3), png.toStdString());
    }
    std::printf("file: %s\n", qPrintable(describe(fileA)));
    std::printf("view: %d x %d, %d worker threads\n", kViewWidth, kViewHeight,
                QThread::idealThreadCount());

    // The yardstick: libjpeg-turbo's own tool decoding the whole file, process start included;
    // at a quarter of the size it is the floor for one thread that reads all of the file.
    const QString null = QStringLiteral("/dev/null");
    const std::vector<double> djpeg =
        timeCommand(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), null, fileA});
    const std::vector<double> djpegQuarter =
        timeCommand(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/4"),
                                              QStringLiteral("-outfile"), null, fileA});

    widgets::ImageView view;
    view.resize(kViewWidth, kViewHeight);
    view.setAutoFit(true);
    view.show();
    KvImageEn viewer(&view);
    pumpUntil([] { return false; }, 100); // the window is laid out and shown

    std::vector<double> firstPaint;
    std::vector<double> fittedPicture;
    std::vector<double> fullImage;
    int previews = 0; // first paints that showed the reduced preview
    for (int i = 0; i < kRuns; ++i) {
        const LoadTimes times = timeLoad(viewer, view, fileA);
        previews += times.preview ? 1 : 0;
        firstPaint.push_back(times.firstPaint);
        fittedPicture.push_back(times.fitted);
        fullImage.push_back(times.full);
    }

    std::vector<double> taggedFitted;
    std::vector<double> taggedFull;
    for (int i = 0; i < kRuns; ++i) {
        const LoadTimes times = timeLoad(viewer, view, tagged);
        taggedFitted.push_back(times.fitted);
        taggedFull.push_back(times.full);
    }

    std::vector<double> previewPaint;
    for (int i = 0; i < kRuns; ++i)
        previewPaint.push_back(timeLoad(viewer, view, withPreview).firstPaint);

    // Peak memory of one view above the program at rest, against the decoded RGB picture;
    // measured before any prefetch, whose decodes the program would hold at rest.
    viewer.Blank();
    pumpUntil([] { return false; }, 500);
    malloc_trim(0);
    const long restKb = statusKb("VmRSS");
    resetPeak();
    timeLoad(viewer, view, fileA);
    pumpUntil([] { return false; }, 500); // what runs on after the full image is in
    const long peakKb = statusKb("VmHWM");
    const QSize shownSize = view.imageSize();
    const double decodedMb = shownSize.width() * double(shownSize.height()) * 3 / 1e6;
    const double peakMb = double(peakKb - restKb) * 1024.0 / 1e6;

    // Showing the next image after it was decoded ahead. There is no signal for the end of
    // a prefetch, so the wait is three full loads' time, plus slack.
    const int prefetchWait = int(3 * median(fullImage)) + 300;
    std::vector<double> prefetched;
    std::vector<double> prefetchedSet; // handed to the view, before its first paint
    for (int i = 0; i < kRuns; ++i) {
        viewer.Blank();
        viewer.Load(fileA);
        pumpUntil([&] { return !view.image().isNull(); });
        viewer.Prefetch({fileB});
        pumpUntil([] { return false; }, prefetchWait);
        QElapsedTimer timer;
        timer.start();
        viewer.Load(fileB);
        if (!pumpUntil([&] { return !view.image().isNull(); })) {
            std::fprintf(stderr, "the prefetched image did not arrive within 60 s\n");
            return 1;
        }
        prefetchedSet.push_back(msSince(timer));
        view.grab();
        prefetched.push_back(msSince(timer));
    }

    // A PNG is decoded once, at full size; `vips copy` into its own format is the yardstick.
    std::printf("png: %s\n", qPrintable(describe(png)));
    const QString copied = temp.filePath(QStringLiteral("c.v"));
    const std::vector<double> vipsCopy =
        timeCommand(QStringLiteral("vips"), {QStringLiteral("copy"), png, copied});
    QFile::remove(copied);
    std::vector<double> pngFirstPaint;
    std::vector<double> pngFull;
    for (int i = 0; i < kRuns; ++i) {
        const LoadTimes times = timeLoad(viewer, view, png);
        pngFirstPaint.push_back(times.firstPaint);
        pngFull.push_back(times.full);
    }
    const InformationFigures information = timeInformation(viewer, view, fileA, temp.path());
    viewer.Blank();

    row("djpeg -outfile /dev/null", djpeg);
    row("djpeg -scale 1/4 -outfile /dev/null", djpegQuarter);
    row("Load to first paint", firstPaint);
    row("Load to fitted picture, final quality", fittedPicture);
    row("Load to first paint, camera preview", previewPaint);
    row("Adobe RGB: Load to fitted picture", taggedFitted);
    row("Adobe RGB: Load to full resolution", taggedFull);
    row("Load to full resolution shown", fullImage);
    row("prefetched Load to image set", prefetchedSet);
    row("prefetched Load to full shown", prefetched);
    row("vips copy PNG to .v", vipsCopy);
    row("PNG Load to first paint", pngFirstPaint);
    row("PNG Load to full resolution shown", pngFull);
    std::printf("first paints that showed the preview: %d of %d\n", previews, kRuns);
    std::printf("prefetch wait before each timed Load: %d ms\n", prefetchWait);
    const double ratio = best(firstPaint) / best(djpeg);
    std::printf("first paint / djpeg (best of %d): %.2f   target <= 0.30   %s\n", kRuns, ratio,
                ratio <= 0.3 ? "met" : "NOT met");
    std::printf("full resolution / djpeg (best of %d): %.2f\n", kRuns,
                best(fullImage) / best(djpeg));
    std::printf("prefetched next image (median): %.1f ms   target <= 50 ms   %s\n",
                median(prefetched), median(prefetched) <= 50.0 ? "met" : "NOT met");
    std::printf("djpeg -scale 1/4 / djpeg (best of %d): %.2f\n", kRuns,
                best(djpegQuarter) / best(djpeg));
    ratioRow("fitted picture at final quality / djpeg", best(fittedPicture) / best(djpeg), 0.7);
    ratioRow("first paint of a camera preview / djpeg", best(previewPaint) / best(djpeg), 0.15);
    ratioRow("full resolution available / djpeg", best(fullImage) / best(djpeg), 1.3);
    ratioRow("PNG full resolution / vips copy", best(pngFull) / best(vipsCopy), 1.3);
    ratioRow("Adobe RGB fitted picture / untagged", best(taggedFitted) / best(fittedPicture), 1.05);
    ratioRow("Adobe RGB full resolution / untagged", best(taggedFull) / best(fullImage), 1.15);
    std::printf("peak memory of one view above rest: %.1f MB = %.2f x the decoded RGB picture "
                "(%.1f MB)   target <= 2.50   %s\n",
                peakMb, peakMb / decodedMb, decodedMb,
                peakMb <= 2.5 * decodedMb ? "met" : "NOT met");
    printInformation(information);
    return 0;
}
