#include "imaging/JpegBandDecoder.h"

#include "imaging/ImagingError.h"
#include "imaging/JpegErrors.h"

#include <cstring>
#include <system_error>
#include <thread>

namespace vistorn::imaging {

namespace {

// Below this many pixels a second thread costs more than it saves.
constexpr std::int64_t kMinimumPixels = 4'000'000;

struct BandResult {
    bool done = false;
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// Decodes rows [first, first + count) into `image`. Free of C++ objects with destructors,
// because libjpeg errors longjmp out of it.
void decodeBand(std::span<const std::uint8_t> jpeg, Image* image, int first, int count,
                BandResult* result) noexcept {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = installJpegErrorHandlers(errors);
    if (setjmp(errors.jump)) {
        std::memcpy(result->message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    if (int(info.output_width) != image->width() || int(info.output_height) != image->height() ||
        int(info.output_components) != image->channels()) {
        std::strcpy(result->message, "unexpected image layout");
        jpeg_destroy_decompress(&info);
        return;
    }
    if (first > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(first));
    while (int(info.output_scanline) < first + count && !errors.truncated) {
        JSAMPROW row = image->row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    result->truncated = errors.truncated;
    result->done = true;
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
}

bool isProgressive(std::span<const std::uint8_t> jpeg) {
    // The first frame marker tells: SOF2, SOF6, SOF10 and SOF14 are progressive.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 3) == 2;
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return true; // unknown: let the one-pass decoder handle it
}

void check(const BandResult& band, bool* truncated) {
    if (band.truncated && truncated != nullptr) {
        *truncated = true;
        return;
    }
    if (band.truncated)
        throw ImagingError(ImagingError::Kind::Corrupt,
                           "The JPEG file is damaged: Premature end of JPEG file.");
    if (!band.done)
        throw ImagingError(ImagingError::Kind::Corrupt,
                           std::string("The JPEG file is damaged: ") + band.message + ".");
}

} // namespace

bool decodeJpegInBands(std::span<const std::uint8_t> jpeg, Image& image, bool* truncated) {
    if (std::int64_t(image.width()) * image.height() < kMinimumPixels || image.height() < 64 ||
        std::thread::hardware_concurrency() < 2 || isProgressive(jpeg))
        return false;
    // The lower band's thread first reads through the upper band's data, which costs about
    // three quarters of decoding it, so the upper band is the larger one: at 70 % both end
    // together. The lower band starts on a row of blocks, where the upsampler needs no
    // context from rows it did not decode itself.
    const int split = (image.height() * 7 / 10) / 16 * 16;
    BandResult upper, lower;
    std::thread worker;
    try {
        worker = std::thread(decodeBand, jpeg, &image, split, image.height() - split, &lower);
    } catch (const std::system_error&) {
        return false;
    }
    decodeBand(jpeg, &image, 0, split, &upper);
    worker.join();
    check(upper, truncated);
    check(lower, truncated);
    return true;
}

} // namespace vistorn::imaging
