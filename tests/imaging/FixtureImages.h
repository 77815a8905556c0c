#pragma once

#include "imaging/Image.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vistorn::imaging::testing {

inline constexpr std::uint64_t MiB = 1u << 20;

// Appends `value` as four big-endian bytes, as PNG, ICC and ISO boxes store numbers.
inline void putBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Smooth RGB ramps: red across, green down, blue along the diagonal.
Image gradient(int width, int height, int channels = 3);
// `colours` distinct colours in 4×4 blocks.
Image blocks(int width, int height, int colours);
// Gradient plus deterministic noise: lots of fine detail for the JPEG encoder.
Image noisy(int width, int height);

// A headerless camera raw file: LibRaw knows some early cameras by the exact size of their
// files, and this one's size (1,976,352 bytes) is a 1632 × 1211 sensor at 8 bits. It
// carries no preview.
std::vector<std::uint8_t> headerlessRaw(std::size_t size = 1976352);

// A DNG of width × height 16-bit sensor data that carries `preview` as the camera's JPEG
// preview. LibRaw takes it by its content: under a camera raw name it is a raw file.
std::vector<std::uint8_t> dngWithPreview(int width, int height, const Image& preview);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Largest difference of any channel value; images must have the same shape.
int maxDifference(const Image& a, const Image& b);
// Peak signal-to-noise ratio over every channel, in dB (99 when equal); same shape.
double psnr(const Image& a, const Image& b);

// Writes a width × height RGB PNG without ever holding its pixels: red runs across, green
// steps down in ten bands, so the file stays small (a few hundred KB for 10000 × 10000)
// while its decode is huge.
void writeLargePng(const std::string& path, int width, int height);

// The process's peak resident memory is set back to what it holds now (Linux); false
// when the system does not allow it.
bool resetPeakMemory();
// Resident and peak resident memory of this process, in bytes.
std::uint64_t residentBytes();
std::uint64_t peakResidentBytes();

// Runs a shell command, returns its exit status.
int run(const std::string& command);
bool haveTool(const std::string& name);

// A minimal EXIF block ("Exif\0\0" + TIFF) with only an orientation tag.
std::vector<std::uint8_t> exifWithOrientation(int orientation, bool bigEndian = false);
// The same with `thumbnail` (a JPEG file's bytes) as its embedded preview, the way cameras
// store it: a second directory that points at the JPEG. `dateTime` ("YYYY:MM:DD HH:MM:SS"),
// when given, is stored as the first directory's DateTime.
std::vector<std::uint8_t> exifWithThumbnail(int orientation,
                                            const std::vector<std::uint8_t>& thumbnail,
                                            const char* dateTime = nullptr);

} // namespace vistorn::imaging::testing
