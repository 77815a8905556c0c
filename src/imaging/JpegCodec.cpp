/*
 * Reads and writes JPEG files. Decoding reads the header through TurboJPEG and picks the smallest
 * DCT scale that still covers the wanted size. It then fills the rows through a row listener, the
 * band decoder or TurboJPEG's one-pass decode; decodeJpegResampled tries the two-thread decoders
 * first, and decodeJpegFileResampled streams a reduced decode from the file. Encoding flattens
 * alpha, turns the metadata into marker segments and compresses with libjpeg into memory. Errors
 * in the libjpeg paths longjmp back to a setjmp, which copies the message out and returns false.
 */
#include "imaging/JpegCodec.h"

#include "imaging/FileBytes.h"
#include "imaging/FileDescriptor.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegBandDecoder.h"
#include "imaging/JpegErrors.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"
#include "imaging/PixelAdjustments.h"
#include "imaging/PngChunks.h"
#include "imaging/Resampler.h"
#include "imaging/SourceProfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace vistorn::imaging {

namespace {

struct TurboHandleCloser {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
using TurboHandle = std::unique_ptr<void, TurboHandleCloser>;

TurboHandle openDecompressor() {
    TurboHandle handle(tjInitDecompress());
    if (!handle)
        throw ImagingError(ImagingError::Kind::Corrupt, "The JPEG decoder could not start.");
    return handle;
}

[[noreturn]] void failCorrupt(tjhandle handle) {
    // The text is the handle's last error, so this must be called before the handle is used again.
    throw ImagingError(ImagingError::Kind::Corrupt,
                       std::string("The JPEG file is damaged: ") + tjGetErrorStr2(handle) + ".");
}

// Warnings are ignored (many cameras write slightly odd files) except a truncated file,
// which would otherwise show grey where the missing part is.
bool isFatalWarning(tjhandle handle) {
    // Matched by text, because a cut-short file gives the same TJERR_WARNING code as the warnings
    // that are let pass.
    const std::string_view message = tjGetErrorStr2(handle);
    return message.find("Premature end") != std::string_view::npos;
}

// Picks the smallest scale num / denom, no larger than 1, whose scaled size still reaches both
// minimums; 1 / 1 stays when there are no minimums or even full size falls short. Example: 4000 ×
// 3000 with minimums 900 × 600 keeps 1 / 4 (1000 × 750) over 1 / 8 (500 × 375, too narrow).
tjscalingfactor chooseScale(int width, int height, int minWidth, int minHeight) {
    tjscalingfactor best{1, 1};
    if (minWidth <= 0 && minHeight <= 0)
        return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        const auto factor = factors[i];
        // Factors that enlarge are skipped, so the scale never goes above the file's own size.
        if (factor.num > factor.denom)
            continue;
        if (TJSCALED(width, factor) < minWidth || TJSCALED(height, factor) < minHeight)
            continue;
        if (factor.num * best.denom < best.num * factor.denom)
            best = factor;
    }
    return best;
}

// A marker segment written as it is: IPTC (APP13) and comments (COM).
struct PlainMarker {
    int code;
    std::vector<std::uint8_t> payload;
};

struct CompressionInput {
    const Image* image;
    JpegSaveOptions options;
    std::span<const std::uint8_t> exif;
    std::span<const std::uint8_t> xmpMarker;
    std::span<const std::uint8_t> icc;
    std::span<const PlainMarker> plainMarkers;
};

// Kept free of C++ objects with destructors, because a libjpeg error longjmps out of it.
bool compressToMemory(const CompressionInput& input, unsigned char** buffer, unsigned long* size,
                      char* message) {
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = installJpegErrorHandlers(errors);
    // A libjpeg error returns here; the message is copied into the caller's buffer because
    // `errors` ends with this call.
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates *buffer and grows it as needed; encodeJpeg frees it with free.
    jpeg_mem_dest(&info, buffer, size);
    const Image& image = *input.image;
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = image.channels();
    info.in_color_space = image.channels() == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Must follow in_color_space, because jpeg_set_defaults picks its colour settings from it.
    jpeg_set_defaults(&info);
    // Quality is clamped to 1–100, and TRUE keeps the quantisation tables baseline-compatible.
    jpeg_set_quality(&info, std::clamp(input.options.quality, 1, 100), TRUE);
    info.smoothing_factor = std::clamp(input.options.smoothing, 0, 100);
    jpeg_start_compress(&info, TRUE);
    // Markers can be written only after jpeg_start_compress and before the first scanline; EXIF
    // and XMP both go out as APP1, EXIF first.
    if (!input.exif.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, input.exif.data(), unsigned(input.exif.size()));
    if (!input.xmpMarker.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, input.xmpMarker.data(),
                          unsigned(input.xmpMarker.size()));
    if (!input.icc.empty())
        jpeg_write_icc_profile(&info, input.icc.data(), unsigned(input.icc.size()));
    for (const PlainMarker& marker : input.plainMarkers)
        jpeg_write_marker(&info, marker.code, marker.payload.data(),
                          unsigned(marker.payload.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// IPTC first, as editors place it, then the comments; a comment too long for one marker
// goes on in the next.
std::vector<PlainMarker> plainMarkersOf(const Metadata& metadata) {
    std::vector<PlainMarker> markers;
    for (auto& payload : splitPhotoshopBlock(metadata.iptc))
        markers.push_back({JPEG_APP0 + 13, std::move(payload)});
    // A PNG's "Comment" is the nearest thing to a JPEG comment.
    const std::vector<std::string> comments =
        metadata.comments.empty() ? commentsOf(metadata.pngText) : metadata.comments;
    // PNG text comments are used only when the image has no JPEG comments of its own.
    for (const std::string& comment : comments) {
        std::size_t at = 0;
        // do–while, so an empty comment still gives one empty COM marker. Example: a comment
        // kMaxJpegMarkerPayload + 10 bytes long gives a full marker, then one of 10 bytes.
        do {
            const std::size_t length = std::min(kMaxJpegMarkerPayload, comment.size() - at);
            markers.push_back({JPEG_COM,
                               {comment.begin() + std::ptrdiff_t(at),
                                comment.begin() + std::ptrdiff_t(at + length)}});
            at += length;
        } while (at < comment.size());
    }
    return markers;
}

// The 29 characters keep the terminating zero byte that ends the XMP identifier; a view built from
// the literal alone would stop before it.
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};

// Below this many decoded pixels a reduced decode's resample is too short to be worth a
// second thread.
constexpr std::int64_t kMinimumPixelsForTwoThreads = 1'000'000;

// libjpeg's source reading a file descriptor through a large buffer: its own stdio source
// asks for 4 KB at a time and copies everything twice.
struct FileSource {
    // base comes first so that libjpeg's src pointer can be cast back to the FileSource, as
    // fillInput and skipInput do.
    jpeg_source_mgr base;
    int fd;
    JOCTET* buffer;
    std::size_t size;
};

void initSource(j_decompress_ptr) noexcept {}

// Refills the whole buffer with one read, retried when a signal interrupts it; libjpeg calls this
// whenever bytes_in_buffer runs out.
boolean fillInput(j_decompress_ptr info) noexcept {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    ssize_t got = 0;
    do
        got = ::read(source->fd, source->buffer, source->size);
    while (got < 0 && errno == EINTR);
    // Both end of file and a read error land here; the buffer needs room for at least these two
    // bytes, which the 256 KB buffer has.
    if (got <= 0) {
        // As libjpeg's own sources: an end of image stands in, and the warning tells.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

// Skips count bytes, refilling as long as the buffer holds fewer. Example: skipping 300 KB with
// 100 KB buffered drops those, refills 256 KB and moves 200 KB into it. A count of zero or less
// does nothing.
void skipInput(j_decompress_ptr info, long count) noexcept {
    auto* source = reinterpret_cast<FileSource*>(info->src);
    while (count > long(source->base.bytes_in_buffer)) {
        count -= long(source->base.bytes_in_buffer);
        fillInput(info);
    }
    if (count > 0) {
        source->base.next_input_byte += count;
        source->base.bytes_in_buffer -= std::size_t(count);
    }
}

void termSource(j_decompress_ptr) noexcept {}

// Decodes the JPEG read from `source` at scale `num` / `denom` into `image`, which has that
// size, as TurboJPEG's reduced decode does (fast upsampling). Free of C++ objects with
// destructors, because libjpeg errors longjmp out of it; false with `message` set for
// damaged or cut-short data.
bool decodeScaledFromFile(FileSource* source, int num, int denom, Image* image,
                          char* message) noexcept {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = installJpegErrorHandlers(errors);
    if (setjmp(errors.jump)) {
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    source->base = {nullptr,   0, initSource, fillInput, skipInput, jpeg_resync_to_restart,
                    termSource};
    info.src = &source->base;
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = unsigned(num);
    info.scale_denom = unsigned(denom);
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // The scaled size libjpeg computes must equal the size chooseScale gave the image, or rows
    // would not match its buffer.
    bool whole = int(info.output_width) == image->width() &&
                 int(info.output_height) == image->height() &&
                 int(info.output_components) == image->channels();
    if (!whole)
        std::strcpy(message, "unexpected image layout");
    while (whole && info.output_scanline < info.output_height) {
        JSAMPROW row = image->row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        // There is no truncated flag here: a cut-short file fails at the first row read after the
        // data ends.
        if (errors.truncated) {
            std::strcpy(message, "Premature end of JPEG file");
            whole = false;
        }
    }
    // Abort, not finish: finishing would complain about unread rows when the loop stopped early.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole;
}

void decodeInOnePass(std::span<const std::uint8_t> jpeg, Image& image, bool fullSize,
                     bool* truncated);

} // namespace

JpegHeader readJpegHeader(std::span<const std::uint8_t> jpeg) {
    auto handle = openDecompressor();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                            &colorspace) != 0)
        failCorrupt(handle.get());
    JpegHeader header;
    header.width = width;
    header.height = height;
    // Grey gives 1 component, CMYK and YCCK give 4, and every other colourspace gives 3.
    header.components = colorspace == TJCS_GRAY                                ? 1
                        : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4
                                                                               : 3;
    // A subsampling outside TurboJPEG's table leaves mcuWidth and mcuHeight as JpegHeader
    // initialises them.
    header.knownSubsampling = subsampling >= 0 && subsampling < TJ_NUMSAMP;
    if (header.knownSubsampling) {
        header.mcuWidth = tjMCUWidth[subsampling];
        header.mcuHeight = tjMCUHeight[subsampling];
    }
    return header;
}

// Tries the header in the first 64 KB. When that fails on a full 64 KB, the frame header may lie
// behind large metadata segments, so the whole file is read and tried again; a shorter read was
// already the whole file, so its error stands.
FileBytes readJpegHead(const std::string& path, JpegHeader* header) {
    constexpr std::size_t kHeadBytes = 64 * 1024;
    FileBytes bytes = readFileStart(path, kHeadBytes);
    JpegHeader found;
    try {
        found = readJpegHeader(bytes);
    } catch (const ImagingError&) {
        if (bytes.size() < kHeadBytes)
            throw;
        bytes = readFileBytes(path);
        found = readJpegHeader(bytes);
    }
    if (header)
        *header = found;
    return bytes;
}

double jpegCoefficientBytes(const JpegHeader& header) {
    // A 16 × 16 block grid holds chroma at a quarter of the pixels.
    const double samplesPerPixel =
        header.components <= 1
            ? 1.0
            : 1.0 + (header.components - 1) * 64.0 / (header.mcuWidth * header.mcuHeight);
    return double(header.width) * header.height * samplesPerPixel * 2;
}

// Only progressive files are checked, because libjpeg keeps their whole coefficient buffer in
// memory while decoding.
void checkProgressiveJpegMemory(std::span<const std::uint8_t> head, const JpegHeader& header) {
    if (!isProgressiveJpeg(head))
        return;
    const double bytes = jpegCoefficientBytes(header);
    if (bytes > double(kProgressiveJpegBudget)) {
        char gigabytes[32];
        std::snprintf(gigabytes, sizeof gigabytes, "%.1f", bytes / double(1 << 30));
        throw ImagingError(ImagingError::Kind::TooLarge,
                           "This progressive JPEG is too large to show: decoding it would take "
                           "about " +
                               std::string(gigabytes) + " GB of memory.");
    }
}

Image decodeJpeg(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight, bool* truncated,
                 bool twoThreads, RowListener* listener) {
    const JpegHeader header = readJpegHeader(jpeg);
    // The limit is checked on the file's full size even when a reduced scale is decoded.
    checkPixelLimit(header.width, header.height);
    if (header.components == 4)
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "CMYK JPEG files take the general decoder.");
    const auto scale = chooseScale(header.width, header.height, minWidth, minHeight);
    const int width = TJSCALED(header.width, scale);
    const int height = TJSCALED(header.height, scale);
    const bool grey = header.components == 1;
    Image image(width, height, grey ? 1 : 3);
    // Known before the rows, for a listener that converts them as they come.
    image.setSourceDepth(8 * header.components);
    image.metadata() = readJpegMetadata(jpeg);
    image.setOrientation(readExifOrientation(image.metadata().exif));
    image.setSourceProfile(sourceProfileFrom(image.metadata().icc));
    const bool fullSize = scale.num == scale.denom;
    const RowListenerEnd ending(listener); // after the picture, so before it can go
    // The listener's begin and row calls happen only for a full-size decode on this thread;
    // reduced decodes fill the image without them.
    if (fullSize && listener) {
        listener->begin(image);
        decodeJpegTellingRows(jpeg, image, *listener, truncated);
    } else if (!(fullSize && twoThreads && decodeJpegInBands(jpeg, image, truncated))) {
        decodeInOnePass(jpeg, image, fullSize, truncated);
    }
    return image;
}

Image decodeJpegResampled(std::span<const std::uint8_t> jpeg, int width, int height, Filter filter,
                          bool* truncated, bool twoThreads, bool bands) {
    const JpegHeader header = readJpegHeader(jpeg);
    const auto scale = chooseScale(header.width, header.height, width, height);
    const int decodedWidth = TJSCALED(header.width, scale);
    const int decodedHeight = TJSCALED(header.height, scale);
    const int channels = header.components == 1 ? 1 : 3;
    // The two-thread paths need a non-CMYK file whose reduced decode has at least 1 M pixels,
    // still differs from the target size and suits the separable resampler; otherwise the
    // single-thread path below runs.
    if (twoThreads && header.components != 4 &&
        std::int64_t(decodedWidth) * decodedHeight >= kMinimumPixelsForTwoThreads &&
        (decodedWidth != width || decodedHeight != height) &&
        separableResamplerTakes(channels, filter)) {
        checkPixelLimit(header.width, header.height);
        Image decoded(decodedWidth, decodedHeight, channels);
        std::optional<Image> resampled;
        // Bands come first when asked; each path that returns nothing has done nothing, so the
        // next one can reuse `decoded`.
        if (bands)
            resampled = decodeJpegResampledInBands(jpeg, scale.num, scale.denom, decoded, width,
                                                   height, filter, truncated);
        if (!resampled)
            resampled = decodeJpegWhileResampling(jpeg, scale.num, scale.denom, decoded, width,
                                                  height, filter, truncated);
        if (resampled) {
            resampled->setSourceDepth(8 * header.components);
            resampled->metadata() = readJpegMetadata(jpeg);
            resampled->setOrientation(readExifOrientation(resampled->metadata().exif));
            resampled->setSourceProfile(sourceProfileFrom(resampled->metadata().icc));
            return std::move(*resampled);
        }
    }
    // With the target as minimums, decodeJpeg picks the same scale, so the decoded size is at
    // least the target unless the file itself is smaller.
    Image decoded = decodeJpeg(jpeg, width, height, truncated, twoThreads);
    if (decoded.width() == width && decoded.height() == height)
        return decoded;
    Image resampled = resample(decoded, width, height, filter);
    resampled.setSourceDepth(decoded.sourceDepth());
    return resampled;
}

// Decodes a reduced size straight from the file, holding only the reduced picture. Returns nothing
// for CMYK and, below the pixel limit, for a full-size scale or when the in-memory two-thread path
// takes over. Example: 8000 × 6000 to 1000 × 750 scales by 1 / 8 to 750 000 pixels, under 1 M, so
// this path decodes even with twoThreads.
std::optional<Image> decodeJpegFileResampled(const std::string& path, const FileBytes& head,
                                             const JpegHeader& header, int width, int height,
                                             Filter filter, bool twoThreads) {
    const auto scale = chooseScale(header.width, header.height, width, height);
    const int decodedWidth = TJSCALED(header.width, scale);
    const int decodedHeight = TJSCALED(header.height, scale);
    // A picture above the pixel limit is never held whole, so it always takes this path, on
    // one thread; then only its reduced decode has to fit the limit.
    const bool huge = abovePixelLimit(header.width, header.height);
    if (header.components == 4 ||
        (!huge &&
         (scale.num == scale.denom || (twoThreads && std::int64_t(decodedWidth) * decodedHeight >=
                                                         kMinimumPixelsForTwoThreads))))
        return std::nullopt;
    // A huge file is checked against the viewable limit and, when progressive, against its
    // coefficient memory.
    if (huge) {
        checkViewablePixelLimit(header.width, header.height);
        checkProgressiveJpegMemory(head, header);
    } else {
        checkPixelLimit(header.width, header.height);
    }
    Image decoded(decodedWidth, decodedHeight, header.components == 1 ? 1 : 3);
    const FileDescriptor file(openRegularFile(path));
    std::vector<JOCTET> buffer(256 * 1024);
    FileSource source{{}, file.get(), buffer.data(), buffer.size()};
    char message[JMSG_LENGTH_MAX] = {};
    if (!decodeScaledFromFile(&source, scale.num, scale.denom, &decoded, message))
        throw ImagingError(ImagingError::Kind::Corrupt,
                           std::string("The JPEG file is damaged: ") + message + ".");
    Image image = decoded.width() == width && decoded.height() == height
                      ? std::move(decoded)
                      : resample(decoded, width, height, filter);
    image.setSourceDepth(8 * header.components);
    image.metadata() = readJpegMetadata(head);
    image.setOrientation(readExifOrientation(image.metadata().exif));
    image.setSourceProfile(sourceProfileFrom(image.metadata().icc));
    return image;
}

namespace {

// TurboJPEG's decoder, for reduced sizes and files the band decoder leaves alone.
void decodeInOnePass(std::span<const std::uint8_t> jpeg, Image& image, bool fullSize,
                     bool* truncated) {
    const int width = image.width(), height = image.height();
    const bool grey = image.channels() == 1;
    auto handle = openDecompressor();
    // Reduced decodes feed thumbnails, where the fast upsampler cannot be told apart.
    const int flags = fullSize ? 0 : TJFLAG_FASTUPSAMPLE;
    if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), image.data(), width,
                      int(image.stride()), height, grey ? TJPF_GRAY : TJPF_RGB, flags) != 0) {
        // Errors are fatal. Of the warnings only a cut-short file counts, and then only when the
        // caller gave no truncated flag to set.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING)
            failCorrupt(handle.get());
        if (isFatalWarning(handle.get())) {
            if (truncated == nullptr)
                failCorrupt(handle.get());
            *truncated = true; // the missing part is plain grey
        }
    }
}

} // namespace

std::vector<std::uint8_t> encodeJpeg(const Image& image, const JpegSaveOptions& options) {
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    // JPEG has no alpha, so such an image is composited over white; `flat` stays empty otherwise,
    // and `image` is encoded directly.
    const Image flat = image.hasAlpha() ? compositeOverWhite(image) : Image();
    std::vector<std::uint8_t> exif = image.metadata().exif;
    // EXIF that cannot fit in one APP1 marker is dropped whole before the orientation is written
    // into it.
    if (exif.size() > kMaxJpegMarkerPayload)
        exif.clear();
    writeExifOrientation(exif, image.orientation());
    std::vector<std::uint8_t> xmpMarker;
    const auto& xmp = image.metadata().xmp;
    // XMP goes in only when it fits in one marker together with its identifier; larger XMP is left
    // out.
    if (!xmp.empty() && xmp.size() + kXmpHeader.size() <= kMaxJpegMarkerPayload) {
        xmpMarker.assign(kXmpHeader.begin(), kXmpHeader.end());
        xmpMarker.insert(xmpMarker.end(), xmp.begin(), xmp.end());
    }
    const std::vector<PlainMarker> plainMarkers = plainMarkersOf(image.metadata());
    const CompressionInput input{.image = flat.empty() ? &image : &flat,
                                 .options = options,
                                 .exif = exif,
                                 .xmpMarker = xmpMarker,
                                 .icc = image.metadata().icc,
                                 .plainMarkers = plainMarkers};
    // The buffer comes from libjpeg's memory destination. It is copied out on success and freed
    // with free either way, and free of nullptr does nothing.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool done = compressToMemory(input, &buffer, &size, message);
    std::vector<std::uint8_t> bytes;
    if (done)
        bytes.assign(buffer, buffer + size);
    std::free(buffer);
    if (!done)
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           std::string("The JPEG encoder failed: ") + message + ".");
    return bytes;
}

} // namespace vistorn::imaging
