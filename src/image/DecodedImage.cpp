#include "image/DecodedImage.h"

#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"
#include "widgets/BackgroundWork.h"
#include "widgets/NativeNames.h"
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
                QImage shown = widgets::ToQImage(
                    std::make_shared<const imaging::Image>(std::move(reduced.picture)));
                promise.addResult(
                    DecodedImage{{}, {}, false, std::move(shown), true, reduced.fullSize});
            }
            if (promise.isCanceled())
                return;
        }
        const std::string native = widgets::nativePath(path);
        try {
            bool truncated = false;
            imaging::LoadOptions options;
            options.truncated = &truncated; // a file cut short shows what it holds
            auto picture =
                std::make_shared<const imaging::Image>(imaging::loadImage(native, options));
            QImage shown = widgets::ToQImage(picture); // the same pixels, not a copy
            promise.addResult(
                DecodedImage{std::move(picture), {}, truncated, std::move(shown), false, {}});
        } catch (const imaging::ImagingError& error) {
            promise.addResult(DecodedImage{{}, ReasonOf(error, native), false, {}, false, {}});
        }
    };
    return QtConcurrent::task(std::move(decode))
        .onThreadPool(*widgets::BackgroundWork::instance().pool())
        .withPriority(priority)
        .spawn();
}

QString ReasonOf(const imaging::ImagingError& error, const std::string& nativePath) {
    std::string text = error.what();
    // The engine names the file; the caller names it as the user sees it.
    for (const std::string& prefix :
         {"\"" + nativePath + "\": ", "Cannot open \"" + nativePath + "\": "})
        if (text.starts_with(prefix))
            text.erase(0, prefix.size());
    if (error.kind() == imaging::ImagingError::Kind::Corrupt &&
        (text.find("Premature end") != std::string::npos ||
         text.find("incomplete") != std::string::npos))
        return QStringLiteral("the file ends early.");
    QString reason = QString::fromUtf8(text);
    if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
        reason[0] = reason.at(0).toLower(); // it follows a colon
    return reason;
}

Preview DecodePreview(const QString& path, const QSize& box) {
    try {
        // Neither step decodes a large image whole: the header gives the full size and the
        // preview is shrunk while it decodes.
        const std::optional<imaging::ImageHeader> header =
            imaging::peekImage(widgets::nativePath(path));
        imaging::LoadOptions options;
        options.maxWidth = box.width();
        options.maxHeight = box.height();
        options.filter = imaging::Filter::Linear;
        imaging::Image picture = imaging::loadImageShrunk(widgets::nativePath(path), options);
        QSize fullSize = header ? QSize(header->width, header->height) : QSize();
        if (header && header->orientation >= 5 && header->orientation <= 8)
            fullSize.transpose();
        if (fullSize.isEmpty())
            fullSize = QSize(picture.width(), picture.height()); // no preview then
        return {std::move(picture), fullSize};
    } catch (const imaging::ImagingError&) {
        return {}; // the full decode reports the error
    }
}

std::uint64_t DecodedBytes(const QString& path) {
    const std::optional<imaging::ImageHeader> header =
        imaging::peekImage(widgets::nativePath(path));
    return header ? imaging::decodedBytes(*header) : 0;
}

void Prefetcher::Keep(const QStringList& paths, std::uint64_t shownBytes) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        it->future.cancel(); // no longer wanted: stop it rather than let it run on
        it = entries.erase(it);
    }
    std::uint64_t used = shownBytes;
    int kept = 0;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const auto existing = entries.find(path);
        const std::uint64_t bytes =
            existing != entries.end() ? existing->bytes : DecodedBytes(path);
        const bool fits = kept < capacity && bytes <= budget && used <= budget - bytes;
        if (!fits) {
            if (existing != entries.end()) {
                existing->future.cancel();
                entries.erase(existing);
            }
            continue;
        }
        used += bytes;
        ++kept;
        if (existing != entries.end())
            continue;
        entries.insert(path, {DecodeLater(path, {}, widgets::JobPriority::Prefetch),
                              imaging::stampOf(widgets::nativePath(path)), bytes});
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
    if (!entry.stamp || imaging::stampOf(widgets::nativePath(path)) != entry.stamp)
        return std::nullopt; // changed on disk since the decode began
    return entry.future;
}

} // namespace vistorn
