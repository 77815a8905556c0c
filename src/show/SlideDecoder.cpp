#include "show/SlideDecoder.h"

#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"
#include "platform/BackgroundWork.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QCoreApplication>
#include <algorithm>
#include <new>

namespace vistorn {

namespace {

Slide decodeSlide(const QString& path, const QSize& box) {
    imaging::LoadOptions options;
    options.maxWidth = box.width();
    options.maxHeight = box.height();
    options.filter = imaging::Filter::Lanczos3;
    options.applyOrientation = true;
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
    for (auto it = entries.begin(); it != entries.end();) {
        const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
            return w.number == it->first && w.path == it->second.path;
        });
        if (kept) {
            ++it;
            continue;
        }
        if (it->second.cancelled)
            it->second.cancelled->store(true);
        it = entries.erase(it);
    }
    for (int i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        Entry& entry = entries[w.number];
        entry.path = w.path;
        const bool current = entry.done && entry.slide.box == box;
        if (current || entry.pendingBox == box)
            continue;
        start(w.number, entry, box,
              i == 0 ? platform::JobPriority::Shown : platform::JobPriority::Prefetch);
    }
}

void SlideDecoder::start(int number, Entry& entry, const QSize& box, int priority) {
    if (entry.cancelled)
        entry.cancelled->store(true); // the decode for the old box is of no use now
    entry.cancelled = std::make_shared<std::atomic<bool>>(false);
    entry.pendingBox = box;
    entry.job = nextJob++;
    platform::BackgroundWork::instance().start(
        jobs,
        [path = entry.path, box, cancelled = entry.cancelled, job = entry.job, number,
         owner = std::weak_ptr<SlideDecoder*>(self)] {
            if (cancelled->load())
                return;
            Slide slide = decodeSlide(path, box);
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
}

} // namespace vistorn
