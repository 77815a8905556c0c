/*
 * Holds one entry per slide number with its latest decode and the job number it waits for. Keep
 * drops unwanted entries and starts the first wanted slide at Shown priority. Once that slide is
 * decoded for the box, Keep posts a queued startNeighbours that starts the rest at Prefetch
 * priority. Jobs check a shared cancel flag before and after decoding and post results to the UI
 * thread, where arrive takes only the job the entry waits for.
 */
#include "show/SlideDecoder.h"

#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"
#include "platform/BackgroundWork.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>
#include <new>

namespace vistorn {

namespace {

// `alone`: the slide on display, which nothing else decodes beside, so a large JPEG splits
// its rows between both cores. The neighbours decode side by side, a thread each.
Slide decodeSlide(const QString& path, const QSize& box, bool alone) {
    // Decode failures and lack of memory become a slide with a null image and a message; the box
    // is recorded so decodedFor can tell whether a decode fits the current size.
    imaging::LoadOptions options;
    options.maxWidth = box.width();
    options.maxHeight = box.height();
    options.filter = imaging::Filter::Lanczos3;
    options.applyOrientation = true;
    options.twoThreads = alone;
    options.bands = alone;
    try {
        auto picture = std::make_shared<const imaging::Image>(
            imaging::loadImageShrunk(platform::nativePath(path), options));
        return {widgets::ToQImage(platform::forMonitor(std::move(picture))), {}, box};
    } catch (const imaging::ImagingError& error) {
        return {{}, QString::fromStdString(error.what()), box};
    } catch (const std::bad_alloc&) {
        return {{}, QStringLiteral("there is not enough memory to decode it"), box};
    }
}

} // namespace

SlideDecoder::SlideDecoder(std::function<void(int number)> whenReady)
    : ready(std::move(whenReady)) {}

SlideDecoder::~SlideDecoder() {
    Clear();
}

void SlideDecoder::Keep(const QList<Wanted>& wanted, const QSize& box) {
    lastWanted = wanted;
    lastBox = box;
    // An entry stays only if both number and path match, so a new list that puts another file
    // under the same number drops the old decode.
    for (auto it = entries.begin(); it != entries.end();) {
        const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
            return w.number == it->first && w.path == it->second.path;
        });
        if (kept) {
            ++it;
            continue;
        }
        // Setting the flag makes a queued or running job drop its result.
        if (it->second.cancelled)
            it->second.cancelled->store(true);
        it = entries.erase(it);
    }
    if (wanted.isEmpty())
        return;
    // missing is false while a decode for this box is on its way, so the repeated calls from each
    // paint start nothing twice.
    if (missing(wanted.front(), box))
        start(wanted.front(), box, platform::JobPriority::Shown);
    // The neighbours wait until the slide on display is decoded, and then until the paint
    // that asked for it is over: decoded beside it they would take the cores its decode and
    // its paint need.
    const bool neighboursMissing = std::any_of(std::next(wanted.begin()), wanted.end(),
                                               [&](const Wanted& w) { return missing(w, box); });
    // neighboursPosted allows one posted start at a time; the post runs after the current event,
    // so after the paint that asked.
    if (neighboursMissing && !neighboursPosted && decodedFor(wanted.front().number, box)) {
        neighboursPosted = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = std::weak_ptr<SlideDecoder*>(self)] {
                if (const auto decoder = owner.lock())
                    (*decoder)->startNeighbours();
            },
            Qt::QueuedConnection);
    }
}

void SlideDecoder::startNeighbours() {
    neighboursPosted = false;
    // Reads lastWanted rather than a copy, since Keep may have run again before this post.
    if (lastWanted.isEmpty() || !decodedFor(lastWanted.front().number, lastBox))
        return; // another slide is shown meanwhile
    for (qsizetype i = 1; i < lastWanted.size(); ++i)
        if (missing(lastWanted[i], lastBox))
            start(lastWanted[i], lastBox, platform::JobPriority::Prefetch);
}

bool SlideDecoder::missing(const Wanted& wanted, const QSize& box) const {
    const auto it = entries.find(wanted.number);
    // A slide decoded for 800x600 and wanted at 795x593 with nothing pending is missing, so it
    // starts again while Find still hands out the old decode.
    return it == entries.end() || !(decodedFor(wanted.number, box) || it->second.pendingBox == box);
}

bool SlideDecoder::decodedFor(int number, const QSize& box) const {
    const auto it = entries.find(number);
    return it != entries.end() && it->second.done && it->second.slide.box == box;
}

void SlideDecoder::start(const Wanted& wanted, const QSize& box, int priority) {
    const int number = wanted.number;
    // operator[] makes the entry when absent; done and slide are left as they are, so an older
    // decode stays visible until this one arrives.
    Entry& entry = entries[number];
    entry.path = wanted.path;
    if (entry.cancelled)
        entry.cancelled->store(true); // the decode for the old box is of no use now
    entry.cancelled = std::make_shared<std::atomic<bool>>(false);
    entry.pendingBox = box;
    // A fresh job number lets arrive ignore results from the decodes this one replaced.
    entry.job = nextJob++;
    platform::BackgroundWork::instance().start(
        jobs,
        [path = entry.path, box, cancelled = entry.cancelled, job = entry.job, number,
         alone = priority == platform::JobPriority::Shown,
         owner = std::weak_ptr<SlideDecoder*>(self)] {
            if (cancelled->load())
                return;
            Slide slide = decodeSlide(path, box, alone);
            if (cancelled->load())
                return;
            // The application outlives every decoder; one that is gone is found expired.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [owner, number, job, slide = std::move(slide)]() mutable {
                    if (const auto decoder = owner.lock())
                        (*decoder)->arrive(number, job, std::move(slide));
                },
                Qt::QueuedConnection);
        },
        priority);
}

void SlideDecoder::arrive(int number, quint64 job, Slide slide) {
    const auto it = entries.find(number);
    if (it == entries.end() || it->second.job != job)
        return; // dropped or replaced meanwhile
    Entry& entry = it->second;
    entry.slide = std::move(slide);
    entry.done = true;
    entry.pendingBox = QSize();
    entry.cancelled.reset();
    if (ready)
        ready(number);
}

const Slide* SlideDecoder::Find(int number) const {
    const auto it = entries.find(number);
    return it != entries.end() && it->second.done ? &it->second.slide : nullptr;
}

void SlideDecoder::Clear() {
    for (auto& [number, entry] : entries)
        if (entry.cancelled)
            entry.cancelled->store(true);
    entries.clear();
    // With lastWanted empty, a startNeighbours already posted returns at once.
    lastWanted.clear();
}

} // namespace vistorn
