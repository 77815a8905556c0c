#pragma once
// The picture of a thumbnail, made one way for both the cache's thumbnail files and the strip's
// own loads, so the two never show an image differently: anything a thumbnail must get on both
// paths, such as a colour transform, belongs here. What each does afterwards (sharpen and encode
// a file; convert for painting) stays with it.

#include "imaging/Geometry.h"
#include "imaging/Image.h"

#include <string>

namespace vistorn::imaging {

// The box a thumbnail is fitted into and the filter that scales it down; a side below 1
// counts as 1.
struct ThumbnailBox {
    int width = 1;
    int height = 1;
    Filter filter = Filter::Lanczos3;
    // Take a JPEG's own camera preview (its EXIF thumbnail or a larger one) when it is at least
    // the fitted size, has the picture's proportions and the file was not changed long after
    // the photo was taken (an editor may have left a stale preview behind).
    bool cameraPreview = false;
};

// The image file at `path` decoded at reduced size where its format allows, turned upright by
// its EXIF orientation, fitted into the box (never enlarged) and converted to sRGB. With
// `cameraPreview`, a preview that fits is used instead of the picture. A thumbnail another
// program made of the same version of the file (SharedThumbnails) that is big enough is used
// before either. It carries no
// metadata, so no orientation tag can turn it a second time. Throws ImagingError.
Image decodeThumbnail(const std::string& path, const ThumbnailBox& box);

} // namespace vistorn::imaging
