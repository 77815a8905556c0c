#include "imaging/StoredImage.h"

#include "imaging/FileBytes.h"
#include "imaging/VipsBackend.h"
#include "imaging/VipsImages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vistorn::imaging {

namespace {

// An APNG announces its frame count in the acTL chunk, which has to come before the
// image data; libvips reads only the first frame of such a file.
int apngFrames(std::span<const std::uint8_t> png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 |
                                     std::uint32_t(png[at + 1]) << 16 |
                                     std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        const char* type = reinterpret_cast<const char*>(png.data() + at + 4);
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "acTL", 4) == 0 && length >= 4 && at + 12 <= png.size())
            return std::max(1, int(std::uint32_t(png[at + 8]) << 24 |
                                   std::uint32_t(png[at + 9]) << 16 |
                                   std::uint32_t(png[at + 10]) << 8 | png[at + 11]));
        if (length > png.size() - at - 12)
            break;
        at += 12 + std::size_t(length);
    }
    return 1;
}

// 16 when a PNM header's maximum sample value needs more than 8 bits.
int pnmBitsPerSample(std::span<const std::uint8_t> pnm) {
    if (pnm.size() < 3 || pnm[0] != 'P')
        return 8;
    const char kind = char(pnm[1]);
    if (kind == '1' || kind == '4')
        return 1;
    std::string header(reinterpret_cast<const char*>(pnm.data()),
                       std::min<std::size_t>(pnm.size(), 512));
    if (kind == '7') {
        const std::size_t at = header.find("MAXVAL");
        return at != std::string::npos && std::atol(header.c_str() + at + 6) > 255 ? 16 : 8;
    }
    // Magic, width, height, maximum value; comments run to the end of their line.
    int field = 0;
    std::size_t i = 2;
    while (i < header.size() && field < 3) {
        const char c = header[i];
        if (c == '#') {
            while (i < header.size() && header[i] != '\n')
                ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const long value = std::atol(header.c_str() + i);
            if (++field == 3)
                return value > 255 ? 16 : 8;
            while (i < header.size() && std::isdigit(static_cast<unsigned char>(header[i])))
                ++i;
            continue;
        }
        ++i;
    }
    return 8;
}

int icoImages(std::span<const std::uint8_t> ico) {
    return ico.size() >= 6 ? std::max(1, ico[4] | ico[5] << 8) : 1;
}

// A DCX file starts with a table of up to 1023 page offsets ended by a zero.
int dcxPages(std::span<const std::uint8_t> dcx) {
    int pages = 0;
    for (std::size_t at = 4; at + 4 <= dcx.size() && pages < 1023; at += 4, ++pages)
        if ((dcx[at] | dcx[at + 1] | dcx[at + 2] | dcx[at + 3]) == 0)
            break;
    return std::max(1, pages);
}

// Frames and sample width as libvips sees them from the header alone.
void readWithVips(std::span<const std::uint8_t> bytes, StoredImage& stored) {
    ensureVipsStarted();
    VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
    if (!image) {
        vips_error_clear();
        return; // what cannot be read here is refused by the decoder with its own message
    }
    stored.frames = std::max(1, vips_image_get_n_pages(image));
    stored.bitsPerSample = bitsOf(vips_image_get_format(image));
    g_object_unref(image);
}

} // namespace

StoredImage describeStoredImage(std::span<const std::uint8_t> bytes, std::string_view extension) {
    StoredImage stored;
    stored.format = sniffFormat(bytes, extension);
    switch (stored.format) {
    case ImageFormat::Png:
        readWithVips(bytes, stored);
        stored.frames = std::max(stored.frames, apngFrames(bytes));
        break;
    case ImageFormat::Gif:
    case ImageFormat::Tiff:
    case ImageFormat::WebP:
    case ImageFormat::Heif:
    case ImageFormat::Jxl:
    case ImageFormat::Jpeg2000:
        readWithVips(bytes, stored);
        break;
    case ImageFormat::Pnm:
        stored.bitsPerSample = pnmBitsPerSample(bytes);
        break;
    case ImageFormat::Ico:
        stored.frames = icoImages(bytes);
        break;
    case ImageFormat::Dcx:
        stored.frames = dcxPages(bytes);
        break;
    default:
        break;
    }
    return stored;
}

StoredImage readStoredImage(const std::string& path) {
    return describeStoredImage(readFileBytes(path), extensionOf(path));
}

} // namespace vistorn::imaging
