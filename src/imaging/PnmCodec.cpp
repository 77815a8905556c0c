#include "imaging/PnmCodec.h"

#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/PixelAdjustments.h"

#include <climits>
#include <string>

namespace vistorn::imaging {

namespace {

[[noreturn]] void failCorrupt(const char* why) {
    throw ImagingError(ImagingError::Kind::Corrupt, std::string("The PNM file is damaged: ") + why);
}

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next decimal number of the header, after blanks and "#" comments.
std::int64_t headerNumber(std::span<const std::uint8_t> bytes, std::size_t& at) {
    while (at < bytes.size() && (isBlank(bytes[at]) || bytes[at] == '#')) {
        if (bytes[at] == '#')
            while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        else
            ++at;
    }
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9')
        failCorrupt("the size is missing.");
    std::int64_t value = 0;
    for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        value = value * 10 + (bytes[at] - '0');
        if (value > INT_MAX)
            failCorrupt("impossible size.");
    }
    return value;
}

} // namespace

void checkPnmHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6')
        return; // not one of the plain or binary any-maps; the decoder decides
    std::size_t at = 2;
    const std::int64_t width = headerNumber(bytes, at);
    const std::int64_t height = headerNumber(bytes, at);
    checkPixelLimit(width, height);
    // The fewest bytes the samples can take: a character each in the plain forms, a byte in
    // the binary ones, a bit in P4. A file that holds almost none of them is refused rather
    // than padded: a few bytes declaring a million rows would keep a decoder busy for seconds.
    const char kind = char(bytes[1]);
    const std::uint64_t samples = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t needed = kind == '4' ? std::uint64_t((width + 7) / 8) * height
                                 : kind == '3' || kind == '6' ? 3 * samples
                                                              : samples;
    const std::uint64_t held = bytes.size();
    if (held < needed / 64 && needed - held > (std::uint64_t(1) << 20))
        failCorrupt("it holds almost none of the picture it declares.");
}

std::vector<std::uint8_t> encodePnm(const Image& source, PnmKind kind) {
    const Image image =
        kind == PnmKind::Pixmap ? toRgb(source) : toGrey(compositeOverWhite(source));
    const char* magic = kind == PnmKind::Bitmap ? "P4" : kind == PnmKind::Graymap ? "P5" : "P6";
    std::string header = std::string(magic) + "\n" + std::to_string(image.width()) + " " +
                         std::to_string(image.height()) + "\n";
    if (kind != PnmKind::Bitmap)
        header += "255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        if (kind != PnmKind::Bitmap) {
            out.insert(out.end(), p,
                       p + std::size_t(image.width()) * std::size_t(image.channels()));
            continue;
        }
        // In a bitmap a set bit is black.
        std::vector<std::uint8_t> line((std::size_t(image.width()) + 7) / 8, 0);
        for (int x = 0; x < image.width(); ++x)
            if (p[x] < 128)
                line[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

} // namespace vistorn::imaging
