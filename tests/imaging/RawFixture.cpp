// A minimal DNG written by hand: the camera's JPEG preview in the first directory and the
// sensor data, 16-bit RGGB, in a sub-directory, the way cameras and converters lay it out.
#include "FixtureImages.h"
#include "imaging/JpegCodec.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vistorn::imaging::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One directory entry; count is the number of elements of the type, not bytes, and value holds
// their little-endian bytes.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type; // 1 byte, 2 ASCII, 3 short, 4 long
    std::uint32_t count;
    Bytes value;
};

// Low byte first, matching the "II" little-endian header; bits above 16 are dropped.
void put16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

// Each value becomes two bytes, so {8, 8, 8} gives count 3 and six bytes, which are too long to
// sit in the entry and go after the directory.
Entry shorts(std::uint16_t tag, std::initializer_list<std::uint32_t> values) {
    Entry entry{tag, 3, std::uint32_t(values.size()), {}};
    for (const std::uint32_t value : values)
        put16(entry.value, value);
    return entry;
}

Entry longs(std::uint16_t tag, std::uint32_t value) {
    Entry entry{tag, 4, 1, {}};
    put32(entry.value, value);
    return entry;
}

Entry bytes(std::uint16_t tag, Bytes values) {
    return {tag, 1, std::uint32_t(values.size()), std::move(values)};
}

// The terminating NUL is counted, so "Vistorn" gives count 8.
Entry ascii(std::uint16_t tag, const char* text) {
    Bytes value(text, text + std::strlen(text) + 1);
    return {tag, 2, std::uint32_t(value.size()), std::move(value)};
}

// A directory placed at `at`, its longer values right after it; entries in tag order.
Bytes directory(const std::vector<Entry>& entries, std::uint32_t at) {
    Bytes out;
    put16(out, std::uint32_t(entries.size()));
    // Values start past the entry count (2 bytes), 12 bytes per entry and the 4-byte
    // next-directory offset; 16 entries at 1000 put them at 1000 + 2 + 192 + 4 = 1198.
    const std::uint32_t valuesAt = at + 2 + 12 * std::uint32_t(entries.size()) + 4;
    Bytes values;
    for (const Entry& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        // Values of up to four bytes sit in the entry itself, zero-padded to four.
        if (entry.value.size() <= 4) {
            Bytes inline_ = entry.value;
            inline_.resize(4);
            out.insert(out.end(), inline_.begin(), inline_.end());
        } else {
            put32(out, valuesAt + std::uint32_t(values.size()));
            values.insert(values.end(), entry.value.begin(), entry.value.end());
            // Odd lengths get a pad byte so the next value starts on an even offset.
            if (values.size() % 2 != 0)
                values.push_back(0);
        }
    }
    // A next-directory offset of zero ends the chain.
    put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> dngWithPreview(int width, int height, const Image& preview) {
    const Bytes jpeg = encodeJpeg(preview, {90, 0});
    Bytes sensor;
    // The samples run from 0 to 4092, below the 4095 the sub-directory gives in tag 50717.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put16(sensor, std::uint32_t((x * 7 + y * 3) % 1024) * 4);
    const std::uint32_t jpegAt = 8;
    // The JPEG is padded to an even length; a 1001-byte JPEG puts the sensor data at 8 + 1002 =
    // 1010.
    const std::uint32_t sensorAt = jpegAt + std::uint32_t(jpeg.size() + jpeg.size() % 2);
    const std::uint32_t firstAt = sensorAt + std::uint32_t(sensor.size());
    // A lambda, since the first directory needs subAt, which in turn depends on that directory's
    // size.
    const auto first = [&](std::uint32_t subAt) {
        return std::vector<Entry>{longs(254, 1), // a reduced-resolution copy
                                  longs(256, std::uint32_t(preview.width())),
                                  longs(257, std::uint32_t(preview.height())),
                                  shorts(258, {8, 8, 8}),
                                  shorts(259, {7}), // JPEG
                                  shorts(262, {6}), // YCbCr
                                  ascii(271, "Vistorn"),
                                  ascii(272, "Test Camera"),
                                  longs(273, jpegAt),
                                  shorts(274, {1}),
                                  shorts(277, {3}),
                                  longs(278, std::uint32_t(preview.height())),
                                  longs(279, std::uint32_t(jpeg.size())),
                                  longs(330, subAt), // the sensor's directory
                                  bytes(50706, {1, 4, 0, 0}),
                                  ascii(50708, "Vistorn Test Camera")};
    };
    // Sizing with subAt 0 gives the true size because the offset is one long stored inside its
    // entry, whatever its value.
    const std::uint32_t subAt = firstAt + std::uint32_t(directory(first(0), firstAt).size());
    const Bytes sub = directory(
        {longs(254, 0), longs(256, std::uint32_t(width)), longs(257, std::uint32_t(height)),
         shorts(258, {16}), shorts(259, {1}), shorts(262, {32803}), // colour filter array
         longs(273, sensorAt), shorts(277, {1}), longs(278, std::uint32_t(height)),
         longs(279, std::uint32_t(sensor.size())), shorts(33421, {2, 2}),
         bytes(33422, {0, 1, 1, 2}), shorts(50717, {4095})},
        subAt);
    // Byte order "II", the magic 42, then the first directory's offset.
    Bytes file{'I', 'I', 42, 0};
    put32(file, firstAt);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    // This is the same pad counted into sensorAt, so every offset written in the directories stays
    // true.
    if (jpeg.size() % 2 != 0)
        file.push_back(0);
    file.insert(file.end(), sensor.begin(), sensor.end());
    // The first directory is built again, now pointing at the real sub-directory.
    const Bytes firstDirectory = directory(first(subAt), firstAt);
    file.insert(file.end(), firstDirectory.begin(), firstDirectory.end());
    // The sub-directory lands right after the first one, which is where subAt was computed to be.
    file.insert(file.end(), sub.begin(), sub.end());
    return file;
}

} // namespace vistorn::imaging::testing
