#pragma once
// Full decodes of image files on worker threads, and a few kept ready for the
// images the user is likely to show next.

#include "imaging/Image.h"
#include "widgets/BackgroundWork.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace vistorn {

struct DecodedImage {
    imaging::Image picture;
    QString error;        // empty when the picture decoded
    QImage shown;         // the picture ready to draw, made on the worker too
    bool preview = false; // a reduced decode that the full one follows
    QSize fullSize;       // for a preview: the size of the full image
};

// A quick decode fitted into a box, and the size the full decode will have.
struct Preview {
    imaging::Image picture;
    QSize fullSize;
};

// Decodes `path` reduced to fit `box` (DCT scaling for JPEG); an empty picture when it cannot.
Preview DecodePreview(const QString& path, const QSize& box);

// Decodes `path` (EXIF orientation applied) on the background pool. With a box, a reduced
// preview fitted into it comes first as its own result, so something shows at once;
// the last result is always the full decode. Cancelling the future stops it before it
// starts, or between the preview and the full decode.
QFuture<DecodedImage> DecodeLater(const QString& path, const QSize& previewBox = {},
                                  int priority = widgets::JobPriority::Shown);

// Decodes ahead the images the user is likely to show next. A decode is only
// handed out while the file is unchanged since it started.
class Prefetcher {
public:
    explicit Prefetcher(int kept = 2) : capacity(kept) {}

    // Keeps decodes of exactly these files, starting the missing ones.
    void Keep(const QStringList& paths);
    // The decode of `path` when one is kept and still valid; it is handed over, not kept.
    std::optional<QFuture<DecodedImage>> Take(const QString& path);
    void Clear();

private:
    struct Entry {
        QFuture<DecodedImage> future;
        QDateTime modified;
        qint64 size = 0;
    };
    int capacity;
    QHash<QString, Entry> entries;
};

} // namespace vistorn
