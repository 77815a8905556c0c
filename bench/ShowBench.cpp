// Measures the full-screen show: from a timer tick to the next 24-megapixel slide on screen,
// with the neighbours decoded ahead, and the first slide of a show decoded cold; djpeg
// decoding the same file in the same run is the yardstick. Prints figures; it asserts
// nothing.
//
//   show-bench [FILE]    (without FILE: three generated 6000 x 4000 JPEGs)

#include "BenchSupport.h"
#include "imaging/Imaging.h"
#include "show/KvImageShow.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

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

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kSteps = 6;

void row(const char* what, const std::vector<double>& values) {
    std::printf("%-36s best %8.1f ms   median %8.1f ms   (", what, best(values), median(values));
    for (double value : values)
        std::printf(" %.1f", value);
    std::printf(" )\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QStringList args = app.arguments().mid(1);

    QStringList slides;
    if (args.isEmpty()) {
        std::printf("generating three 6000 x 4000 JPEGs ...\n");
        imaging::SaveOptions options;
        options.jpegQuality = 90;
        for (unsigned i = 0; i < 3; ++i) {
            slides << temp.filePath(QStringLiteral("slide%1.jpg").arg(i));
            imaging::saveImage(detailedPicture(6000, 4000, i + 1), slides.back().toStdString(),
                               options);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            slides << temp.filePath(QStringLiteral("slide%1.").arg(i) +
                                    QFileInfo(args.first()).suffix());
            if (!QFile::copy(args.first(), slides.back())) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(args.first()));
                return 1;
            }
        }
    }
    std::printf("slides: 3 x %s (%.1f MB)\n", qPrintable(QFileInfo(slides[0]).suffix()),
                QFileInfo(slides[0]).size() / 1e6);
    std::printf("screen: %d x %d, %d worker threads\n", kScreenWidth, kScreenHeight,
                QThread::idealThreadCount());

    std::vector<double> djpeg;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int status =
            QProcess::execute(QStringLiteral("djpeg"),
                              {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), slides[0]});
        if (status != 0) {
            std::fprintf(stderr, "djpeg failed (%d); is it installed?\n", status);
            return 1;
        }
        djpeg.push_back(msSince(timer));
    }

    // The full-screen window's parts, on a panel the size of the screen.
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* strip = new widgets::ThumbStrip(panel);
    strip->setObjectName(QStringLiteral("CtrlSlidesBench"));
    strip->setDisplayMode(widgets::ThumbStrip::DisplayMode::SingleImage);
    strip->setBottomGap(0);
    strip->setFrameShape(QFrame::NoFrame);
    auto* view = new widgets::ImageView(panel);
    view->setObjectName(QStringLiteral("CtrlImageSBench"));
    view->hide();
    KvImageShow show(panel, QStringLiteral("Bench"));
    window.resize(kScreenWidth, kScreenHeight);
    panel->resize(kScreenWidth, kScreenHeight);
    window.show();
    pumpUntil([] { return false; }, 100);

    // Until the slide is drawn from its decode. The strip asks for it as it paints: once as
    // the slide is shown, and again when the decode is back, as the program repaints it. A
    // paint of the whole screen every few milliseconds in between would take a core from the
    // decode, which the program's own paints do not.
    const auto shownAndDrawn = [&](int index) {
        bool asked = false;
        return pumpUntil([&] {
            const bool ready = show.Decoder().Find(index + 1) != nullptr;
            if (ready || !asked)
                strip->viewport()->grab();
            asked = true;
            return ready;
        });
    };

    // One show first, untimed in the rows: by the time a user starts a show the program's
    // pool and decoders have been at work in the viewer, which a fresh bench process has not.
    QElapsedTimer warmUp;
    warmUp.start();
    show.BeginShow(slides, 4000, 0);
    if (!shownAndDrawn(0)) {
        std::fprintf(stderr, "the first slide was not shown within 60 s\n");
        return 1;
    }
    const double firstOfProcess = msSince(warmUp);

    std::vector<double> cold;
    std::vector<double> ticks;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        show.BeginShow(slides, 4000, 0);
        if (!shownAndDrawn(0)) {
            std::fprintf(stderr, "the first slide was not shown within 60 s\n");
            return 1;
        }
        cold.push_back(msSince(timer));
        for (int step = 0; step < kSteps / 3; ++step) {
            const int next = (show.CurrentIndex + 1) % int(slides.size());
            // As the timer would, once the decodes ahead are done.
            pumpUntil([&] { return show.Decoder().Find(next + 1) != nullptr; });
            timer.restart();
            show.NextSlide();
            if (!shownAndDrawn(next)) {
                std::fprintf(stderr, "a slide was not shown within 60 s\n");
                return 1;
            }
            ticks.push_back(msSince(timer));
        }
    }

    row("djpeg -outfile /dev/null", djpeg);
    row("first slide of a show (cold)", cold);
    std::printf("first slide of the process's first show: %.1f ms (not in the rows)\n",
                firstOfProcess);
    row("tick to next slide shown (ahead)", ticks);
    const double ratio = median(ticks) / best(djpeg);
    std::printf("next slide / djpeg (median): %.2f   target <= 0.20   %s\n", ratio,
                ratio <= 0.2 ? "met" : "NOT met");
    std::printf("first slide / djpeg (best of 3): %.2f\n", best(cold) / best(djpeg));
    const double firstRatio = median(cold) / best(djpeg);
    std::printf("first slide / djpeg (median): %.2f   target <= 0.80   %s\n", firstRatio,
                firstRatio <= 0.8 ? "ok" : "MISSED");
    return 0;
}
