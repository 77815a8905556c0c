/*
 * Reads and writes Windows icon files. decodeIco walks the directory and keeps the best entry that
 * lies within the data, then decodes its bytes as PNG through vips when they start with the PNG
 * signature, or as a DIB otherwise. encodeIco writes a header with one 32-bit entry, followed by
 * the DIB that encodeIconDib produces.
 */
#include "imaging/IcoCodec.h"

#include "imaging/BmpCodec.h"
#include "imaging/ByteReader.h"
#include "imaging/ByteWriter.h"
#include "imaging/ImagingError.h"
#include "imaging/VipsBackend.h"

#include <cstring>

namespace vistorn::imaging {

namespace {

struct IconEntry {
    int width;
    int height;
    int bits;
    std::uint32_t size;
    std::uint32_t offset;
};

// More pixels wins, and at equal area more bits wins. A full tie returns false, so the earlier
// entry stays.
bool better(const IconEntry& a, const IconEntry& b) {
    const long areaA = long(a.width) * a.height, areaB = long(b.width) * b.height;
    return areaA != areaB ? areaA > areaB : a.bits > b.bits;
}

} // namespace

Image decodeIco(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const std::uint16_t reserved = in.u16le(), type = in.u16le(), count = in.u16le();
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        throw ImagingError(ImagingError::Kind::Corrupt, "The icon file is damaged: bad header.");
    IconEntry best{0, 0, 0, 0, 0};
    bool found = false;
    for (int i = 0; i < count; ++i) {
        IconEntry entry{};
        entry.width = in.u8();
        entry.height = in.u8();
        in.skip(4);
        // The skipped 4 bytes are colour count, reserved and planes. In a cursor (type 2) the next
        // two bytes hold no bit count, so cursors are ranked by area alone.
        entry.bits = type == 1 ? in.u16le() : (in.skip(2), 0);
        entry.size = in.u32le();
        entry.offset = in.u32le();
        // A stored size byte of 0 means 256.
        entry.width = entry.width == 0 ? 256 : entry.width;
        entry.height = entry.height == 0 ? 256 : entry.height;
        // The 64-bit sum cannot wrap. The minimum of 8 bytes also keeps the 4-byte signature check
        // below within the entry's data.
        if (std::uint64_t(entry.offset) + entry.size > bytes.size() || entry.size < 8)
            continue; // a damaged entry; another may still be good
        if (!found || better(entry, best))
            best = entry;
        found = true;
    }
    if (!found)
        throw ImagingError(ImagingError::Kind::Corrupt, "The icon file holds no readable image.");
    const auto data = bytes.subspan(best.offset, best.size);
    if (std::memcmp(data.data(), "\x89PNG", 4) == 0)
        return vipsDecode(data, ImageFormat::Png);
    return decodeIconDib(data);
}

std::vector<std::uint8_t> encodeIco(const Image& image) {
    if (image.empty())
        throw ImagingError(ImagingError::Kind::CannotWrite, "There is no image to save.");
    if (image.width() > 256 || image.height() > 256)
        throw ImagingError(ImagingError::Kind::CannotWrite, "Icons hold at most 256 × 256 pixels.");
    const auto dib = encodeIconDib(image);
    ByteWriter out;
    // Reserved 0, type 1 (icon), one entry.
    out.u16le(0);
    out.u16le(1);
    out.u16le(1);
    out.u8(std::uint8_t(image.width() & 0xFF)); // 256 is stored as 0
    out.u8(std::uint8_t(image.height() & 0xFF));
    // No palette colour count, a reserved byte, one plane and 32 bits per pixel.
    out.u8(0);
    out.u8(0);
    out.u16le(1);
    out.u16le(32);
    out.u32le(std::uint32_t(dib.size()));
    // The 6-byte header plus one 16-byte entry, so the DIB follows straight after the directory.
    out.u32le(6 + 16);
    out.bytes(dib);
    return out.take();
}

} // namespace vistorn::imaging
