#include "image/DecodedImage.h"

#include "imaging/EmbeddedPreview.h"
#include "imaging/Imaging.h"
#include "imaging/RawDecoder.h"
#include "imaging/ScratchPicture.h"
#include "imaging/ShrinkOnLoad.h"
#include "platform/BackgroundWork.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/qtconcurrenttask.h>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vistorn {

namespace {

// With `converter`, the decode runs on this thread alone and the converter, helped by a
// thread that waits for this one, converts rows for the monitor as they come.
DecodedImage decodeFull(const std::string& nativePath, bool twoThreads,
                        const std::shared_ptr<imaging::ConvertWhileDecoding>& converter = {}) {
    if (converter)
        converter->started();
    const imaging::RowListenerEnd ending(converter.get()); // a waiting helper goes on
    try {
        bool truncated = false;
        imaging::LoadOptions options;
        options.truncated = &truncated; // a file cut short shows what it holds
        options.twoThreads = twoThreads;
        options.rowListener = converter.get();
        auto picture =
            std::make_shared<const imaging::Image>(imaging::loadImage(nativePath, options));
        // The same pixels, not a copy, unless the monitor needs them converted: then what is
        // left on every core, as the fitted picture is already on screen and the user waits.
        const int threads = QThread::idealThreadCount();
        QImage shown =
            widgets::ToQImage(converter ? platform::forMonitor(*converter, picture, threads)
                                        : platform::forMonitor(picture, threads));
        return DecodedImage{std::move(picture), {}, truncated, std::move(shown), false, {}, false};
    } catch (const imaging::ImagingError& error) {
        return DecodedImage{{}, ReasonOf(error, nativePath), false, {}, false, {}, false};
    }
}

// A reduced decode resampled to the size fitted into `box`.
Preview decodeFitted(const std::string& nativePath, const QSize& box,
                     const std::optional<imaging::ImageHeader>& header) {
    try {
        imaging::LoadOptions options;
        options.maxWidth = box.width();
        options.maxHeight = box.height();
        options.filter = imaging::Filter::Lanczos3;
        imaging::Image picture = imaging::loadImageShrunk(nativePath, options);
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

// A raw file's quick picture is only ever the camera's own preview: developing the raw is
// the full decode's work, and a second development beside it would double the wait. A
// preview of the developed picture's proportions stands for it at the fitted size, so the
// view keeps showing it there once the development arrives, until the user zooms past it.
Preview rawPreview(const std::string& nativePath, const QSize& box,
                   const imaging::ImageHeader& header) {
    std::optional<imaging::Image> preview =
        imaging::loadCameraRawPreview(nativePath, box.width(), box.height());
    if (!preview)
        return {};
    const QSize size(preview->width(), preview->height());
    const QSize developed(header.width, header.height);
    const bool sameProportions =
        !developed.isEmpty() && std::abs(double(size.width()) * developed.height() -
                                         double(size.height()) * developed.width()) <=
                                    0.01 * double(size.height()) * developed.width();
    return {std::move(*preview), sameProportions ? developed : size};
}

// The picture's size as shown, after its EXIF orientation.
QSize shownSize(const imaging::ImageHeader& header) {
    const bool sideways = header.orientation >= 5 && header.orientation <= 8;
    return sideways ? QSize(header.height, header.width) : QSize(header.width, header.height);
}

// Whether the picture as shown is larger than `box`; true when the header does not tell.
bool largerThan(const imaging::ImageHeader& header, const QSize& box) {
    if (header.width <= 0 || header.height <= 0)
        return true;
    const QSize shown = shownSize(header);
    return shown.width() > box.width() || shown.height() > box.height();
}

// A preview the camera stored in the file shows first, while the fitted picture decodes,
// when it is at least half the fitted size.
void addEmbeddedPreview(QPromise<DecodedImage>& promise, const std::string& nativePath,
                        const QSize& box, const imaging::ImageHeader& header) {
    const QSize full = shownSize(header);
    const imaging::Size fitted =
        imaging::fitInto(full.width(), full.height(), box.width(), box.height());
    std::optional<imaging::Image> embedded =
        imaging::loadEmbeddedPreview(nativePath, (fitted.width + 1) / 2, (fitted.height + 1) / 2);
    if (!embedded)
        return;
    QImage shown = widgets::ToQImage(
        platform::forMonitor(std::make_shared<const imaging::Image>(std::move(*embedded))));
    promise.addResult(DecodedImage{{}, {}, false, std::move(shown), true, full, false});
}

// A picture too large to hold: only its fitted picture, shrunk while it decodes.
DecodedImage decodeTiled(const std::string& nativePath, const QSize& box,
                         const imaging::ImageHeader& header) {
    try {
        imaging::LoadOptions options;
        options.maxWidth = box.width();
        options.maxHeight = box.height();
        options.filter = imaging::Filter::Lanczos3;
        options.fromFile = true;
        QImage shown =
            widgets::ForPainting(widgets::ToQImage(std::make_shared<const imaging::Image>(
                platform::forMonitor(imaging::loadImageShrunk(nativePath, options)))));
        return DecodedImage{{}, {}, false, std::move(shown), true, shownSize(header), true, true};
    } catch (const imaging::ImagingError& error) {
        return DecodedImage{{}, ReasonOf(error, nativePath), false, {}, false, {}, false, false};
    }
}

} // namespace

namespace {
std::atomic<std::uint64_t> heldWholeLimit{128'000'000};
}

std::uint64_t HeldWholeLimit() {
    return heldWholeLimit.load();
}

void SetHeldWholeLimit(std::uint64_t pixels) {
    heldWholeLimit.store(pixels);
}

bool TooLargeToHold(const QSize& size) {
    return std::uint64_t(size.width()) * std::uint64_t(size.height()) >
           std::min(HeldWholeLimit(), imaging::pixelLimit());
}

QFuture<DecodedImage> DecodeLater(const QString& path, const QSize& previewBox, int priority) {
    auto decode = [path, previewBox, priority](QPromise<DecodedImage>& promise) {
        if (promise.isCanceled())
            return; // replaced or dropped before it started
        const std::string native = platform::nativePath(path);
        // The header alone says whether a fitted picture comes cheaper than the full one.
        const std::optional<imaging::ImageHeader> header =
            previewBox.isEmpty() ? std::nullopt : imaging::peekImage(native);
        // A format the scratch copy cannot take is decoded whole, as far as memory allows.
        if (header && TooLargeToHold(shownSize(*header)) &&
            imaging::ScratchPicture::decodes(header->format)) {
            // Formats that shrink as they decode (a TIFF may hold smaller levels) show their
            // fitted picture first; the others get it from the pass that reads them for the
            // tiles, rather than from a second read as slow as that one.
            const bool quick = imaging::quickToShrink(header->format) ||
                               header->format == imaging::ImageFormat::Tiff;
            promise.addResult(
                quick ? decodeTiled(native, previewBox, *header)
                      : DecodedImage{{}, {}, false, {}, false, shownSize(*header), false, true});
            return;
        }
        if (!header || !imaging::quickToShrink(header->format) ||
            !largerThan(*header, previewBox)) {
            promise.addResult(decodeFull(native, true));
            return;
        }
        // Both decodes read the whole file, so they run side by side, one thread each; the
        // fitted one is done first and shows while the full one goes on.
        const auto converter = platform::forMonitorWhileDecoding();
        QFuture<DecodedImage> full =
            QtConcurrent::task([native, converter] { return decodeFull(native, false, converter); })
                .onThreadPool(*platform::BackgroundWork::instance().pool())
                .withPriority(priority)
                .spawn();
        if (header->format == imaging::ImageFormat::Jpeg)
            addEmbeddedPreview(promise, native, previewBox, *header);
        // The fitted picture comes straight from the decoder, at its final quality: a
        // reduced decode shown first would take the cores from it to be drawn.
        Preview reduced = header->format == imaging::ImageFormat::CameraRaw
                              ? rawPreview(native, previewBox, *header)
                              : decodeFitted(native, previewBox, header);
        const QSize fullSize = reduced.fullSize;
        const imaging::Size fit = imaging::fitInto(fullSize.width(), fullSize.height(),
                                                   previewBox.width(), previewBox.height());
        if (!reduced.picture.empty() && fit.width < fullSize.width()) {
            try {
                const imaging::IccProfile profile = reduced.picture.sourceProfile();
                imaging::Image fitted =
                    reduced.picture.width() == fit.width && reduced.picture.height() == fit.height
                        ? std::move(reduced.picture)
                        : imaging::resample(reduced.picture.rows(), fit.width, fit.height,
                                            imaging::Filter::Lanczos3);
                fitted.setSourceProfile(profile); // rows carry no profile
                // The small copy is converted, so the first picture comes no later.
                QImage shown =
                    widgets::ForPainting(widgets::ToQImage(std::make_shared<const imaging::Image>(
                        platform::forMonitor(std::move(fitted)))));
                promise.addResult(
                    DecodedImage{{}, {}, false, std::move(shown), true, fullSize, true});
            } catch (const imaging::ImagingError&) {
                // The full image still comes, and the view reduces it itself.
            }
        }
        if (promise.isCanceled()) {
            full.cancel();
            return;
        }
        // This thread has nothing else to do until the full picture is in.
        if (converter)
            converter->help();
        promise.addResult(full.result());
    };
    return QtConcurrent::task(std::move(decode))
        .onThreadPool(*platform::BackgroundWork::instance().pool())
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
    // Neither step decodes a large image whole: the header gives the full size and the
    // preview is shrunk while it decodes.
    const std::string native = platform::nativePath(path);
    return decodeFitted(native, box, imaging::peekImage(native));
}

std::uint64_t DecodedBytes(const QString& path) {
    const std::optional<imaging::ImageHeader> header =
        imaging::peekImage(platform::nativePath(path));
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
    order.clear();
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
        order << path;
        if (existing != entries.end())
            continue;
        entries.insert(path, {DecodeLater(path, {}, platform::JobPriority::Prefetch),
                              imaging::stampOf(platform::nativePath(path)), bytes});
    }
}

void Prefetcher::Clear() {
    for (Entry& entry : entries)
        entry.future.cancel();
    entries.clear();
    order.clear();
}

std::optional<QFuture<DecodedImage>> Prefetcher::Take(const QString& path) {
    const auto it = entries.constFind(path);
    if (it == entries.constEnd())
        return std::nullopt;
    const Entry entry = it.value();
    entries.erase(it);
    order.removeOne(path);
    if (!entry.stamp || imaging::stampOf(platform::nativePath(path)) != entry.stamp)
        return std::nullopt; // changed on disk since the decode began
    return entry.future;
}

} // namespace vistorn
