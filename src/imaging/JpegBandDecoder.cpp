#include "imaging/JpegBandDecoder.h"

#include "imaging/ImagingError.h"
#include "imaging/JpegErrors.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Resampler.h"

#include <atomic>
#include <cstring>
#include <exception>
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

// What one libjpeg pass decodes: rows [first, last) of the picture at a DCT scale. A reader
// on another thread finds the rows done so far in `rows`, which the caller sets to -1 when
// the pass stops short; `abandon` asks the pass to stop.
struct RowJob {
    int first = 0;
    int last = 0; // 0: to the last row
    int scaleNum = 1;
    int scaleDenom = 1;
    bool toTheEnd = false; // a file cut short still gives every row, the missing part plain
    std::atomic<int> rows{0};
    std::atomic<bool> abandon{false};
    RowListener* listener = nullptr; // told of the rows as the reader is
};

// The reader's end of RowJob::rows: waits until `needed` rows are there.
void waitForDecodedRows(std::atomic<int>& rows, int needed) {
    for (int have = rows.load(std::memory_order_acquire); have < needed;
         have = rows.load(std::memory_order_acquire)) {
        if (have < 0)
            throw ImagingError(ImagingError::Kind::Corrupt, "The decoder stopped.");
        rows.wait(have, std::memory_order_acquire);
    }
}

// Decodes the job's rows into `image`, which has the scaled size. Free of C++ objects with
// destructors, because libjpeg errors longjmp out of it.
void decodeRows(std::span<const std::uint8_t> jpeg, Image* image, RowJob* job,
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
    info.scale_num = unsigned(job->scaleNum);
    info.scale_denom = unsigned(job->scaleDenom);
    // As the one-pass decoder: a reduction hides the fast upsampler, full size does not.
    info.do_fancy_upsampling = job->scaleNum == job->scaleDenom ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    if (int(info.output_width) != image->width() || int(info.output_height) != image->height() ||
        int(info.output_components) != image->channels()) {
        std::strcpy(result->message, "unexpected image layout");
        jpeg_destroy_decompress(&info);
        return;
    }
    if (job->first > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(job->first));
    const int last = job->last > 0 ? job->last : image->height();
    result->done = true;
    while (int(info.output_scanline) < last && (job->toTheEnd || !errors.truncated)) {
        if (job->abandon.load(std::memory_order_relaxed)) {
            result->done = false;
            std::strcpy(result->message, "decoding was abandoned");
            break;
        }
        JSAMPROW row = image->row(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
        const int done = int(info.output_scanline);
        job->rows.store(done, std::memory_order_release);
        if (done % 16 == 0 || done == last) {
            job->rows.notify_all(); // a few wake-ups a band, not one a row
            if (job->listener)
                job->listener->rowsDone(done);
        }
    }
    result->truncated = errors.truncated;
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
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

// Joins the decoding thread on every way out, asking it to stop first when the resampler
// gave up early.
class DecoderThread {
public:
    DecoderThread(std::thread thread, RowJob& job) : worker(std::move(thread)), decode(job) {}
    DecoderThread(const DecoderThread&) = delete;
    DecoderThread& operator=(const DecoderThread&) = delete;
    ~DecoderThread() {
        if (worker.joinable()) {
            decode.abandon.store(true, std::memory_order_relaxed);
            worker.join();
        }
    }
    void join() { worker.join(); }

private:
    std::thread worker;
    RowJob& decode;
};

// Runs `resample`, which follows the decoder's rows, then joins the decoder; when the
// resampler gave up because the decoder stopped first, the decoder's own reason is told.
template <typename Resample>
void resampleBehind(DecoderThread& decoder, const BandResult& band, bool* truncated,
                    Resample resample) {
    try {
        resample();
    } catch (const ImagingError&) {
        decoder.join();
        check(band, truncated);
        throw;
    }
    decoder.join();
    check(band, truncated);
}

} // namespace

std::optional<Image> decodeJpegWhileResampling(std::span<const std::uint8_t> jpeg, int scaleNum,
                                               int scaleDenom, Image& decoded, int width,
                                               int height, Filter filter, bool* truncated) {
    RowJob job;
    job.scaleNum = scaleNum;
    job.scaleDenom = scaleDenom;
    job.toTheEnd = truncated != nullptr;
    BandResult result;
    std::thread thread;
    try {
        thread = std::thread([jpeg, &decoded, &job, &result] {
            decodeRows(jpeg, &decoded, &job, &result);
            if (job.rows.load(std::memory_order_relaxed) < decoded.height()) {
                job.rows.store(-1, std::memory_order_release);
                job.rows.notify_all();
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    DecoderThread decoder(std::move(thread), job);
    std::optional<Image> resampled;
    resampleBehind(decoder, result, truncated, [&] {
        resampled = resampleSeparable(decoded.rows(), width, height, filter, {},
                                      [&job](int rows) { waitForDecodedRows(job.rows, rows); });
    });
    return resampled;
}

std::optional<Image> decodeJpegResampledInBands(std::span<const std::uint8_t> jpeg, int scaleNum,
                                                int scaleDenom, Image& decoded, int width,
                                                int height, Filter filter, bool* truncated) {
    // The lower band starts on a row of blocks at this scale (16 rows of the file, the
    // tallest there is), where the decoder needs nothing from the rows above it.
    if ((16 * scaleNum) % scaleDenom != 0 || std::thread::hardware_concurrency() < 2 ||
        isProgressiveJpeg(jpeg))
        return std::nullopt;
    const int blockRows = 16 * scaleNum / scaleDenom;
    // Reading through the upper band costs the lower thread about 0.7 of decoding it, and the
    // upper thread resamples a little more: near 72 % both end together.
    const int split = (decoded.height() * 72 / 100) / blockRows * blockRows;
    if (split < blockRows || decoded.height() - split < blockRows)
        return std::nullopt;
    const int resampledSplit = firstRowReadingFrom(decoded.height(), height, filter, split);
    Image resampled(width, height, decoded.channels());
    RowJob upperRows, lowerRows;
    for (RowJob* job : {&upperRows, &lowerRows}) {
        job->scaleNum = scaleNum;
        job->scaleDenom = scaleDenom;
        job->toTheEnd = truncated != nullptr;
    }
    upperRows.last = split;
    lowerRows.first = split;
    BandResult upper, lower;
    bool lowerResampled = false;
    std::thread thread;
    try {
        thread = std::thread([&, jpeg] {
            decodeRows(jpeg, &decoded, &lowerRows, &lower);
            if (lowerRows.rows.load(std::memory_order_relaxed) < decoded.height()) {
                lowerRows.rows.store(-1, std::memory_order_release);
                lowerRows.rows.notify_all();
                return;
            }
            try {
                resampleSeparableRows(decoded.rows(), resampled, resampledSplit, height, filter);
                lowerResampled = true;
            } catch (const std::exception&) {
                // Told below: the band stays unmade.
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    DecoderThread decoder(std::move(thread), lowerRows);
    decodeRows(jpeg, &decoded, &upperRows, &upper);
    check(upper, truncated); // the lower band is abandoned on the way out
    // The last few output rows of the upper band read the first rows of the lower one.
    resampleBehind(decoder, lower, truncated, [&] {
        resampleSeparableRows(decoded.rows(), resampled, 0, resampledSplit, filter,
                              [&lowerRows, split](int rows) {
                                  if (rows > split)
                                      waitForDecodedRows(lowerRows.rows, rows);
                              });
    });
    if (!lowerResampled)
        throw ImagingError(ImagingError::Kind::Corrupt, "The image could not be resized.");
    return resampled;
}

void decodeJpegTellingRows(std::span<const std::uint8_t> jpeg, Image& image, RowListener& listener,
                           bool* truncated) {
    RowJob job;
    job.toTheEnd = truncated != nullptr;
    job.listener = &listener;
    BandResult result;
    decodeRows(jpeg, &image, &job, &result);
    check(result, truncated);
}

bool decodeJpegInBands(std::span<const std::uint8_t> jpeg, Image& image, bool* truncated) {
    if (std::int64_t(image.width()) * image.height() < kMinimumPixels || image.height() < 64 ||
        std::thread::hardware_concurrency() < 2 || isProgressiveJpeg(jpeg))
        return false;
    // The lower band's thread first reads through the upper band's data, which costs about
    // three quarters of decoding it, so the upper band is the larger one: at 70 % both end
    // together. The lower band starts on a row of blocks, where the upsampler needs no
    // context from rows it did not decode itself.
    const int split = (image.height() * 7 / 10) / 16 * 16;
    RowJob upperRows, lowerRows;
    upperRows.last = split;
    lowerRows.first = split;
    BandResult upper, lower;
    std::thread worker;
    try {
        worker = std::thread(decodeRows, jpeg, &image, &lowerRows, &lower);
    } catch (const std::system_error&) {
        return false;
    }
    decodeRows(jpeg, &image, &upperRows, &upper);
    worker.join();
    check(upper, truncated);
    check(lower, truncated);
    return true;
}

} // namespace vistorn::imaging
