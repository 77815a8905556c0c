#include "FixtureImages.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vistorn::imaging::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vistorn-imaging-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

Image gradient(int width, int height, int channels) {
    Image image(width, height, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            const auto r = std::uint8_t(x * 255 / std::max(1, width - 1));
            const auto g = std::uint8_t(y * 255 / std::max(1, height - 1));
            const auto b = std::uint8_t((x + y) * 255 / std::max(1, width + height - 2));
            if (channels <= 2) {
                p[0] = std::uint8_t((r + g) / 2);
            } else {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
            if (channels == 2 || channels == 4)
                p[channels - 1] = std::uint8_t(x % 2 == 0 ? 255 : 128);
        }
    return image;
}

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

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int maxDifference(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * a.channels(); ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1") == 0;
}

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
    u16(exif, 0);
    u32(exif, 0); // no next directory
    return exif;
}

} // namespace vistorn::imaging::testing
