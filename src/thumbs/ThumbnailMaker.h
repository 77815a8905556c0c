#pragma once
// Making one thumbnail file: the picture from imaging::decodeThumbnail (reduced, upright,
// fitted), sharpened and encoded. Pure work on plain values, so it runs on any worker thread.

#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace vistorn {

struct Thumbnail {
    imaging::Image image;
    std::vector<std::uint8_t> bytes; // the file to write, in the format of `extension`
    QString extension;               // lower case; "jpg" for formats that cannot be written
    QString error;                   // why nothing was made; empty on success

    bool ok() const { return error.isEmpty(); }
};

// Resampling filter of a thumbnail quality: 0 Lanczos-3, 1 linear, 2 none; any
// other value keeps `other`.
imaging::Filter ThumbFilter(int quality, imaging::Filter other);

// The format a thumbnail of an image with this extension is written in: its own
// when it can be written, JPEG otherwise.
QString ThumbExtension(const QString& imageExtension);

// Decodes `path` fitted into width x height (at least 1 x 1), sharpens when quality is below 2
// and encodes it by ThumbExtension(extension) (JPEG at quality 88, smoothing 0). With
// `cameraPreview`, a JPEG's own preview may stand for it (imaging::ThumbnailBox).
Thumbnail MakeThumbnail(const QString& path, int width, int height, int quality,
                        const QString& extension,
                        imaging::Filter otherFilter = imaging::Filter::Linear,
                        bool cameraPreview = false);

} // namespace vistorn
