/*
 * Decodes a picture once into an unnamed scratch file, stored unturned as 8-bit RGB or RGBA, then
 * reads rectangles of it back, optionally shrunk by box averaging and turned to the shown
 * orientation. decode opens the file through libvips and settles the pixel layout, colour profile
 * and orientation. It reserves the file's room, then streams libvips' bands through storeRows into
 * writeStrip and, when an overview is asked for, into a BoxShrinker. read clamps a rectangle of
 * shown boxes to the picture, readBoxes maps it back to stored columns and rows and averages them
 * one stored row at a time, and applyOrientation turns the result. Row y of the file starts at
 * byte y × storedWidth × channels.
 */
#include "imaging/ScratchPicture.h"

#include "imaging/BoxShrinker.h"
#include "imaging/FileBytes.h"
#include "imaging/FileDescriptor.h"
#include "imaging/FormatSniffer.h"
#include "imaging/Geometry.h"
#include "imaging/HeifColour.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/Limits.h"
#include "imaging/SourceProfile.h"
#include "imaging/VipsBackend.h"
#include "imaging/VipsImages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <vips/vips8>

namespace vistorn::imaging {

using vips::VImage;

namespace {

// What is read of the file before the decode: the markers and chunks that say how its
// colours are meant (PNG gamma, HEIF colour boxes, JPEG's Adobe marker) come early.
constexpr std::size_t kStartBytes = 1 << 20;

// Turns an errno from creating or writing the scratch file into a CannotWrite error naming the
// directory: a full disk, a spent quota or a file past its size limit all read as a lack of room,
// anything else as the system's message.
[[noreturn]] void failWrite(const std::string& directory, int error) {
    const std::string why = error == ENOSPC || error == EDQUOT || error == EFBIG
                                ? "there is not enough room there"
                                : std::strerror(error);
    throw ImagingError(ImagingError::Kind::CannotWrite,
                       "The picture's scratch copy cannot be written in \"" + directory +
                           "\": " + why + ".");
}

// A file without a name in `directory`, with room for `bytes` reserved, so a disk too full
// for the picture says so before the decode rather than after minutes of it.
int createScratchFile(const std::string& directory, std::uint64_t bytes) {
    // O_TMPFILE gives a file with no name in the directory, so nothing is left behind once the
    // descriptor is closed.
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These errnos mean O_TMPFILE itself is refused there; other failures, such as no permission,
    // go straight to failWrite below.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = directory + "/.vistorn-scratch-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        // A name that cannot be removed would outlive the picture, so the file is given up; the
        // unlink's errno is put back after close, which may change it, for failWrite to report.
        if (fd >= 0 && ::unlink(name.c_str()) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            fd = -1;
        }
    }
    if (fd < 0)
        failWrite(directory, errno);
    // fallocate is retried on EINTR; EOPNOTSUPP, a file system that cannot reserve room, is let
    // pass, and a lack of room then only shows when writeStrip writes.
    int error = 0;
    do
        error = ::fallocate(fd, 0, 0, off_t(bytes)) == 0 ? 0 : errno;
    while (error == EINTR);
    if (error != 0 && error != EOPNOTSUPP) {
        ::close(fd);
        failWrite(directory, error);
    }
    return fd;
}

// Reads exactly `count` bytes at `offset`, looping over short reads and EINTR; a read of 0 bytes
// means the file ends before the picture does and is reported as cut short.
void readFully(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, out, count, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw ImagingError(ImagingError::Kind::CannotOpen,
                               std::string("The picture's scratch copy cannot be read: ") +
                                   (got < 0 ? std::strerror(errno) : "it is cut short") + ".");
        out += got;
        count -= std::size_t(got);
        offset += std::uint64_t(got);
    }
}

// Rounds up, in 64 bits so value + divisor cannot overflow: ceilDiv(10, 4) is 13 / 4 = 3, the
// boxes of 4, 4 and 2 pixels that a side of 10 makes.
int ceilDiv(int value, int divisor) {
    return int((std::int64_t(value) + divisor - 1) / divisor);
}

// One side of the stored picture as the rectangle being read sees it: the range of stored
// pixels it covers, and whether the side runs against the picture as shown, so that a box of
// the shown picture starts at its far end.
struct StoredRange {
    int begin = 0;
    int end = 0;
    int length = 0; // of the whole side
    bool reversed = false;
    // The shown box a stored pixel falls in.
    int box(int pixel, int shrink) const {
        // A reversed side counts from its far end: with length 10 and shrink 4, stored pixel 0 is
        // shown pixel 9, in box 2, and stored pixel 5 is shown pixel 4, in box 1.
        return (reversed ? length - 1 - pixel : pixel) / shrink;
    }
};

// Shown boxes [first, last) of a side of `length` pixels, as stored pixels.
StoredRange storedRange(int first, int last, int shrink, int length, bool reversed) {
    const int begin = first * shrink;
    // The last box may be cut short by the side's end, hence the clamp: boxes [1, 3) of a side of
    // 10 shrunk by 4 cover shown pixels 4 to min(12, 10) = 10, which reversed are stored pixels 0
    // to 6.
    const int end = int(std::min<std::int64_t>(std::int64_t(last) * shrink, length));
    if (reversed)
        return {length - end, length - begin, length, true};
    return {begin, end, length, false};
}

// Turns each band of decoded rows into the stored layout and hands it on: 8-bit grey or
// CMYK become RGB, with the alpha kept. Runs on libvips' write thread, which gives the bands
// in order, full width; an exception is kept for the decode to throw, as C cannot pass it.
struct StripWriter {
    const CmykToSrgb* converter;
    int width;
    int height;
    int bands;
    int channels;
    // Points to decode's callback, which may be empty.
    const std::function<bool(double)>* progress;
    std::function<void(const std::uint8_t*, int, int)> write;
    // Reused for every band that needs converting, so it is sized once for the tallest band.
    std::vector<std::uint8_t> strip{};
    // The last fraction given to the progress callback.
    double reported = 0;
    // Set when the callback answers false; storeRows then returns -1, which stops vips_sink_disc.
    bool cancelled = false;
    std::exception_ptr error{};
};

// libvips calls this for each computed band; any non-zero return ends vips_sink_disc with a
// failure, which is how an error or a cancel stops the decode.
int storeRows(VipsRegion* region, VipsRect* area, void* target) noexcept {
    auto* writer = static_cast<StripWriter*>(target);
    try {
        // The file is written at row offsets, so a band starting right of column 0 or narrower
        // than the picture could not be placed.
        if (area->left != 0 || area->width != writer->width)
            throw ImagingError(ImagingError::Kind::Corrupt,
                               "The decoder gave less than whole rows.");
        const int bands = writer->bands, channels = writer->channels, width = writer->width;
        const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
        const auto lineSkip = std::size_t(VIPS_REGION_LSKIP(region));
        const auto* first =
            reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, 0, area->top));
        // With no conversion, as many bands as stored channels and rows packed without padding,
        // the region's memory already is the stored layout and is written as it stands.
        if (!writer->converter && bands == channels && lineSkip == rowBytes) {
            writer->write(first, area->top, area->height);
        } else {
            writer->strip.resize(rowBytes * std::size_t(area->height));
            for (int row = 0; row < area->height; ++row) {
                const std::uint8_t* from = first + lineSkip * std::size_t(row);
                std::uint8_t* to = writer->strip.data() + rowBytes * std::size_t(row);
                if (writer->converter) {
                    writer->converter->convertRow(from, bands, width, to, channels);
                } else if (bands == channels) {
                    std::memcpy(to, from, rowBytes);
                } else {
                    // Grey is copied into R, G and B, and with two bands the second, its alpha,
                    // goes to the fourth channel.
                    for (int x = 0; x < width; ++x, from += bands, to += channels) {
                        to[0] = to[1] = to[2] = from[0];
                        if (bands == 2)
                            to[3] = from[1];
                    }
                }
            }
            writer->write(writer->strip.data(), area->top, area->height);
        }
        // Told in steps of a quarter of a percent at most, and always at the end.
        const double done = double(area->top + area->height) / writer->height;
        // With a height of 8000 and bands of 16 rows, done grows by 0.002 a band against a step of
        // 0.0025, so the callback is called on every second band.
        if (*writer->progress && (done >= writer->reported + 1.0 / 400 || done >= 1.0)) {
            writer->reported = done;
            writer->cancelled = !(*writer->progress)(done);
        }
        return writer->cancelled ? -1 : 0;
    } catch (...) {
        // The exception cannot cross libvips' C frames, so it is kept for decode to rethrow and -1
        // stops the sink.
        writer->error = std::current_exception();
        return -1;
    }
}

} // namespace

// Owns fd and closes it when destroyed; -1 means there is no file yet.
ScratchPicture::ScratchPicture(int fd, int storedWidth, int storedHeight, int channels,
                               int orientation, IccProfile profile) noexcept
    : fd_(fd), storedWidth_(storedWidth), storedHeight_(storedHeight), channels_(channels),
      orientation_(orientation), sourceProfile_(std::move(profile)) {}

ScratchPicture::~ScratchPicture() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ScratchPicture::decodes(ImageFormat format) {
    return format == ImageFormat::Jpeg || decodedByVips(format);
}

int ScratchPicture::width() const noexcept {
    // Orientations 5 to 8 turn the picture a quarter, so the shown width is the stored height.
    return orientation_ >= 5 ? storedHeight_ : storedWidth_;
}

int ScratchPicture::height() const noexcept {
    return orientation_ >= 5 ? storedWidth_ : storedHeight_;
}

std::shared_ptr<const ScratchPicture>
ScratchPicture::decode(const std::string& path, const std::string& directory,
                       const std::function<bool(double)>& progress, ScratchOverview* overview) {
    ensureVipsStarted();
    const FileDescriptor file(openRegularFile(path));
    // The file's first kStartBytes, read apart from the descriptor libvips decodes, serve the
    // sniffer and the colour chunks looked up below.
    const FileBytes start = readFileStart(path, kStartBytes);
    const ImageFormat format = sniffFormat(start, extensionOf(path));
    if (format == ImageFormat::Unknown)
        throw ImagingError(ImagingError::Kind::NotAnImage,
                           "\"" + path + "\": The file is not an image.");
    if (!decodes(format))
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "\"" + path + "\": " + formatName(format) +
                               " pictures this large cannot be shown.");
    try {
        const VImage in =
            openWithLoader(vips::VSource::new_from_descriptor(file.get()), format, false);
        // Checked on the header's size, before any room is reserved or any row decoded.
        checkViewablePixelLimit(in.width(), in.height());
        if (format == ImageFormat::Jpeg) {
            JpegHeader jpeg;
            const FileBytes head = readJpegHead(path, &jpeg);
            checkProgressiveJpegMemory(head, jpeg);
        }
        const std::vector<std::uint8_t> icc = blobOf(in, VIPS_META_ICC_NAME);
        // As the full decode: CMYK through Little CMS, the rest to 8-bit grey or sRGB.
        const bool cmyk = in.interpretation() == VIPS_INTERPRETATION_CMYK && in.bands() >= 4;
        const VImage pixels =
            cmyk ? eightBitCmyk(in, format == ImageFormat::Jpeg && !hasAdobeMarker(start))
                 : toEightBitDisplay(in);
        // Only 8-bit pixels of 1 to 5 bands are taken on; the alpha test and storeRows rely on it.
        if (pixels.format() != VIPS_FORMAT_UCHAR || pixels.bands() < 1 || pixels.bands() > 5)
            throw ImagingError(ImagingError::Kind::Corrupt, "The decoder returned an odd layout.");
        // CMYK has alpha as a fifth band; otherwise an even count has it: 2 is grey with alpha, 4
        // is RGBA.
        const bool alpha = cmyk ? pixels.bands() == 5 : pixels.bands() % 2 == 0;
        IccProfile profile;
        // A profile from the file is kept only when the pixels stay in its colour space; a PNG or
        // HEIF without ICC data may still describe its colours in the chunks or boxes of the
        // file's start, taken as grey when there are at most two bands.
        if (!cmyk && keepsColourSpace(in))
            profile = sourceProfileFrom(icc);
        if (!cmyk && icc.empty() && format == ImageFormat::Png)
            profile = pngSourceProfile(start, pixels.bands() <= 2);
        else if (!cmyk && icc.empty() && format == ImageFormat::Heif)
            profile = heifSourceProfile(start, pixels.bands() <= 2);
        const int stated =
            in.get_typeof(VIPS_META_ORIENTATION) != 0 ? in.get_int(VIPS_META_ORIENTATION) : 1;
        // A stated orientation outside 1 to 8, or none, counts as 1.
        const int orientation = stated >= 1 && stated <= 8 ? stated : 1;
        // Stored pixels are RGB or RGBA whatever the decoder gives; storeRows widens grey and
        // converts CMYK.
        const int channels = alpha ? 4 : 3;
        // In 64 bits since the product can pass 2^32: 40000 × 30000 RGBA is 4,800,000,000 bytes.
        const std::uint64_t bytes =
            std::uint64_t(in.width()) * std::uint64_t(in.height()) * std::uint64_t(channels);
        // Made with fd -1 before the scratch file exists: if createScratchFile throws there is
        // nothing to close, and if anything after it throws, the shared_ptr's destructor closes
        // the file.
        std::shared_ptr<ScratchPicture> picture(new ScratchPicture(
            -1, in.width(), in.height(), channels, orientation, std::move(profile)));
        picture->fd_ = createScratchFile(directory, bytes);

        std::optional<BoxShrinker> shrinker;
        // The shrinker is fed the same stored-layout rows as the file, so the overview needs no
        // second decode.
        if (overview)
            shrinker.emplace(in.width(), in.height(), channels, overview->shrink);
        std::optional<CmykToSrgb> converter;
        if (cmyk)
            converter.emplace(icc);
        // Asked once before any row is decoded and after the room is reserved, so a full disk is
        // reported before a cancel.
        if (progress && !progress(0.0))
            throw ImagingError(ImagingError::Kind::Cancelled,
                               "\"" + path + "\": The decode was cancelled.");
        // The writer and its lambda hold pointers and references to locals of this scope, all of
        // which outlive vips_sink_disc.
        StripWriter writer{.converter = converter ? &*converter : nullptr,
                           .width = in.width(),
                           .height = in.height(),
                           .bands = pixels.bands(),
                           .channels = channels,
                           .progress = &progress,
                           .write = [&](const std::uint8_t* rows, int top, int count) {
                               picture->writeStrip(rows, top, count, directory);
                               if (shrinker)
                                   shrinker->add(rows, count);
                           }};
        // libvips decodes the next rows while its own thread hands these to the writer, so
        // writing the copy costs little more time than decoding the picture.
        if (vips_sink_disc(pixels.get_image(), storeRows, &writer) != 0) {
            // libvips' own message is dropped; the writer's kept exception comes first, then a
            // cancel, and any other failure becomes the damaged-file error below.
            vips_error_clear();
            if (writer.error)
                std::rethrow_exception(writer.error);
            if (writer.cancelled)
                throw ImagingError(ImagingError::Kind::Cancelled,
                                   "\"" + path + "\": The decode was cancelled.");
            throw vips::VError();
        }
        if (overview) {
            // The shrinker's boxes are in stored layout, so they are turned here as read turns its
            // rectangles.
            overview->picture = applyOrientation(shrinker->result(), orientation);
            overview->picture.setSourceProfile(picture->sourceProfile_);
        }
        return picture;
    } catch (const vips::VError&) {
        vips_error_clear();
        throw ImagingError(ImagingError::Kind::Corrupt, "\"" + path + "\": The " +
                                                            formatName(format) +
                                                            " file is damaged or incomplete.");
    } catch (const ImagingError& error) {
        // CannotWrite names the directory and Cancelled already names the path, so both pass
        // unchanged; other imaging errors get the path put in front.
        if (error.kind() == ImagingError::Kind::CannotWrite ||
            error.kind() == ImagingError::Kind::Cancelled)
            throw;
        throw ImagingError(error.kind(), "\"" + path + "\": " + error.what());
    }
}

// Writes rows [top, top + rows) at byte top × storedWidth × channels, repeating pwrite over short
// writes and EINTR; a write of nothing is reported as a lack of room.
void ScratchPicture::writeStrip(const std::uint8_t* pixels, int top, int rows,
                                const std::string& directory) const {
    const std::size_t rowBytes = std::size_t(storedWidth_) * std::size_t(channels_);
    std::size_t count = rowBytes * std::size_t(rows);
    std::uint64_t offset = std::uint64_t(rowBytes) * std::uint64_t(top);
    while (count > 0) {
        const ssize_t done = ::pwrite(fd_, pixels, count, off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            failWrite(directory, done < 0 ? errno : ENOSPC);
        pixels += done;
        count -= std::size_t(done);
        offset += std::uint64_t(done);
    }
}

// Reads `width` stored pixels of row y from column x into `out`, which must hold width × channels
// bytes.
void ScratchPicture::readStored(int x, int y, int width, std::uint8_t* out) const {
    const auto channels = std::uint64_t(channels_);
    readFully(fd_, out, std::size_t(width) * channels,
              (std::uint64_t(y) * std::uint64_t(storedWidth_) + std::uint64_t(x)) * channels);
}

Image ScratchPicture::read(int x, int y, int width, int height, int shrink) const {
    return read(x, y, width, height, shrink, orientation_);
}

// x, y, width and height are in boxes of the shown picture shrunk by `shrink`; the rectangle is
// clamped to it, so x = -5 with width 10 gives boxes 0 to 5, and one lying wholly outside gives an
// empty Image.
Image ScratchPicture::read(int x, int y, int width, int height, int shrink, int orientation) const {
    if (shrink < 1 || shrink > 256)
        throw std::invalid_argument("A picture is read shrunk by 1 to 256.");
    if (orientation < 1 || orientation > 8)
        throw std::invalid_argument("An orientation is 1 to 8.");
    const bool turned = orientation >= 5;
    const int shownWidth = turned ? storedHeight_ : storedWidth_;
    const int shownHeight = turned ? storedWidth_ : storedHeight_;
    const int shrunkWidth = ceilDiv(shownWidth, shrink);
    const int shrunkHeight = ceilDiv(shownHeight, shrink);
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = int(std::min<std::int64_t>(std::int64_t(x) + width, shrunkWidth));
    const int bottom = int(std::min<std::int64_t>(std::int64_t(y) + height, shrunkHeight));
    if (right <= left || bottom <= top)
        return {};
    Image stored = readBoxes(left, top, right - left, bottom - top, shrink, orientation);
    // readBoxes gives the rectangle as stored, so it is turned afterwards; orientation 1 needs no
    // turn.
    return orientation == 1 ? std::move(stored) : applyOrientation(stored, orientation);
}

// The shown boxes [left, left + columns) × [top, top + rows) as they lie in the stored
// picture, unturned: each stored side takes its range from the shown side it becomes.
Image ScratchPicture::readBoxes(int left, int top, int columns, int rows, int shrink,
                                int orientation) const {
    const bool sideways = orientation >= 5;
    // For orientations 2, 3, 6 and 7 the shown x runs from the stored end, for 3, 4, 7 and 8 the
    // shown y does.
    const bool shownXReversed =
        orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    const bool shownYReversed =
        orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8;
    const int shownWidth = sideways ? storedHeight_ : storedWidth_;
    const int shownHeight = sideways ? storedWidth_ : storedHeight_;
    const StoredRange shownX =
        storedRange(left, left + columns, shrink, shownWidth, shownXReversed);
    const StoredRange shownY = storedRange(top, top + rows, shrink, shownHeight, shownYReversed);
    // Sideways, the shown y range lies across the stored rows and the shown x range down them, and
    // the output swaps its sides to match.
    const StoredRange& across = sideways ? shownY : shownX;
    const StoredRange& down = sideways ? shownX : shownY;
    const int outWidth = sideways ? rows : columns;
    const int outHeight = sideways ? columns : rows;
    Image out(outWidth, outHeight, channels_);
    out.setSourceDepth(8 * channels_);
    out.setSourceProfile(sourceProfile_);
    const int span = across.end - across.begin;
    // Unshrunk, each output row is one stored row read straight into the image.
    if (shrink == 1) {
        for (int row = 0; row < outHeight; ++row)
            readStored(across.begin, down.begin + row, span, out.row(row));
        return out;
    }
    // Sums of each box of a row of boxes, filled stored row by stored row, so only one row of
    // the stored rectangle is ever held, however large the rectangle.
    const auto channels = std::size_t(channels_);
    // boxOf gives each stored column its output column, its box's distance from the first column's
    // box, which rises left to right on a reversed side too: length 10, shrink 4, stored 0 to 6
    // reversed are boxes 2, 2, 1, 1, 1, 1, so boxOf is 0, 0, 1, 1, 1, 1 and boxWidth is 2 and 4.
    std::vector<int> boxOf(std::size_t(span), 0);
    std::vector<std::uint32_t> boxWidth(std::size_t(outWidth), 0);
    const int firstColumnBox = across.box(across.begin, shrink);
    for (int i = 0; i < span; ++i) {
        boxOf[std::size_t(i)] = std::abs(across.box(across.begin + i, shrink) - firstColumnBox);
        ++boxWidth[std::size_t(boxOf[std::size_t(i)])];
    }
    std::vector<std::uint8_t> line(std::size_t(span) * channels);
    // A sum takes at most 256 × 256 values of 255, 16,711,680, well inside 32 bits.
    std::vector<std::uint32_t> sums(std::size_t(outWidth) * channels, 0);
    const int firstRowBox = down.box(down.begin, shrink);
    std::uint32_t boxHeight = 0;
    for (int storedY = down.begin; storedY < down.end; ++storedY) {
        readStored(across.begin, storedY, span, line.data());
        const std::uint8_t* in = line.data();
        for (int i = 0; i < span; ++i, in += channels) {
            std::uint32_t* sum = sums.data() + std::size_t(boxOf[std::size_t(i)]) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                sum[c] += in[c];
        }
        ++boxHeight;
        const int box = down.box(storedY, shrink);
        // A row of boxes is finished at the last stored row of its box or of the range; only then
        // are its sums averaged and cleared.
        if (storedY + 1 < down.end && down.box(storedY + 1, shrink) == box)
            continue;
        // The same distance rule as for columns, so a reversed side also fills rows from 0 in
        // stored order.
        std::uint8_t* target = out.row(std::abs(box - firstRowBox));
        for (int b = 0; b < outWidth; ++b) {
            // boxWidth times the rows summed gives the true pixel count of a box cut short at an
            // edge, so such boxes are averaged over their real pixels.
            const std::uint32_t count = boxWidth[std::size_t(b)] * boxHeight;
            for (std::size_t c = 0; c < channels; ++c, ++target) {
                std::uint32_t& sum = sums[std::size_t(b) * channels + c];
                *target = std::uint8_t((sum + count / 2) / count);
                sum = 0;
            }
        }
        boxHeight = 0;
    }
    return out;
}

} // namespace vistorn::imaging
