#pragma once
// Full decodes of image files on worker threads, and a few kept ready for the
// images the user is likely to show next.

#include "imaging/FileStamp.h"
#include "imaging/Image.h"
#include "imaging/ImagingError.h"
#include "platform/BackgroundWork.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace vistorn {

struct DecodedImage {
    // Shared with `shown`, which draws from the same pixels; never changed once decoded.
    std::shared_ptr<const imaging::Image> picture;
    QString error; // why it did not decode, fit to follow "Cannot show ...: "; empty when it did
    bool incomplete = false; // the file ends early: the picture holds what could be decoded
    QImage shown;            // the picture ready to draw, made on the worker too
    bool preview = false;    // a reduced decode that the full one follows
    QSize fullSize;          // for a preview: the size of the full image
    bool fitted = false; // a preview at the fitted size and final quality (Lanczos), ready to paint
    // Too large to hold whole: the fitted picture, or for a format that cannot shrink as it
    // decodes nothing yet, is all that comes, and a TiledPicture shows the detail.
    bool tiled = false;
};

// Whether a picture of this size is shown fitted and from tiles instead of decoded whole:
// above HeldWholeLimit() pixels, or above what may be decoded into memory at all.
bool TooLargeToHold(const QSize& size);
// 128 megapixels: a view holds at most about 400 MB of pixels. Settable for tests.
std::uint64_t HeldWholeLimit();
void SetHeldWholeLimit(std::uint64_t pixels);

// A quick decode fitted into a box, and the size the full decode will have.
struct Preview {
    imaging::Image picture;
    QSize fullSize;
};

// The reason a decode failed, as a short sentence without the file's name.
QString ReasonOf(const imaging::ImagingError& error, const std::string& nativePath);

// Decodes `path` reduced to fit `box` (DCT scaling for JPEG), then resampled with the
// Lanczos filter to the fitted size, as the view's own reduced copy would be; an empty
// picture when it cannot.
Preview DecodePreview(const QString& path, const QSize& box);

// Decodes `path` (EXIF orientation applied) on the background pool. With a box and a file
// that decodes quickly at a reduced size, the picture fitted into the box comes first as
// its own result, at final quality, while the full decode runs beside it; the last result
// is always the full decode. Other files are decoded once, at full size. Cancelling the
// future stops it before it starts, or drops the full decode after the fitted picture.
QFuture<DecodedImage> DecodeLater(const QString& path, const QSize& previewBox = {},
                                  int priority = platform::JobPriority::Shown);

// Bytes the decode of `path` takes in memory, read from the file's header; a guess from
// the file's size when the header does not tell.
std::uint64_t DecodedBytes(const QString& path);

// Decodes ahead the images the user is likely to show next, as far as they fit a memory
// budget for decoded images together with the one on screen. A decode is only handed out
// while the file is unchanged since it started.
class Prefetcher {
public:
    // With the picture on screen: two neighbours of a 12 MP photo fit, one of a 24 MP one,
    // so that a folder of camera photos opens in about the memory of one.
    static constexpr std::uint64_t DefaultBudget = std::uint64_t(160) << 20;

    explicit Prefetcher(int kept = 2, std::uint64_t bytes = DefaultBudget)
        : capacity(kept), budget(bytes) {}

    // Keeps decodes of these files, the first most wanted, starting the missing ones; a
    // file whose decode would take the total, `shownBytes` of the picture on screen
    // included, over the budget is left out.
    void Keep(const QStringList& paths, std::uint64_t shownBytes = 0);
    // The files whose decodes are kept, the most wanted first.
    QStringList Kept() const { return order; }
    // The decode of `path` when one is kept and still valid; it is handed over, not kept.
    std::optional<QFuture<DecodedImage>> Take(const QString& path);
    void Clear();

private:
    struct Entry {
        QFuture<DecodedImage> future;
        std::optional<imaging::FileStamp> stamp;
        std::uint64_t bytes = 0; // of the decoded picture, as estimated
    };
    int capacity;
    std::uint64_t budget;
    QHash<QString, Entry> entries;
    QStringList order; // the keys of entries, as wanted
};

} // namespace vistorn
