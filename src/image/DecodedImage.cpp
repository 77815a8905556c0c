#include "image/DecodedImage.h"

#include "imaging/Imaging.h"
#include "widgets/QImageFrom.h"

#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace vistorn {

QFuture<DecodedImage> DecodeLater(const QString& path, const QSize& previewBox) {
    return QtConcurrent::run([path, previewBox](QPromise<DecodedImage>& promise) {
        if (!previewBox.isEmpty()) {
            Preview reduced = DecodePreview(path, previewBox);
            if (!reduced.picture.empty() && reduced.picture.width() < reduced.fullSize.width()) {
                QImage shown = widgets::ToQImage(reduced.picture);
                promise.addResult(DecodedImage{{}, {}, std::move(shown), true, reduced.fullSize});
            }
        }
        try {
            imaging::Image picture = imaging::loadImage(path.toStdString());
            QImage shown = widgets::ToQImage(picture);
            promise.addResult(DecodedImage{std::move(picture), {}, std::move(shown), false, {}});
        } catch (const imaging::ImagingError& error) {
            promise.addResult(
                DecodedImage{{}, QString::fromStdString(error.what()), {}, false, {}});
        }
    });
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
    for (auto it = entries.begin(); it != entries.end();)
        it = paths.contains(it.key()) ? std::next(it) : entries.erase(it);
    for (const QString& path : paths) {
        if (entries.contains(path) || entries.size() >= capacity || path.isEmpty())
            continue;
        const QFileInfo info(path);
        entries.insert(path, {DecodeLater(path), info.lastModified(), info.size()});
    }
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
