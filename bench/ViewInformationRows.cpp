// view-bench's rows for the Image Information panel: a 24-megapixel JPEG with a camera's EXIF
// is loaded, and once its fitted picture is on screen (the full decode still running, as it
// is when the panel asks) the panel's two jobs are timed on this thread: the facts of the file
// and the histogram of the picture the view holds. The histogram of the full picture is timed
// again once that is in. Prints figures; asserts nothing.

#include "ViewInformationRows.h"

#include "ExifFixtures.h"
#include "ViewBenchRows.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "imaging/PhotoFacts.h"
#include "widgets/HistogramView.h"
#include "widgets/ImageView.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace vistorn::bench {

namespace {

constexpr int kRuns = 5;

QString cameraJpeg(const QString& source, const QString& folder) {
    imaging::Image image = imaging::loadImage(source.toStdString());
    image.metadata().exif = imaging::testing::exifBlock(imaging::testing::cameraTags());
    imaging::SaveOptions options;
    options.jpegQuality = 90;
    const QString file = folder + QStringLiteral("/camera.jpg");
    imaging::saveImage(image, file.toStdString(), options);
    return file;
}

double timeFacts(const QString& file) {
    QElapsedTimer timer;
    timer.start();
    const QFileInfo info(file);
    const std::vector<imaging::FactGroup> groups =
        imaging::describePhotoFacts(imaging::readPhotoFacts(file.toStdString()),
                                    info.fileName().toStdString(), info.path().toStdString());
    const double ms = msSince(timer);
    if (groups.size() != 3) {
        std::fprintf(stderr, "the camera JPEG's facts came without their camera group\n");
        std::exit(1);
    }
    return ms;
}

double timeHistogram(const QImage& picture) {
    QElapsedTimer timer;
    timer.start();
    const imaging::Histogram histogram = widgets::HistogramOf(picture);
    const double ms = msSince(timer);
    if (histogram.samples == 0) {
        std::fprintf(stderr, "the histogram counted nothing\n");
        std::exit(1);
    }
    return ms;
}

void targetRow(const char* what, double ms, double target) {
    std::printf("%s (median): %.1f ms   target <= %.0f ms   %s\n", what, ms, target,
                ms <= target ? "met" : "NOT met");
}

} // namespace

InformationFigures timeInformation(KvImageEn& viewer, widgets::ImageView& view,
                                   const QString& source, const QString& folder) {
    const QString file = cameraJpeg(source, folder);
    InformationFigures figures;
    for (int i = 0; i < kRuns; ++i) {
        viewer.Blank();
        viewer.Load(file);
        if (!pumpUntil([&] { return view.hasScaledCopy() || !view.image().isNull(); })) {
            std::fprintf(stderr, "the camera JPEG was not shown within 60 s\n");
            std::exit(1);
        }
        const QImage fitted = view.image().isNull() ? view.preview() : view.image();
        const double facts = timeFacts(file);
        const double histogram = timeHistogram(fitted);
        figures.facts.push_back(facts);
        figures.fittedHistogram.push_back(histogram);
        figures.afterFitted.push_back(facts + histogram);
        pumpUntil([&] { return !view.image().isNull(); });
        figures.fullHistogram.push_back(timeHistogram(view.image()));
    }
    viewer.Blank();
    return figures;
}

void printInformation(const InformationFigures& figures) {
    row("Information: facts of a camera JPEG", figures.facts);
    row("Information: histogram, fitted", figures.fittedHistogram);
    row("Information: histogram, full picture", figures.fullHistogram);
    row("Information: panel data after fitted", figures.afterFitted);
    targetRow("information panel data after the fitted picture", median(figures.afterFitted), 20);
    targetRow("histogram of the full 24 MP picture", median(figures.fullHistogram), 10);
}

} // namespace vistorn::bench
