// Measures how soon the viewer shows a large JPEG: the first thing painted (a reduced
// preview or the image), the full resolution, and an image decoded ahead by Prefetch;
// djpeg decoding the same file in the same run is the yardstick. Prints figures; it
// asserts nothing.
//
//   view-bench [FILE]    (without FILE: a generated 24-megapixel JPEG)

#include "BenchSupport.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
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
#include <functional>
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QStringList args = app.arguments().mid(1);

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
    std::printf("file: %s\n", qPrintable(describe(fileA)));
    std::printf("view: %d x %d, %d worker threads\n", kViewWidth, kViewHeight,
                QThread::idealThreadCount());

    // The yardstick: libjpeg-turbo's own tool decoding the whole file, process start included.
    std::vector<double> djpeg;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int status =
            QProcess::execute(QStringLiteral("djpeg"),
                              {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), fileA});
        if (status != 0) {
            std::fprintf(stderr, "djpeg failed (%d); is it installed?\n", status);
            return 1;
        }
        djpeg.push_back(msSince(timer));
    }

    widgets::ImageView view;
    view.resize(kViewWidth, kViewHeight);
    view.setAutoFit(true);
    view.show();
    KvImageEn viewer(&view);
    pumpUntil([] { return false; }, 100); // the window is laid out and shown

    std::vector<double> firstPaint;
    std::vector<double> fullImage;
    int previews = 0; // first paints that showed the reduced preview
    for (int i = 0; i < kRuns; ++i) {
        viewer.Blank();
        QElapsedTimer timer;
        timer.start();
        viewer.Load(fileA);
        if (!pumpUntil([&] { return view.imageSize().isValid(); })) {
            std::fprintf(stderr, "nothing was shown within 60 s\n");
            return 1;
        }
        previews += view.image().isNull() ? 1 : 0;
        view.grab(); // paints what arrived: the preview, or the image itself
        firstPaint.push_back(msSince(timer));
        if (!pumpUntil([&] { return !view.image().isNull(); })) {
            std::fprintf(stderr, "the full image did not arrive within 60 s\n");
            return 1;
        }
        view.grab();
        fullImage.push_back(msSince(timer));
    }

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

    auto row = [](const char* what, const std::vector<double>& values) {
        std::printf("%-34s best %8.1f ms   median %8.1f ms   (", what, best(values),
                    median(values));
        for (double value : values)
            std::printf(" %.1f", value);
        std::printf(" )\n");
    };
    row("djpeg -outfile /dev/null", djpeg);
    row("Load to first paint", firstPaint);
    row("Load to full resolution shown", fullImage);
    row("prefetched Load to image set", prefetchedSet);
    row("prefetched Load to full shown", prefetched);
    std::printf("first paints that showed the preview: %d of %d\n", previews, kRuns);
    std::printf("prefetch wait before each timed Load: %d ms\n", prefetchWait);
    const double ratio = best(firstPaint) / best(djpeg);
    std::printf("first paint / djpeg (best of %d): %.2f   target <= 0.30   %s\n", kRuns, ratio,
                ratio <= 0.3 ? "met" : "NOT met");
    std::printf("full resolution / djpeg (best of %d): %.2f\n", kRuns,
                best(fullImage) / best(djpeg));
    std::printf("prefetched next image (median): %.1f ms   target <= 50 ms   %s\n",
                median(prefetched), median(prefetched) <= 50.0 ? "met" : "NOT met");
    return 0;
}
