#pragma once
// A picture too large to decode into memory, decoded once into a scratch file outside the
// heap and read back a rectangle at a time: the viewer shows such a picture fitted, and its
// tiles at higher zooms come from here.

#include "imaging/FormatSniffer.h"
#include "imaging/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vistorn::imaging {

// A small copy of a picture made in the same pass as its scratch copy, for formats that have
// no quick reduced decode: the picture as shown, box-averaged by `shrink` (boxes laid on the
// picture as stored, so the edges may differ from `read`'s).
struct ScratchOverview {
    int shrink = 1;
    Image picture;
};

class ScratchPicture {
public:
    // Decodes the file at `path` whole into a file without a name in `directory` (O_TMPFILE,
    // or a file unlinked as soon as it is made where the file system refuses that), a strip
    // of rows at a time, so memory stays a few strips however large the picture. The pixels
    // are stored as the file holds them; the EXIF orientation is applied as they are read.
    // `progress(fraction 0..1)` is called with 0 on the calling thread, then now and then
    // from libvips' thread of this decode, last with 1; when it returns false the decode stops
    // and throws ImagingError(Cancelled). Nothing is ever left in
    // `directory`. Throws ImagingError: CannotOpen, NotAnImage, UnsupportedFormat (a format
    // libvips does not decode here), Corrupt, TooLarge above kViewablePixelLimit, CannotWrite
    // when the scratch file cannot be made or filled (a full disk), naming the directory.
    static std::shared_ptr<const ScratchPicture>
    decode(const std::string& path, const std::string& directory,
           const std::function<bool(double)>& progress = {}, ScratchOverview* overview = nullptr);

    // Whether pictures of `format` can be decoded so: JPEG and what libvips reads.
    static bool decodes(ImageFormat format);

    ~ScratchPicture();
    ScratchPicture(const ScratchPicture&) = delete;
    ScratchPicture& operator=(const ScratchPicture&) = delete;

    // The picture's size as shown, its EXIF orientation applied (sides swapped for 5..8).
    int width() const noexcept;
    int height() const noexcept;
    // 3 (RGB) or 4 (RGBA); grey is stored as RGB.
    int channels() const noexcept { return channels_; }
    // The EXIF orientation that `read` applies (1..8).
    int orientation() const noexcept { return orientation_; }
    // The profile these numbers are in, as a full decode gives it (see SourceProfile.h).
    const IccProfile& sourceProfile() const noexcept { return sourceProfile_; }

    // The rectangle (x, y, width, height) of the picture as shown, reduced by `shrink` (1 to
    // 256): each pixel is the box average of shrink × shrink pixels, rounded to nearest, the
    // boxes laid from the top left of the picture as shown, those on its right and bottom
    // edges averaging what they hold. The rectangle is in the shrunk picture's coordinates
    // (ceil(width() / shrink) × ceil(height() / shrink)) and is clipped to it; empty when
    // nothing is left. Read from the scratch file with pread, not mapped, so the picture
    // never counts as the process's resident memory. Several threads may read at once.
    // Throws ImagingError(CannotOpen) when the scratch file cannot be read back, TooLarge
    // when the result would pass the pixel limit.
    Image read(int x, int y, int width, int height, int shrink) const;
    // The same of the stored picture turned by `orientation` (1..8) in place of its own EXIF
    // orientation: a quarter turn or flip not yet written to the file shows so.
    Image read(int x, int y, int width, int height, int shrink, int orientation) const;

private:
    ScratchPicture(int fd, int storedWidth, int storedHeight, int channels, int orientation,
                   IccProfile profile) noexcept;

    // Adds the picture's stored rows [top, top + rows) from the strip `pixels`.
    void writeStrip(const std::uint8_t* pixels, int top, int rows,
                    const std::string& directory) const;
    // Stored row `y`, columns [x, x + width), into `out`.
    void readStored(int x, int y, int width, std::uint8_t* out) const;
    Image readBoxes(int x0, int y0, int columns, int rows, int shrink, int orientation) const;

    int fd_;
    int storedWidth_;
    int storedHeight_;
    int channels_;
    int orientation_;
    IccProfile sourceProfile_;
};

} // namespace vistorn::imaging
