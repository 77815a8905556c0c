// Fills a large folder of small JPEGs again and again through the image group, its
// thumbnail cache and the strip, with the real worker pools, while the strip scrolls and
// images are selected as a user would; some visits are cut short by a close or a second
// folder change. Made to shake out races between the UI thread and the workers under
// AddressSanitizer and ThreadSanitizer. Exits 1 when a fill comes out wrong.
//
//   fill-stress [--images N] [--fills K] [--keep FOLDER]

#include "imaging/Imaging.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace vistorn;

namespace {

struct Options {
    int images = 10000;
    int fills = 20;
    QString keep; // an existing folder of images to use instead of generated ones
};

// One 160 x 120 photograph-like JPEG under many names, as a camera card copied many times.
void makeFolder(const QString& folder, int count) {
    imaging::Image image(160, 120, 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(x * 255 / 160);
            p[1] = std::uint8_t(y * 255 / 120);
            p[2] = std::uint8_t((x ^ y) * 7);
        }
    const std::vector<std::uint8_t> bytes = imaging::encodeImage(image, "jpg", {85, 0, 90});
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("img%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
                qint64(bytes.size())) {
            std::fprintf(stderr, "fill-stress: cannot write %s\n", qPrintable(file.fileName()));
            std::exit(2);
        }
    }
}

struct Window {
    QWidget frame;
    widgets::ThumbStrip* strip = new widgets::ThumbStrip;
    widgets::ImageView* view = new widgets::ImageView;

    Window() {
        auto* layout = new QHBoxLayout(&frame);
        strip->setFixedWidth(300);
        layout->addWidget(strip);
        layout->addWidget(view, 1);
        frame.resize(1000, 700);
        frame.show();
    }
};

// What a user does while a folder fills: scrolls the strip and clicks a thumbnail now and then.
class Fidget : public QObject {
public:
    Fidget(Window& shown, KvImageGroup*& current) : window(shown), group(current) {
        timer.setInterval(7);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { step(); });
        timer.start();
    }

private:
    void step() {
        ++steps;
        QScrollBar* bar = window.strip->verticalScrollBar();
        bar->setValue((bar->value() + bar->pageStep()) % (bar->maximum() + 1));
        if (group && steps % 5 == 0 && window.strip->count() > 0) {
            const int index = (steps * 37) % window.strip->count();
            window.strip->setSelectedIndex(index);
            group->SelectImage(window.strip, index);
        }
    }

    Window& window;
    KvImageGroup*& group;
    QTimer timer;
    int steps = 0;
};

void waitUntil(const std::function<bool()>& done) {
    QTimer tick; // wakes the loop even when nothing else posts
    tick.start(10);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

enum class Ending { Whole, CloseDuringFill, SecondFolderChange };

struct Visit {
    int items = 0;
    int made = 0;
    double seconds = 0;
};

Visit visit(Window& window, const QString& cache, const QString& folder, Ending ending) {
    KvImageGroup* group = new KvImageGroup(cache);
    group->Attach(window.view, window.strip);
    group->SetThumbSettings(96, 96, 1000000000, 1);
    Visit result;
    QObject counting;
    QObject::connect(group->Cache(), &KvImageCache::thumbnailMade, &counting,
                     [&result](int) { ++result.made; });
    Fidget fidget(window, group);
    QElapsedTimer clock;
    clock.start();
    if (ending != Ending::Whole) {
        // Fires from inside the fill's own event processing, as a user's click would.
        QTimer::singleShot(40, &counting, [&group, &window, folder, ending] {
            if (ending == Ending::CloseDuringFill) {
                KvImageGroup* closing = std::exchange(group, nullptr);
                closing->Release();
            } else {
                group->OpenFolder(folder);
            }
            (void)window;
        });
    }
    if (group)
        group->OpenFolder(folder);
    if (group)
        waitUntil([&group] { return !group || !group->Filling(); });
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    result.items = window.strip->count();
    if (group)
        group->Release();
    group = nullptr;
    // A released group goes from the event loop; free it before what it shows in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

bool parse(const QStringList& arguments, Options& options) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        if (i + 1 >= arguments.size())
            return false;
        const QString value = arguments.at(++i);
        bool number = false;
        const int count = value.toInt(&number);
        if (name == QStringLiteral("--images") && number && count > 0)
            options.images = count;
        else if (name == QStringLiteral("--fills") && number && count > 0)
            options.fills = count;
        else if (name == QStringLiteral("--keep"))
            options.keep = QDir(value).absolutePath() + QLatin1Char('/');
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments().mid(1), options)) {
        std::fprintf(stderr, "usage: fill-stress [--images N] [--fills K] [--keep FOLDER]\n");
        return 2;
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/vistorn-fill-stress-XXXXXX"));
    const QString root = scratch.path() + QLatin1Char('/');
    QString folder = options.keep;
    if (folder.isEmpty()) {
        folder = root + QStringLiteral("photos/");
        makeFolder(folder, options.images);
    }
    const int expected = int(QDir(folder).entryList(QDir::Files).size());

    Window window;
    int failures = 0;
    for (int fill = 0; fill < options.fills; ++fill) {
        // Every third visit is cut short, alternately by a close and by a second folder change.
        const Ending ending = fill % 3 != 2   ? Ending::Whole
                              : fill % 6 == 2 ? Ending::CloseDuringFill
                                              : Ending::SecondFolderChange;
        const QString cache = root + QStringLiteral("cache%1/").arg(fill);
        const Visit result = visit(window, cache, folder, ending);
        const bool whole = ending != Ending::CloseDuringFill;
        const bool good = !whole || (result.items == expected && result.made == expected);
        failures += good ? 0 : 1;
        std::printf("fill %2d  %-22s %6d items  %6d made  %6.2f s%s\n", fill + 1,
                    ending == Ending::Whole             ? "whole"
                    : ending == Ending::CloseDuringFill ? "closed during fill"
                                                        : "second folder change",
                    result.items, result.made, result.seconds, good ? "" : "  WRONG");
        std::fflush(stdout);
        QDir(cache).removeRecursively();
    }
    std::printf("fill-stress: %d images, %d fills, %d wrong\n", expected, options.fills, failures);
    return failures == 0 ? 0 : 1;
}
