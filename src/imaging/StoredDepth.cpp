/*
 * Reads the bits per pixel that a PNG, GIF, PNM or TIFF header declares. PNG, GIF and PNM are read
 * at fixed header offsets; TIFF is read by walking its first image directory. Each reader returns
 * the caller's `fallback` on short or unreadable input, and palette index widths go through
 * paletteDepth.
 */
#include "imaging/StoredDepth.h"

#include "imaging/ByteReader.h"
#include "imaging/ImagingError.h"

namespace vistorn::imaging {

int paletteDepth(int bits) {
    // Example: a 2-bit index becomes 4, and a 5-bit one becomes 8.
    return bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
}

int pngStoredDepth(std::span<const std::uint8_t> png, int fallback) {
    if (png.size() < 26)
        return fallback;
    // Bytes 24 and 25 are IHDR's bit depth and colour type, after the 8-byte signature and the
    // chunk's length, type, width and height. Colour type 6 at 16 bits gives 4 × 16 = 64.
    const int bits = png[24];
    switch (png[25]) {
    case 0:
        return bits;
    case 2:
        return 3 * bits;
    case 3:
        return paletteDepth(bits);
    case 4:
        return 2 * bits;
    case 6:
        return 4 * bits;
    default:
        return fallback;
    }
}

int gifStoredDepth(std::span<const std::uint8_t> gif, int fallback) {
    if (gif.size() < 11)
        return fallback;
    if ((gif[10] & 0x80) == 0)
        return 8; // only local palettes; they hold up to 256 colours
    // The low three bits give a global table of 2^(n+1) colours, so n = 2 means 3 bits, reported
    // as 4.
    return paletteDepth((gif[10] & 7) + 1);
}

int pnmStoredDepth(std::span<const std::uint8_t> pnm, int fallback) {
    if (pnm.size() < 2)
        return fallback;
    return (pnm[1] == '1' || pnm[1] == '4') ? 1 : fallback;
}

int tiffStoredDepth(std::span<const std::uint8_t> tiff, int fallback) {
    if (tiff.size() < 8)
        return fallback;
    // "MM" marks big-endian TIFF; anything else is read little-endian.
    const bool big = tiff[0] == 'M';
    ByteReader in(tiff);
    auto u16 = [&] { return big ? in.u16be() : in.u16le(); };
    auto u32 = [&] { return big ? in.u32be() : in.u32le(); };
    try {
        in.seek(4);
        in.seek(u32());
        const int entries = u16();
        int bitsPerSample = 1, samples = 1, photometric = -1;
        for (int i = 0; i < entries && i < 1000; ++i) {
            const std::uint16_t tag = u16();
            const std::uint16_t type = u16();
            const std::uint32_t count = u32();
            const std::size_t field = in.position();
            // Up to two SHORT values sit in the field itself; more are found at an offset.
            const bool inline16 = type == 3 && count <= 2;
            const std::uint32_t value = inline16 ? u16() : u32();
            in.seek(field + 4);
            // BitsPerSample with three or more SHORTs lies at an offset. Only the first value is
            // read there, and then the reader returns to the next entry.
            if (tag == 258 && !inline16) {
                in.seek(value);
                bitsPerSample = u16();
                in.seek(field + 4);
            } else if (tag == 258) {
                bitsPerSample = int(value);
            } else if (tag == 277) {
                samples = int(value);
            } else if (tag == 262) {
                photometric = int(value);
            }
        }
        if (photometric == 3)
            return paletteDepth(bitsPerSample);
        // A header may claim any count; beyond what a decoder takes, it tells nothing.
        if (samples < 1 || samples > 64 || bitsPerSample < 1 || bitsPerSample > 64)
            return fallback;
        // Example: 3 samples of 8 bits give 24.
        return samples * bitsPerSample;
    } catch (const ImagingError&) {
        return fallback;
    }
}

} // namespace vistorn::imaging
