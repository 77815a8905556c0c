/*
 * Builds fixtures for the imaging tests: synthetic images with predictable pixels, raw byte files,
 * hand-built EXIF blocks and a streamed PNG, plus helpers that compare images, run shell commands
 * and read the process's memory figures. The image makers fill an Image through pixel(), and
 * noisy() adds seeded noise on top of gradient(), so the same call always gives the same bytes.
 * The EXIF builders append TIFF fields through small lambdas that set the byte order.
 * writeLargePng sends each deflate output buffer through writeChunk, so the whole picture is never
 * held in memory. TempDir gives each test its own folder, and the memory helpers parse
 * /proc/self/status.
 */
#include "FixtureImages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

namespace vistorn::imaging::testing {

// mkdtemp replaces the trailing XXXXXX inside the buffer itself, so the pattern must be a writable
// string; pattern.data() gives a non-const char* from C++17 on.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vistorn-imaging-XXXXXX").string();
    // Throws rather than leave path_ empty, so no later file() call can point into the shared
    // temporary folder.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Uses the error_code overloads so the destructor never throws; anything that cannot be removed is
// left behind.
TempDir::~TempDir() {
    std::error_code ignored;
    // Owner read, write and execute are added first so that remove_all can still enter and empty a
    // folder that a test made read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Each colour ramps 0..255: for width 37, x=18 gives red 18*255/36 = 127 and x=36 gives 255.
// std::max(1, …) keeps a width or height of 1 from dividing by zero.
Image gradient(int width, int height, int channels) {
    Image image(width, height, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const auto r = std::uint8_t(x * 255 / std::max(1, width - 1));
            const auto g = std::uint8_t(y * 255 / std::max(1, height - 1));
            const auto b = std::uint8_t((x + y) * 255 / std::max(1, width + height - 2));
            // One- and two-channel images get a single grey value, the average of red and green,
            // in place of three colours.
            if (channels <= 2) {
                p[0] = std::uint8_t((r + g) / 2);
            } else {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
            // For two and four channels, alpha alternates 255 and 128 by column, so a format that
            // drops or flattens alpha shows a difference.
            if (channels == 2 || channels == 4)
                p[channels - 1] = std::uint8_t(x % 2 == 0 ? 255 : 128);
        }
    return image;
}

// Always three channels. Each 4×4 block takes index (x/4 + 7*(y/4)) % colours, so colours must be
// above zero; x=9, y=5 with 16 colours gives 9, which becomes (77, 51, 9). Blue equals the index,
// so indices below 256 never share a colour.
Image blocks(int width, int height, int colours) {
    Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int index = (x / 4 + (y / 4) * 7) % colours;
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(index * 37 % 256);
            p[1] = std::uint8_t(index * 91 % 256);
            p[2] = std::uint8_t(index);
        }
    return image;
}

// Seeded with a fixed linear congruential step, so every call gives the same bytes. state >> 27 is
// 0..31, so each channel moves by -16..+15 and is then clamped to 0..255.
Image noisy(int width, int height) {
    Image image = gradient(width, height);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                std::uint8_t* p = image.pixel(x, y) + c;
                *p = std::uint8_t(std::clamp(int(*p) + int(state >> 27) - 16, 0, 255));
            }
    return image;
}

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The pattern shifts by 13 every 2048 bytes: byte 2048 is (14336 + 13) % 256 = 13 rather than 0,
// so the content does not repeat every 256 bytes.
std::vector<std::uint8_t> headerlessRaw(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 7 + (i / 2048) * 13) % 256);
    return bytes;
}

// Both images are walked by a's dimensions, so b must be at least as large. An MSE of 1 gives
// 10*log10(65025) ≈ 48.1 dB. Equal images return 99 rather than infinity.
double psnr(const Image& a, const Image& b) {
    double sum = 0;
    const std::size_t rowBytes = std::size_t(a.width()) * std::size_t(a.channels());
    for (int y = 0; y < a.height(); ++y)
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const double d = double(a.row(y)[i]) - double(b.row(y)[i]);
            sum += d * d;
        }
    const double mse = sum / (double(rowBytes) * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Any shape mismatch returns 1000, which is above the largest channel difference of 255, so every
// tolerance check fails.
int maxDifference(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * a.channels(); ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

// std::system runs the command through the shell. A child that is ended by a signal gives -1
// rather than an exit code.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// command -v succeeds only when the shell can resolve the name; all output is thrown away.
bool haveTool(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1") == 0;
}

// The result is 32 bytes: the 6-byte Exif prefix, an 8-byte TIFF header whose directory offset 8
// counts from the byte-order marks, one 12-byte entry and a zero next-directory link. u32 writes
// its two halves through u16 in the chosen order, so both widths follow bigEndian.
std::vector<std::uint8_t> exifWithOrientation(int orientation, bool bigEndian) {
    auto u16 = [&](std::vector<std::uint8_t>& out, int v) {
        if (bigEndian) {
            out.push_back(std::uint8_t(v >> 8));
            out.push_back(std::uint8_t(v));
        } else {
            out.push_back(std::uint8_t(v));
            out.push_back(std::uint8_t(v >> 8));
        }
    };
    auto u32 = [&](std::vector<std::uint8_t>& out, std::uint32_t v) {
        if (bigEndian) {
            u16(out, int(v >> 16));
            u16(out, int(v & 0xFFFF));
        } else {
            u16(out, int(v & 0xFFFF));
            u16(out, int(v >> 16));
        }
    };
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0};
    exif.push_back(bigEndian ? 'M' : 'I');
    exif.push_back(bigEndian ? 'M' : 'I');
    u16(exif, 42);
    u32(exif, 8);
    u16(exif, 1);      // one entry
    u16(exif, 0x0112); // orientation
    u16(exif, 3);      // SHORT
    u32(exif, 1);
    u16(exif, orientation);
    // A SHORT fills only the first two bytes of the four-byte value field; this zero pads the
    // rest.
    u16(exif, 0);
    u32(exif, 0); // no next directory
    return exif;
}

// The result is always little-endian. Without dateTime, firstEnd = 8+2+12+4 = 26, second = 26 and
// jpegAt = 26+2+36+4 = 68. With it, firstEnd = 38, second = 58 and jpegAt = 100. dateTime must
// supply 20 bytes, the last one being its NUL.
std::vector<std::uint8_t> exifWithThumbnail(int orientation,
                                            const std::vector<std::uint8_t>& thumbnail,
                                            const char* dateTime) {
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&exif](int v) {
        exif.push_back(std::uint8_t(v));
        exif.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    // Every entry is 12 bytes, which the offset sums rely on. A value whose type is not 3 is
    // written as a full 32-bit word.
    auto entry = [&](int tag, int type, std::uint32_t value, std::uint32_t count = 1) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3) { // a SHORT sits in the first half of the value field
            u16(int(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    // Offsets count from the TIFF header: the first directory at 8 (orientation and, when
    // given, the date stored right after it), then the second with the JPEG after it.
    const std::uint32_t entries = dateTime ? 2 : 1;
    const std::uint32_t firstEnd = 8 + 2 + 12 * entries + 4;
    const std::uint32_t second = firstEnd + (dateTime ? 20 : 0);
    // This assumes the second directory has exactly three entries; adding one means changing both
    // this 3 and the u16(3) below, or the JPEG offset is wrong.
    const std::uint32_t jpegAt = second + 2 + 3 * 12 + 4;
    u16(int(entries));
    entry(0x0112, 3, std::uint32_t(orientation));
    if (dateTime)
        entry(0x0132, 2, firstEnd, 20);
    u32(second);
    if (dateTime)
        exif.insert(exif.end(), dateTime, dateTime + 20); // with its NUL
    u16(3);
    entry(0x0103, 3, 6); // JPEG compressed
    // Holds jpegAt, where the thumbnail bytes are appended after the second directory's zero link;
    // the next entry holds their length.
    entry(0x0201, 4, jpegAt);
    entry(0x0202, 4, std::uint32_t(thumbnail.size()));
    u32(0);
    exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
    return exif;
}

namespace {

// A chunk is written as a 4-byte big-endian length, a 4-byte type, the data and then a CRC-32. The
// CRC covers only the type and data, hence the +4 that skips the length. type must point to four
// readable chars.
void writeChunk(std::ofstream& out, const char* type, const std::vector<std::uint8_t>& data) {
    const auto big = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v >> 24), std::uint8_t(v >> 16),
                                         std::uint8_t(v >> 8), std::uint8_t(v)};
    };
    std::vector<std::uint8_t> chunk = big(std::uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const auto crc = std::uint32_t(::crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
    const auto crcBytes = big(crc);
    chunk.insert(chunk.end(), crcBytes.begin(), crcBytes.end());
    out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
}

// Matches lines by prefix, e.g. "VmRSS:". stoull skips the spaces and stops at " kB". Returns 0
// when the field or the file is missing.
std::uint64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024; // the line is in kB
    return 0;
}

} // namespace

void writeLargePng(const std::string& path, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.write(reinterpret_cast<const char*>(signature), sizeof signature);
    std::vector<std::uint8_t> header = {std::uint8_t(width >> 24),
                                        std::uint8_t(width >> 16),
                                        std::uint8_t(width >> 8),
                                        std::uint8_t(width),
                                        std::uint8_t(height >> 24),
                                        std::uint8_t(height >> 16),
                                        std::uint8_t(height >> 8),
                                        std::uint8_t(height),
                                        8,
                                        2,
                                        0,
                                        0,
                                        0}; // 8 bits, RGB
    writeChunk(out, "IHDR", header);

    z_stream zip{};
    if (deflateInit(&zip, Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    // Output is collected in 1 MiB pieces, and each piece becomes its own IDAT chunk; decoders
    // join these together.
    std::vector<std::uint8_t> compressed(1 << 20);
    // Loops while deflate fills the whole buffer, since a full buffer means more output may be
    // waiting, and stops once a call leaves room. With Z_FINISH this drains the stream.
    const auto feed = [&](std::vector<std::uint8_t>& row, int flush) {
        zip.next_in = row.data();
        zip.avail_in = uInt(row.size());
        do {
            zip.next_out = compressed.data();
            zip.avail_out = uInt(compressed.size());
            deflate(&zip, flush);
            const std::size_t produced = compressed.size() - zip.avail_out;
            if (produced > 0)
                writeChunk(out, "IDAT", {compressed.begin(), compressed.begin() + produced});
        } while (zip.avail_out == 0);
    };
    std::vector<std::uint8_t> row(1 + std::size_t(width) * 3);
    int band = -1;
    for (int y = 0; y < height; ++y) {
        // Rows fall into ten bands: for height 100, rows 0–9 are band 0 and rows 10–19 are band 1.
        // Green is band*25, so it runs 0..225.
        const int thisBand = y * 10 / height;
        if (thisBand != band) { // the first row of a band in full, the others "same as above"
            band = thisBand;
            row[0] = 0;
            for (int x = 0; x < width; ++x) {
                row[1 + 3 * std::size_t(x)] = std::uint8_t(x * 255 / std::max(1, width - 1));
                row[2 + 3 * std::size_t(x)] = std::uint8_t(band * 25);
                row[3 + 3 * std::size_t(x)] = 100;
            }
        } else if (row[0] == 0) {
            // Only the second row of a band gets here, because row[0] is still 0. Zeroing it under
            // the Up filter makes it equal the row above, and the band's later rows reuse it
            // unchanged.
            row.assign(row.size(), 0);
            row[0] = 2; // the Up filter
        }
        feed(row, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&zip);
    writeChunk(out, "IEND", {});
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Writing "5" to clear_refs makes Linux reset the peak resident figure, VmHWM. Returns true only
// if the write went through and the peak is then within 8 MiB of current usage.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear) && peakResidentBytes() <= residentBytes() + (8u << 20);
}

std::uint64_t residentBytes() {
    return statusBytes("VmRSS");
}

std::uint64_t peakResidentBytes() {
    return statusBytes("VmHWM");
}

} // namespace vistorn::imaging::testing
