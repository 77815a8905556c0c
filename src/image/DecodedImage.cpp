#include "image/DecodedImage.h"

#include "imaging/Imaging.h"
#include "widgets/BackgroundWork.h"
#include "widgets/QImageFrom.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/qtconcurrenttask.h>

namespace vistorn {

QFuture<DecodedImage> DecodeLater(const QString& path, const QSize& previewBox, int priority) {
    auto decode = [path, previewBox](QPromise<DecodedImage>& promise) {
        if (promise.isCanceled())
            return; // replaced or dropped before it started
        if (!previewBox.isEmpty()) {
            Preview reduced = DecodePreview(path, previewBox);
            if (!reduced.picture.empty() && reduced.picture.width() < reduced.fullSize.width()) {
                QImage shown = widgets::ToQImage(reduced.picture);
                promise.addResult(DecodedImage{{}, {}, std::move(shown), true, reduced.fullSize});
            }
            if (promise.isCanceled())
                return;
        }
        try {
            imaging::Image picture = imaging::loadImage(path.toStdString());
            QImage shown = widgets::ToQImage(picture);
            promise.addResult(DecodedImage{std::move(picture), {}, std::move(shown), false, {}});
        } catch (const imaging::ImagingError& error) {
            promise.addResult(
                DecodedImage{{}, QString::fromStdString(error.what()), {}, false, {}});
        }
    };
    return QtConcurrent::task(std::move(decode))
        .onThreadPool(*widgets::BackgroundWork::instance().pool())
        .withPriority(priority)
        .spawn();
}

Preview DecodePreview(const QString& path, const QSize& box) {
    try {
        const imaging::ImageInfo info = imaging::readImageInfo(path.toStdString());
        const bool turned = info.orientation >= 5 && info.orientation <= 8;
        imaging::LoadOptions options;
        options.maxWidth = box.width();
        options.maxHeight = box.height();
        options.filter = imaging::Filter::Linear;
        return {imaging::loadImage(path.toStdString(), options),
                turned ? QSize(info.height, info.width) : QSize(info.width, info.height)};
    } catch (const imaging::ImagingError&) {
        return {}; // the full decode reports the error
    }
}

void Prefetcher::Keep(const QStringList& paths) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        it->future.cancel(); // no longer wanted: stop it rather than let it run on
        it = entries.erase(it);
    }
    for (const QString& path : paths) {
        if (entries.contains(path) || entries.size() >= capacity || path.isEmpty())
            continue;
        const QFileInfo info(path);
        entries.insert(path, {DecodeLater(path, {}, widgets::JobPriority::Prefetch),
                              info.lastModified(), info.size()});
    }
}

void Prefetcher::Clear() {
    for (Entry& entry : entries)
        entry.future.cancel();
    entries.clear();
}

std::optional<QFuture<DecodedImage>> Prefetcher::Take(const QString& path) {
    const auto it = entries.constFind(path);
    if (it == entries.constEnd())
        return std::nullopt;
    const Entry entry = it.value();
    entries.erase(it);
    const QFileInfo info(path);
    if (info.lastModified() != entry.modified || info.size() != entry.size)
        return std::nullopt; // changed on disk since the decode began
    return entry.future;
}

} // namespace vistorn
