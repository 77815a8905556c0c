#pragma once

#include "imaging/Geometry.h"
#include "imaging/Image.h"
#include "imaging/RowListener.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vistorn::imaging {

struct LoadOptions {
    // A box to fit the image into (0 × 0: full size). Large images then decode at a
    // reduced size where the format allows it (JPEG DCT scaling, camera raw previews) and
    // are resampled with `filter` to the fitted size; smaller images keep their size.
    int maxWidth = 0;
    int maxHeight = 0;
    Filter filter = Filter::Lanczos3;
    // Turn the pixels the way the EXIF orientation says, so the image shows upright.
    bool applyOrientation = true;
    // A large JPEG may decode on two threads; off when another decode already runs beside it.
    bool twoThreads = true;
    // With both threads, a reduced JPEG decode splits the picture between them, each decoding
    // and resampling a band: ready sooner, for more work in all, as the lower band's thread
    // reads through the upper band's data. For a decode that nothing runs beside.
    bool bands = false;
    // A reduced decode reads the file a piece at a time and never holds it or the picture
    // whole, as it does for a picture above the pixel limit: for pictures shown from tiles.
    bool fromFile = false;
    // When given, a JPEG or PNG file that ends early gives what could be decoded (the rest
    // left plain) and sets it to true, instead of failing.
    bool* truncated = nullptr;
    // When given, a full-size JPEG decode runs on the calling thread and tells it of its rows
    // as they are done; other decodes tell it nothing. The caller still calls its end().
    RowListener* rowListener = nullptr;
};

// Loads an image file by its content; the extension is only a hint. Throws ImagingError.
Image loadImage(const std::string& path, const LoadOptions& options = {});

// A JPEG file's picture fitted into the options' box, decoded from the file a piece at a time
// instead of read whole first (decodeJpegFileResampled); nothing when the file is not a JPEG
// or the decode is not one that reads it so (for loadImage then). A picture above the pixel
// limit is always read so, whatever the options ask. Throws ImagingError.
std::optional<Image> loadJpegFitted(const std::string& path, const LoadOptions& options);

// The same from bytes in memory; `extension` (without dot) is the hint.
Image decodeImage(std::span<const std::uint8_t> bytes, std::string_view extension,
                  const LoadOptions& options = {});

} // namespace vistorn::imaging
