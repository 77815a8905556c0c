/*
 * Reads camera raw files with LibRaw, from a memory buffer or from a path. With a requested
 * minimum size, the embedded JPEG thumbnail is tried first and decoded with decodeJpeg. Otherwise,
 * or when the thumbnail falls short, the raw data is unpacked and developed at 8 bits per sample
 * with the camera's white balance, then copied row by row into an Image. LibRaw's flip code
 * becomes an EXIF orientation: decodeCameraRaw records it on the preview, while
 * loadCameraRawPreview applies it. The pixel limit is checked on the sensor size before any
 * preview or development.
 */
#include "imaging/RawDecoder.h"

#include "imaging/FileBytes.h"
#include "imaging/Geometry.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/Limits.h"

#include <cstring>
#include <libraw/libraw.h>
#include <memory>
#include <optional>

namespace vistorn::imaging {

namespace {

// LibRaw's flip code as an EXIF orientation.
int orientationOfFlip(int flip) {
    // Flip 3 is a half turn and 5 and 6 are the two quarter turns; 0 and any other code give 1,
    // upright. For example, flip 5 becomes EXIF 8.
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

// Memory from dcraw_make_mem_thumb and dcraw_make_mem_image is released with LibRaw's own function
// on every exit, including thrown errors.
struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const noexcept {
        LibRaw::dcraw_clear_mem(image);
    }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageFree>;

[[noreturn]] void failRaw(int code) {
    throw ImagingError(ImagingError::Kind::Corrupt,
                       std::string("The camera raw file cannot be read: ") + libraw_strerror(code) +
                           ".");
}

// Takes only 8-bit bitmaps with one or three channels. The pixel limit is checked before the Image
// is allocated, and data_size must cover width × colors × height bytes, for example 6000 × 3 ×
// 4000 = 72,000,000.
Image fromProcessed(const libraw_processed_image_t& processed) {
    if (processed.type != LIBRAW_IMAGE_BITMAP || processed.bits != 8 ||
        (processed.colors != 1 && processed.colors != 3))
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "This camera raw file has an unusual layout.");
    checkPixelLimit(processed.width, processed.height);
    Image image(processed.width, processed.height, processed.colors);
    const std::size_t rowBytes = std::size_t(processed.width) * processed.colors;
    if (processed.data_size < rowBytes * processed.height)
        throw ImagingError(ImagingError::Kind::Corrupt, "The camera raw file is incomplete.");
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.row(y), processed.data + rowBytes * std::size_t(y), rowBytes);
    return image;
}

// The embedded preview, or nothing when it is missing, not a JPEG or too small.
std::optional<Image> embeddedPreview(LibRaw& raw, int minWidth, int minHeight) {
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
        return std::nullopt;
    const auto& thumbnail = raw.imgdata.thumbnail;
    if (thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG)
        return std::nullopt;
    // Bit 4 is set for flips 5 and 6, the quarter turns. The thumbnail is stored unturned, so the
    // minimum is swapped: an 800 × 600 request needs a 600 × 800 thumbnail.
    const bool turned = (raw.imgdata.sizes.flip & 4) != 0;
    const int needWidth = turned ? minHeight : minWidth;
    const int needHeight = turned ? minWidth : minHeight;
    if (thumbnail.twidth < needWidth || thumbnail.theight < needHeight)
        return std::nullopt;
    int error = 0;
    ProcessedImage memory(raw.dcraw_make_mem_thumb(&error));
    if (!memory)
        return std::nullopt;
    try {
        // The decoded size is checked again. A smaller result, or any ImagingError, gives nothing,
        // so decodeCameraRaw falls back to developing.
        Image preview = decodeJpeg({memory->data, memory->data_size}, needWidth, needHeight);
        if (preview.width() < needWidth || preview.height() < needHeight)
            return std::nullopt;
        return preview;
    } catch (const ImagingError&) {
        return std::nullopt;
    }
}

} // namespace

Image decodeCameraRaw(std::span<const std::uint8_t> bytes, int minWidth, int minHeight) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    // LibRaw does not write to the buffer; its interface predates const.
    int code = raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (code != LIBRAW_SUCCESS)
        failRaw(code);
    // Checked on the full sensor size right after opening, before a thumbnail or the developed
    // image is allocated.
    checkPixelLimit(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height);
    const int orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    // The preview is tried only when a minimum is asked for; its orientation is recorded, not
    // applied, and its source depth is given as 24.
    if (minWidth > 0 || minHeight > 0) {
        if (auto preview = embeddedPreview(*raw, minWidth, minHeight)) {
            preview->setOrientation(orientation);
            preview->setSourceDepth(24);
            return std::move(*preview);
        }
    }
    // Eight bits per sample is what fromProcessed accepts; use_camera_wb takes the white balance
    // the camera recorded.
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    if ((code = raw->unpack()) != LIBRAW_SUCCESS || (code = raw->dcraw_process()) != LIBRAW_SUCCESS)
        failRaw(code);
    int error = 0;
    ProcessedImage processed(raw->dcraw_make_mem_image(&error));
    if (!processed)
        failRaw(error);
    // LibRaw has already turned the developed image upright.
    Image image = fromProcessed(*processed);
    // Eight bits per channel: 8 for grey, 24 for RGB.
    image.setSourceDepth(8 * processed->colors);
    return image;
}

namespace {

// LibRaw with the file's header read, or null when it does not take the file.
std::unique_ptr<LibRaw> openRawFile(const std::string& path) {
    try {
        fileSizeOf(path); // a regular file: LibRaw would block on a FIFO
    } catch (const ImagingError&) {
        return nullptr;
    }
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS)
        return nullptr;
    return raw;
}

} // namespace

// adjust_sizes_info_only fills iwidth and iheight from the header without unpacking; a size of
// zero or less counts as a file LibRaw does not take.
std::optional<Size> readCameraRawSize(const std::string& path) {
    const std::unique_ptr<LibRaw> raw = openRawFile(path);
    // The size development gives, after non-square pixels, rotated sensors and the turn.
    if (!raw || raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
        return std::nullopt;
    const int width = raw->imgdata.sizes.iwidth;
    const int height = raw->imgdata.sizes.iheight;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Size{width, height};
}

std::optional<Image> loadCameraRawPreview(const std::string& path, int minWidth, int minHeight) {
    const std::unique_ptr<LibRaw> raw = openRawFile(path);
    if (!raw)
        return std::nullopt;
    // embeddedPreview already swaps the minimum for quarter-turned cameras, so the size check
    // matches the upright image applyOrientation returns.
    std::optional<Image> preview = embeddedPreview(*raw, minWidth, minHeight);
    if (!preview)
        return std::nullopt;
    return applyOrientation(*preview, orientationOfFlip(raw->imgdata.sizes.flip));
}

} // namespace vistorn::imaging
