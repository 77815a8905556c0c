/*
 * Connects the imaging library's Image type to libvips. Bytes in memory are opened with a loader
 * chosen by format and reduced to at most four 8-bit bands; CMYK goes through Little CMS instead.
 * The pixels are then copied row by row into an Image by vips_sink_disc. Images go the other way
 * for encoding, resizing, rotating and ICC transforms. Every vips-prefixed function first calls
 * ensureVipsStarted, and their try blocks turn any vips::VError into an ImagingError through
 * failVips; metadata, orientation and source profile are carried across each operation by hand,
 * because the vips pixels alone do not keep them.
 */
#include "imaging/VipsBackend.h"

#include "imaging/ImagingError.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"
#include "imaging/SourceProfile.h"
#include "imaging/VipsImages.h"

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
// clang-format off
#include <vips/vips8>
#include <vips/vector.h> // after vips8, whose types it uses
// clang-format on

namespace vistorn::imaging {

using vips::VImage;

// Opens the source with the loader for its format, reading pixels sequentially, top to bottom
// once, which suits the ordered row copying of vips_sink_disc. With lenient, a truncated file
// still opens; without it, truncation is an error. A format with no case here throws
// UnsupportedFormat before anything is read.
VImage openWithLoader(vips::VSource source, ImageFormat format, bool lenient) {
    auto options = [lenient] {
        return VImage::option()
            ->set("access", VIPS_ACCESS_SEQUENTIAL)
            ->set("fail_on", lenient ? VIPS_FAIL_ON_NONE : VIPS_FAIL_ON_TRUNCATED);
    };
    switch (format) {
    case ImageFormat::Jpeg:
        return VImage::jpegload_source(source, options());
    case ImageFormat::Png:
        return VImage::pngload_source(source, options());
    case ImageFormat::Gif:
        return VImage::gifload_source(source, options());
    case ImageFormat::Tiff:
        return VImage::tiffload_source(source, options());
    case ImageFormat::Pnm:
        return VImage::ppmload_source(source, options());
    case ImageFormat::Jpeg2000:
        return VImage::jp2kload_source(source, options());
    case ImageFormat::WebP:
        return VImage::webpload_source(source, options());
    case ImageFormat::Heif:
        return VImage::heifload_source(source, options());
    case ImageFormat::Jxl:
        return VImage::jxlload_source(source, options());
    default:
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           std::string(formatName(format)) + " files cannot be opened here.");
    }
}

// Prepares CMYK for the converter. At most five bands are kept (the four inks plus alpha), the
// inks are inverted when the caller asks, and 16-bit samples are divided by 256, so 51200 becomes
// 200. Other formats are cast straight to 8 bits.
VImage eightBitCmyk(VImage in, bool uninvert) {
    if (in.bands() > 5)
        in = in.extract_band(0, VImage::option()->set("n", 5));
    if (uninvert)
        in = in.invert();
    if (in.format() == VIPS_FORMAT_USHORT)
        return (in / 256).cast(VIPS_FORMAT_UCHAR);
    return in.format() == VIPS_FORMAT_UCHAR ? in : in.cast(VIPS_FORMAT_UCHAR);
}

namespace {

// libvips' one error buffer mixes every thread's messages: users get our own sentence.
[[noreturn]] void failVips(ImagingError::Kind kind, const std::string& what) {
    // The buffer is shared by every thread, so it is emptied here to keep this failure's text from
    // surfacing in some later, unrelated error.
    vips_error_clear();
    throw ImagingError(kind, what);
}

// The rows as a vips image. Unpadded rows are read where they lie, so `rows` must outlive
// the result; padded rows are packed once into a block the image frees when it closes.
VImage toVips(const PixelRows& rows, bool grey) {
    // The tightly packed row length. When the stride equals it, the caller's memory can be wrapped
    // as it is, with no copy.
    const std::size_t rowBytes = std::size_t(rows.width) * std::size_t(rows.channels);
    const std::size_t bytes = rowBytes * std::size_t(rows.height);
    VipsImage* raw = nullptr;
    if (rows.stride == rowBytes) {
        raw = vips_image_new_from_memory(rows.data, bytes, rows.width, rows.height, rows.channels,
                                         VIPS_FORMAT_UCHAR);
    } else {
        // g_try_malloc returns null rather than aborting, so running out of memory reaches the
        // caller as std::bad_alloc.
        auto* packed = static_cast<std::uint8_t*>(g_try_malloc(bytes));
        if (!packed)
            throw std::bad_alloc();
        for (int y = 0; y < rows.height; ++y)
            std::memcpy(packed + rowBytes * std::size_t(y),
                        rows.data + rows.stride * std::size_t(y), rowBytes);
        raw = vips_image_new_from_memory(packed, bytes, rows.width, rows.height, rows.channels,
                                         VIPS_FORMAT_UCHAR);
        // The postclose handler frees the packed block once vips closes the image. If the image
        // could not be made, nothing owns the block, so it is freed at once.
        if (raw)
            g_signal_connect(raw, "postclose",
                             G_CALLBACK(+[](VipsImage*, void* block) { g_free(block); }), packed);
        else
            g_free(packed);
    }
    if (!raw)
        failVips(ImagingError::Kind::CannotWrite, "The image could not be prepared.");
    VImage result(raw);
    // Sets the interpretation that later colourspace, premultiply and resize steps read; callers
    // pass grey for one- or two-channel rows.
    result.get_image()->Type = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return result;
}

// The destination Image and the caller's stop test, handed to writeRows through vips_sink_disc's
// untyped pointer. Both must outlive the sink call.
struct RowTarget {
    Image* image;
    const std::function<bool()>* stop;
};

// Copies each band of rows that the pipeline finishes into our rows; vips_sink_disc hands
// them over in order. Asking to stop ends the pipeline there.
int writeRows(VipsRegion* region, VipsRect* area, void* target) {
    const auto* to = static_cast<RowTarget*>(target);
    // An empty std::function means there is no stop test. Returning -1 makes vips_sink_disc fail,
    // which fromVips rethrows as vips::VError.
    if (*to->stop && (*to->stop)())
        return -1;
    // Valid because fromVips builds the Image with the same width and one channel per vips band.
    const std::size_t rowBytes = std::size_t(area->width) * std::size_t(to->image->channels());
    for (int y = area->top; y < area->top + area->height; ++y)
        std::memcpy(to->image->row(y), VIPS_REGION_ADDR(region, area->left, y), rowBytes);
    return 0;
}

// Memory overload for opening bytes: WMF bytes go to ImageMagick, and every other format is read
// through a memory source and the source overload. The blob wraps the caller's bytes with no free
// function, so the bytes stay owned by the caller. The unique_ptr drops this function's reference
// to the blob on return.
VImage openWithLoader(std::span<const std::uint8_t> bytes, ImageFormat format, bool lenient) {
    if (format == ImageFormat::Wmf) {
        // ImageMagick is reached only for metafiles, which nothing else here can draw.
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> owner(
            blob, [](VipsBlob* b) { vips_area_unref(reinterpret_cast<VipsArea*>(b)); });
        return VImage::magickload_buffer(blob, VImage::option()->set("fail", true));
    }
    return openWithLoader(vips::VSource::new_from_memory(bytes.data(), bytes.size()), format,
                          lenient);
}

// bands is the vips band count after eightBitCmyk, 4 or 5, telling the converter whether an alpha
// band follows the inks.
struct CmykTarget {
    Image* image;
    const CmykToSrgb* converter;
    int bands;
};

// Like writeRows, turning each band of CMYK rows into sRGB on the way.
int writeCmykRows(VipsRegion* region, VipsRect* area, void* target) {
    // Unlike writeRows, there is no stop test here: a CMYK decode always runs to the end.
    const auto* to = static_cast<CmykTarget*>(target);
    for (int y = area->top; y < area->top + area->height; ++y)
        to->converter->convertRow(VIPS_REGION_ADDR(region, area->left, y), to->bands, area->width,
                                  to->image->row(y), to->image->channels());
    return 0;
}

// A CMYK picture (with alpha, when it has a fifth band) as sRGB through its profile with
// Little CMS, the way every other picture reaches the screen, rather than libvips' own
// relative-intent route, which would leave numbers no profile describes.
Image decodeCmyk(VImage in, std::span<const std::uint8_t> icc, bool uninvert) {
    in = eightBitCmyk(in, uninvert);
    // Five bands (inks plus alpha) become RGBA; four become RGB.
    Image image(in.width(), in.height(), in.bands() == 5 ? 4 : 3);
    // Built from the file's embedded profile bytes, which may be empty; what that means is decided
    // by CmykToSrgb.
    const CmykToSrgb converter(icc);
    CmykTarget target{&image, &converter, in.bands()};
    if (vips_sink_disc(in.get_image(), writeCmykRows, &target) != 0)
        throw vips::VError();
    return image;
}

// Copies only non-empty EXIF, ICC and XMP blocks, so an absent block adds no empty field to the
// saved file.
void attachMetadata(VImage& image, const Image& source) {
    auto attach = [&](const char* field, const std::vector<std::uint8_t>& blob) {
        if (!blob.empty())
            vips_image_set_blob_copy(image.get_image(), field, blob.data(), blob.size());
    };
    attach(VIPS_META_EXIF_NAME, source.metadata().exif);
    attach(VIPS_META_ICC_NAME, source.metadata().icc);
    attach(VIPS_META_XMP_NAME, source.metadata().xmp);
    // vips rewrites the EXIF orientation from this field when it saves.
    image.set(VIPS_META_ORIENTATION, source.orientation());
}

// The suffix tells write_to_buffer which saver to use. Formats without a case, JPEG among them,
// throw UnsupportedFormat; vipsEncode calls this before its try, so that error passes through
// unchanged.
const char* suffixFor(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
        return ".png";
    case ImageFormat::Gif:
        return ".gif";
    case ImageFormat::Tiff:
        return ".tif";
    case ImageFormat::Jpeg2000:
        return ".jp2";
    case ImageFormat::WebP:
        return ".webp";
    default:
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           std::string(formatName(format)) + " files cannot be written here.");
    }
}

// Builds the saver options. A positive paletteBits makes a palette PNG at that depth with Q 100
// and no dithering. greyBits applies only when there is no palette, and GIF uses 8 bits unless
// paletteBits says otherwise. Formats without a case get an empty option list.
vips::VOption* saveOptionsFor(ImageFormat format, const VipsSaveOptions& options) {
    auto* o = VImage::option();
    switch (format) {
    case ImageFormat::Png:
        o->set("compression", 6);
        if (options.paletteBits > 0)
            o->set("palette", true)
                ->set("bitdepth", options.paletteBits)
                ->set("Q", 100)
                ->set("dither", 0.0);
        else if (options.greyBits > 0)
            o->set("bitdepth", options.greyBits);
        break;
    case ImageFormat::Gif:
        o->set("bitdepth", options.paletteBits > 0 ? options.paletteBits : 8)->set("dither", 0.0);
        break;
    case ImageFormat::Tiff:
        o->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
            ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL);
        break;
    case ImageFormat::Jpeg2000:
        o->set("Q", options.quality);
        break;
    case ImageFormat::WebP:
        o->set("Q", options.quality);
        if (options.lossless)
            o->set("lossless", true);
        break;
    default:
        break;
    }
    return o;
}

} // namespace

// Whether toEightBitDisplay leaves the numbers in the file's own colour space, so that the
// file's profile still describes them.
bool keepsColourSpace(const VImage& in) {
    // For these interpretations, the conversion in toEightBitDisplay changes at most the bit
    // depth, so the numbers keep their meaning. Others, such as Lab, are converted by libvips into
    // sRGB, and the file's profile would then describe the wrong numbers.
    switch (in.interpretation()) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
    case VIPS_INTERPRETATION_MULTIBAND:
        return true;
    default:
        return false;
    }
}

// A get_typeof of 0 means the field is absent, which gives an empty vector. Otherwise the bytes
// are copied, so the result outlives the image.
std::vector<std::uint8_t> blobOf(const VImage& image, const char* field) {
    if (image.get_typeof(field) == 0)
        return {};
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(image.get_blob(field, &length));
    return {data, data + length};
}

// Accepts only 8-bit images with one to four bands, anything else being Corrupt. The pixel limit
// is checked before the Image is allocated. The stop test is consulted once per band of rows that
// the pipeline finishes.
Image fromVips(VImage in, const std::function<bool()>& stop) {
    checkPixelLimit(in.width(), in.height());
    if (in.format() != VIPS_FORMAT_UCHAR || in.bands() < 1 || in.bands() > 4)
        throw ImagingError(ImagingError::Kind::Corrupt, "The decoder returned an odd layout.");
    // Straight into our rows: the finished pixels are never held twice.
    Image image(in.width(), in.height(), in.bands());
    RowTarget target{&image, &stop};
    if (vips_sink_disc(in.get_image(), writeRows, &target) != 0)
        throw vips::VError();
    return image;
}

// Bits per band, which callers multiply by the band count for the stored depth; three 16-bit bands
// give 48. Formats without a case count as 32.
int bitsOf(VipsBandFormat format) {
    switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR:
        return 8;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT:
        return 16;
    case VIPS_FORMAT_DOUBLE:
    case VIPS_FORMAT_DPCOMPLEX:
        return 64;
    default:
        return 32;
    }
}

// Brings any decoded image to at most four 8-bit bands in sRGB or grey. Three or more bands, or
// CMYK, mean colour. The band count is trimmed again after the conversion, because the conversion
// may change it. Sixteen-bit samples are scaled down by 256; other formats are cast.
VImage toEightBitDisplay(VImage in) {
    if (in.bands() > 4)
        in = in.extract_band(0, VImage::option()->set("n", 4));
    const bool colour = in.bands() >= 3 || in.interpretation() == VIPS_INTERPRETATION_CMYK;
    try {
        in = in.colourspace(colour ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W);
    } catch (const vips::VError&) {
        vips_error_clear(); // an unusual interpretation: keep the bands as they are
    }
    if (in.format() == VIPS_FORMAT_USHORT)
        in = (in / 256).cast(VIPS_FORMAT_UCHAR);
    else if (in.format() != VIPS_FORMAT_UCHAR)
        in = in.cast(VIPS_FORMAT_UCHAR);
    if (in.bands() > 4)
        in = in.extract_band(0, VImage::option()->set("n", 4));
    return in;
}

// std::call_once marks the flag as done only when the lambda returns normally, so a failed start
// throws here and is tried again on the next call.
void ensureVipsStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("vistorn") != 0)
            throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                               "The image library could not start.");
        // Every image reaches vips from memory, so cached operations would never be
        // reused; they would only hold on to memory.
        vips_cache_set_max(0);
        // liborc 0.4.33 frees compiled code without its lock, so two workers finishing
        // resizes at once corrupt the heap; the plain C paths are safe and near as fast.
        vips_vector_set_enabled(FALSE);
    });
}

// Thread counts below 1, zero and negatives included, are raised to 1.
void setVipsThreadsPerJob(int threads) {
    ensureVipsStarted();
    vips_concurrency_set(threads < 1 ? 1 : threads);
}

// Opens the bytes and checks the pixel limit before any pixels are converted. The depth is
// recorded from the file's own format before conversion to 8 bits, and EXIF, ICC and XMP are
// copied out. Every failure inside libvips is reported as Corrupt.
Image vipsDecode(std::span<const std::uint8_t> bytes, ImageFormat format, bool lenient) {
    ensureVipsStarted();
    try {
        VImage in = openWithLoader(bytes, format, lenient);
        checkPixelLimit(in.width(), in.height());
        const int depth = in.bands() * bitsOf(in.format());
        Metadata metadata;
        metadata.exif = blobOf(in, VIPS_META_EXIF_NAME);
        metadata.icc = blobOf(in, VIPS_META_ICC_NAME);
        metadata.xmp = blobOf(in, VIPS_META_XMP_NAME);
        const int orientation =
            in.get_typeof(VIPS_META_ORIENTATION) != 0 ? in.get_int(VIPS_META_ORIENTATION) : 1;
        Image image;
        // CMYK with at least four bands is converted through its profile. The inks are inverted
        // only for a JPEG that lacks an Adobe marker.
        if (in.interpretation() == VIPS_INTERPRETATION_CMYK && in.bands() >= 4) {
            image =
                decodeCmyk(in, metadata.icc, format == ImageFormat::Jpeg && !hasAdobeMarker(bytes));
        } else {
            // Asked before toEightBitDisplay, which replaces the interpretation it inspects.
            const bool ownColourSpace = keepsColourSpace(in);
            image = fromVips(toEightBitDisplay(in));
            // The source profile is set only when the pixels are still in the file's own colour
            // space; otherwise it is left as the Image's default.
            if (ownColourSpace)
                image.setSourceProfile(sourceProfileFrom(metadata.icc));
        }
        image.setSourceDepth(depth);
        image.metadata() = std::move(metadata);
        // Orientation values outside 1 to 8, as well as an absent tag, count as 1, which is
        // upright.
        image.setOrientation(orientation >= 1 && orientation <= 8 ? orientation : 1);
        return image;
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::Corrupt,
                 std::string("The ") + formatName(format) + " file is damaged or incomplete.");
    }
}

// Always opens strictly, so a truncated file fails here even where a lenient decode would succeed.
// Depth and orientation follow the same rules as vipsDecode, and no pixels are converted.
VipsHeader vipsReadHeader(std::span<const std::uint8_t> bytes, ImageFormat format) {
    ensureVipsStarted();
    try {
        const VImage in = openWithLoader(bytes, format, false);
        VipsHeader header;
        header.width = in.width();
        header.height = in.height();
        header.depth = in.bands() * bitsOf(in.format());
        const int orientation =
            in.get_typeof(VIPS_META_ORIENTATION) != 0 ? in.get_int(VIPS_META_ORIENTATION) : 1;
        header.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
        header.exif = blobOf(in, VIPS_META_EXIF_NAME);
        header.icc = blobOf(in, VIPS_META_ICC_NAME);
        return header;
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::Corrupt,
                 std::string("The ") + formatName(format) + " file is damaged or incomplete.");
    }
}

// Wraps the Image rows without copying them when they are unpadded, attaches the metadata and lets
// vips pick the saver from the suffix.
std::vector<std::uint8_t> vipsEncode(const Image& image, ImageFormat format,
                                     const VipsSaveOptions& options) {
    ensureVipsStarted();
    const char* suffix = suffixFor(format);
    try {
        VImage out = toVips(image.rows(), image.isGrey());
        attachMetadata(out, image);
        void* buffer = nullptr;
        std::size_t size = 0;
        out.write_to_buffer(suffix, &buffer, &size, saveOptionsFor(format, options));
        // The buffer is allocated by vips; it is freed with g_free once its bytes have been copied
        // into the returned vector.
        std::unique_ptr<void, decltype(&g_free)> owner(buffer, &g_free);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        return {bytes, bytes + size};
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::CannotWrite,
                 std::string("The image could not be encoded as ") + formatName(format) + ".");
    }
}

Image vipsResize(const PixelRows& rows, int width, int height, Filter filter,
                 const std::function<bool()>& stop) {
    ensureVipsStarted();
    checkPixelLimit(width, height);
    const bool alpha = rows.channels == 2 || rows.channels == 4;
    try {
        VImage in = toVips(rows, rows.channels <= 2);
        // Premultiplying keeps the colour of fully transparent pixels from bleeding into their
        // visible neighbours while the image is resampled.
        if (alpha)
            in = in.premultiply();
        const double hscale = double(width) / rows.width;
        const double vscale = double(height) / rows.height;
        VImage out =
            in.resize(hscale, VImage::option()
                                  ->set("vscale", vscale)
                                  ->set("kernel", filter == Filter::Linear ? VIPS_KERNEL_LINEAR
                                                                           : VIPS_KERNEL_LANCZOS3));
        if (alpha)
            out = out.unpremultiply();
        // Back to 8 bits, since premultiplied and resampled pixels may be held in a wider format.
        out = out.cast(VIPS_FORMAT_UCHAR);
        // Rounding inside vips may leave a pixel too many or too few.
        if (out.width() != width || out.height() != height)
            out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY))
                      .crop(0, 0, width, height);
        return fromVips(out, stop);
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::Corrupt, "The image could not be resized.");
    }
}

// The fill holds one value per band: one for grey or three for colour, plus one for alpha when
// present. The rotated pixels are resampled bilinearly.
Image vipsRotate(const Image& image, double degreesCounterClockwise,
                 std::array<std::uint8_t, 4> background) {
    ensureVipsStarted();
    try {
        VImage in = toVips(image.rows(), image.isGrey());
        std::vector<double> fill;
        if (image.isGrey())
            fill.push_back(background[0]);
        else
            fill.insert(fill.end(),
                        {double(background[0]), double(background[1]), double(background[2])});
        if (image.hasAlpha())
            fill.push_back(background[3]);
        // vips turns clockwise for positive angles.
        VImage out =
            in.rotate(-degreesCounterClockwise,
                      VImage::option()
                          ->set("background", fill)
                          ->set("interpolate", vips::VInterpolate::new_from_name("bilinear")));
        // Brings the rotated pixels back to 8 bits, the only format that fromVips accepts.
        out = out.cast(VIPS_FORMAT_UCHAR);
        Image result = fromVips(out); // which checks the pixel limit first
        result.metadata() = image.metadata();
        result.setOrientation(image.orientation());
        result.setSourceProfile(image.sourceProfile());
        return result;
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::Corrupt, "The image could not be rotated.");
    }
}

// Attaches the Image's ICC bytes and transforms through them, the embedded option, to 8-bit sRGB
// with relative intent. Grey images are taken back to one grey band afterwards.
Image vipsTransformToSrgb(const Image& image) {
    ensureVipsStarted();
    try {
        VImage in = toVips(image.rows(), image.isGrey());
        const auto& icc = image.metadata().icc;
        vips_image_set_blob_copy(in.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
        VImage out = in.icc_transform("srgb", VImage::option()
                                                  ->set("embedded", true)
                                                  ->set("intent", VIPS_INTENT_RELATIVE)
                                                  ->set("depth", 8));
        if (image.isGrey())
            out = out.colourspace(VIPS_INTERPRETATION_B_W);
        out = out.cast(VIPS_FORMAT_UCHAR);
        Image result = fromVips(out);
        result.metadata() = image.metadata();
        // The pixels are now sRGB numbers, so the old profile would describe them wrongly.
        result.metadata().icc.clear();
        result.setOrientation(image.orientation());
        return result;
    } catch (const vips::VError&) {
        failVips(ImagingError::Kind::CannotWrite,
                 "The colours could not be converted from the image's colour profile.");
    }
}

// Loads a profile that libvips knows by name. A failed load or null blob gives an empty vector and
// clears the error buffer. The blob reference is dropped once its bytes are copied.
std::vector<std::uint8_t> vipsBuiltInProfile(const std::string& name) {
    ensureVipsStarted();
    VipsBlob* blob = nullptr;
    if (vips_profile_load(name.c_str(), &blob, nullptr) != 0 || !blob) {
        vips_error_clear();
        return {};
    }
    std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> owner(
        blob, [](VipsBlob* b) { vips_area_unref(reinterpret_cast<VipsArea*>(b)); });
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    return {data, data + length};
}

// JPEG and WMF are not in this list, though openWithLoader accepts them.
bool decodedByVips(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Gif:
    case ImageFormat::Tiff:
    case ImageFormat::Pnm:
    case ImageFormat::Jpeg2000:
    case ImageFormat::WebP:
    case ImageFormat::Heif:
    case ImageFormat::Jxl:
        return true;
    default:
        return false;
    }
}

} // namespace vistorn::imaging
