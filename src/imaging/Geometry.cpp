/*
 * Geometric operations on Image. Quarter turns and mirrors all go through one pixel-copying remap.
 * Rotation by other angles and filtered resizes are handed to the vips backend or the separable
 * resampler, and crop copies slices of rows. Results take the source's metadata, orientation and
 * source profile through withSameMetadata. EXIF orientations are applied as compositions of turns
 * and mirrors, and combineOrientations finds the composition of two orientations by applying both
 * to a small probe image and matching the outcome.
 */
#include "imaging/Geometry.h"

#include "imaging/ImagingError.h"
#include "imaging/Resampler.h"
#include "imaging/VipsBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vistorn::imaging {

namespace {

// Copies every pixel to the place `target` gives for it in a result of the given size.
template <typename Mapping> Image remap(const Image& image, int width, int height, Mapping target) {
    // The caller passes the result size already swapped for a quarter turn, and the mapping must
    // put every source pixel inside it: memcpy writes wherever target points.
    Image result = image.withSameMetadata(width, height, image.channels());
    result.setSourceDepth(image.sourceDepth());
    const auto channels = std::size_t(image.channels());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.row(y);
        for (int x = 0; x < image.width(); ++x, in += channels) {
            // Each source pixel is written to exactly one destination, so the result is a
            // permutation of the source pixels.
            const auto [tx, ty] = target(x, y);
            std::memcpy(result.pixel(tx, ty), in, channels);
        }
    }
    return result;
}

struct Point {
    int x;
    int y;
};

} // namespace

Image rotateClockwise(const Image& image, int quarterTurns) {
    // Brings any count, negative ones included, into 0..3: -1 gives ((-1 % 4) + 4) % 4 = 3, and 5
    // gives 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const int w = image.width(), h = image.height();
    switch (turns) {
    case 1:
        // The result is h wide and w tall. Source (x, y) goes to column h - 1 - y, row x. With w =
        // 3 and h = 2, the top-left (0, 0) lands at (1, 0), the top-right of the 2 × 3 result.
        return remap(image, h, w, [h](int x, int y) { return Point{h - 1 - y, x}; });
    case 2:
        return remap(image, w, h, [w, h](int x, int y) { return Point{w - 1 - x, h - 1 - y}; });
    case 3:
        return remap(image, h, w, [w](int x, int y) { return Point{y, w - 1 - x}; });
    // Zero turns returns a copy of the unchanged image.
    default:
        return image;
    }
}

Image mirrorHorizontally(const Image& image) {
    const int w = image.width();
    return remap(image, w, image.height(), [w](int x, int y) { return Point{w - 1 - x, y}; });
}

Image mirrorVertically(const Image& image) {
    const int h = image.height();
    return remap(image, image.width(), h, [h](int x, int y) { return Point{x, h - 1 - y}; });
}

Image rotateBy(const Image& image, double degreesCounterClockwise,
               std::array<std::uint8_t, 4> background) {
    const double turns = degreesCounterClockwise / 90.0;
    // An angle within 1e-9 of a quarter turn takes the exact path. A counter-clockwise count
    // becomes a negative clockwise one: 90° gives turns 1 and rotateClockwise(-1), three clockwise
    // turns; 450° gives 5 % 4 = 1, the same.
    if (std::abs(turns - std::round(turns)) < 1e-9)
        return rotateClockwise(image, -int(std::lround(turns) % 4));
    return vipsRotate(image, degreesCounterClockwise, background);
}

Image crop(const Image& image, int x, int y, int width, int height) {
    // Clamping clips the rectangle to the image, and a negative width or height counts as 0. With
    // x = -10 and width 30 on a 20-wide image, x0 = 0 and x1 = 20.
    const int x0 = std::clamp(x, 0, image.width());
    const int y0 = std::clamp(y, 0, image.height());
    const int x1 = std::clamp(x + std::max(0, width), 0, image.width());
    const int y1 = std::clamp(y + std::max(0, height), 0, image.height());
    if (x1 <= x0 || y1 <= y0)
        throw ImagingError(ImagingError::Kind::Corrupt,
                           "The crop rectangle lies outside the image.");
    Image result = image.withSameMetadata(x1 - x0, y1 - y0, image.channels());
    result.setSourceDepth(image.sourceDepth());
    // Only the pixel bytes of each row are copied, never the stride padding after them.
    const std::size_t rowBytes = std::size_t(x1 - x0) * std::size_t(image.channels());
    for (int row = y0; row < y1; ++row)
        std::memcpy(result.row(row - y0), image.pixel(x0, row), rowBytes);
    return result;
}

namespace {

// Nearest neighbour by hand: exact, and it keeps every colour of a palette image.
void pickNearest(const PixelRows& rows, Image& result) {
    const auto channels = std::size_t(rows.channels);
    const int width = result.width(), height = result.height();
    for (int y = 0; y < height; ++y) {
        // Maps the centre of destination row y to the source: sy = (2y + 1) · srcH / (2 · dstH),
        // rounded down. For srcH 3 and dstH 2, y 0 gives 3/4 = 0 and y 1 gives 9/4 = 2. The 64-bit
        // product cannot overflow.
        const int sy = int((std::int64_t(y) * 2 + 1) * rows.height / (2 * std::int64_t(height)));
        const std::uint8_t* source = rows.data + rows.stride * std::size_t(sy);
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x, out += channels) {
            const int sx = int((std::int64_t(x) * 2 + 1) * rows.width / (2 * std::int64_t(width)));
            std::memcpy(out, source + std::size_t(sx) * channels, channels);
        }
    }
}

void checkNewSize(int width, int height) {
    if (width <= 0 || height <= 0)
        throw ImagingError(ImagingError::Kind::Corrupt, "The new size must be at least 1 × 1.");
}

} // namespace

Image resample(const Image& image, int width, int height, Filter filter) {
    checkNewSize(width, height);
    // The size is checked before this shortcut, so a bad size throws even when it matches. An
    // equal size returns a copy whatever the filter.
    if (width == image.width() && height == image.height())
        return image;
    if (filter == Filter::None) {
        // The pixels are picked afresh, so the depth stays at what the constructor gives them.
        Image result = image.withSameMetadata(width, height, image.channels());
        pickNearest(image.rows(), result);
        return result;
    }
    // The rows overload carries no metadata, so the metadata, orientation and profile are copied
    // onto its result.
    Image result = resample(image.rows(), width, height, filter);
    result.metadata() = image.metadata();
    result.setOrientation(image.orientation());
    result.setSourceProfile(image.sourceProfile());
    return result;
}

Image resample(const PixelRows& rows, int width, int height, Filter filter,
               const std::function<bool()>& stop) {
    checkNewSize(width, height);
    // Filters the separable resampler does not take go to vips. Filter::None falls through to
    // nearest neighbour into a bare image.
    if (separableResamplerTakes(rows.channels, filter))
        return resampleSeparable(rows, width, height, filter, stop);
    if (filter != Filter::None)
        return vipsResize(rows, width, height, filter, stop);
    Image result(width, height, rows.channels);
    pickNearest(rows, result);
    return result;
}

Size fitInto(int width, int height, int boxWidth, int boxHeight, bool enlarge) {
    // With a non-positive side or box, the size comes back unfitted, with negatives raised to 0.
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {std::max(width, 0), std::max(height, 0)};
    if (!enlarge && width <= boxWidth && height <= boxHeight)
        return {width, height};
    // Fits along the tighter side. For example, 4000 × 3000 into 800 × 800 gives scale 0.2 and a
    // size of 800 × 600. The floor of 1 keeps thin pictures visible: 10000 × 1 gives a height that
    // rounds to 0, which becomes 1.
    const double scale = std::min(double(boxWidth) / width, double(boxHeight) / height);
    return {std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale)))};
}

Image applyOrientation(const Image& image, int orientation) {
    Image result;
    switch (orientation) {
    case 2:
        result = mirrorHorizontally(image);
        break;
    case 3:
        result = rotateClockwise(image, 2);
        break;
    case 4:
        result = mirrorVertically(image);
        break;
    case 5: // transpose
        // One clockwise turn maps (x, y) to (h - 1 - y, x), and the mirror then gives (y, x),
        // which is the transpose. Case 7 likewise ends at (h - 1 - y, w - 1 - x).
        result = mirrorHorizontally(rotateClockwise(image, 1));
        break;
    case 6:
        result = rotateClockwise(image, 1);
        break;
    case 7: // transverse
        result = mirrorHorizontally(rotateClockwise(image, 3));
        break;
    case 8:
        result = rotateClockwise(image, 3);
        break;
    default:
        result = image;
        break;
    }
    // Every value, including one outside 1..8 that leaves the pixels as they are, ends marked
    // upright.
    result.setOrientation(1);
    return result;
}

int combineOrientations(int first, int second) {
    // Six different pixels tell all eight orientations apart.
    Image probe(3, 2, 1);
    // Pixel i sits at (i % 3, i / 3), so the top row holds 0, 1, 2 and the bottom row holds 3, 4,
    // 5.
    for (int i = 0; i < 6; ++i)
        probe.pixel(i % 3, i / 3)[0] = std::uint8_t(i);
    const Image turned = applyOrientation(applyOrientation(probe, first), second);
    // Returns the first orientation that reproduces the result. For example, 6 followed by 6 is
    // two clockwise turns, which is 3.
    for (int orientation = 1; orientation <= 8; ++orientation)
        if (applyOrientation(probe, orientation).samePixels(turned))
            return orientation;
    return 1; // not reached: the orientations are closed under composition
}

} // namespace vistorn::imaging
