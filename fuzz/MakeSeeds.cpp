// Writes a small seed corpus for every fuzz target into the folder given as argument:
// tiny images in each layout the encoders produce, plus hand-made variants they never
// produce (run-length BMP and TGA, DCX), and tiny animations by the tests' writers.
#include "AnimationFixtures.h"
#include "imaging/Imaging.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vistorn::imaging;
namespace fs = std::filesystem;

namespace {

Image pattern(int width, int height, int channels, int colours) {
    Image image(width, height, channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.pixel(x, y)[c] =
                    std::uint8_t(((x + 2 * y + c) % colours) * 255 / std::max(1, colours - 1));
    return image;
}

void write(const fs::path& folder, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<Image> samples() {
    return {pattern(5, 3, 3, 256), pattern(7, 5, 4, 256), pattern(6, 4, 1, 256),
            pattern(9, 3, 3, 2),   pattern(8, 8, 3, 16),  pattern(17, 9, 1, 2)};
}

void encodeAll(const fs::path& folder, const char* extension) {
    int index = 0;
    for (const Image& image : samples()) {
        try {
            write(folder, std::to_string(index++) + "." + extension, encodeImage(image, extension));
        } catch (const ImagingError&) {
        }
    }
}

void writeText(const fs::path& folder, const std::string& name, const std::string& text) {
    write(folder, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The program's own text files, in the shapes it writes them and a few it only reads.
void writeTextSeeds(const fs::path& root) {
    writeText(root / "app_inf", "window.inf",
              "WindowLeft=100\r\nWindowTop=80\r\nWindowWidth=900\r\nWindowHeight=650\r\n"
              "NavWidth=220\r\nDelay=3\r\nLastRun=46000\r\nRuns=4\r\n");
    writeText(root / "app_inf", "odd.inf",
              "[Main]\nWindowLeft=-20000\nWindowWidth=40000\nWindowHeight=-7\nDelay=3000000\n"
              "no separator\n=empty key\nWindowTop=0x7fffffff\n");
    writeText(root / "font_string", "plain", "Arial++12+0+");
    writeText(root / "font_string", "styled", "DejaVu Sans+BIUS+9+16711680+");
    writeText(root / "font_string", "short", "Courier+B+");
    writeText(root / "help_dat", "topics", "Main window\r\nSlide show\r\n\r\nSave Image As\r\n");
    writeText(root / "help_dat", "bare", "  \n\r\nTopic with = and # signs\n");
    writeText(root / "cache_lists", "lists",
              "3\r\n120000\r\n100000000\r\n96\r\n96\r\n82\r\n/pictures/=0\r\n/other/=1\r\n"
              "\n%%\n/pictures/=60000\r\n/other/=60000\r\n\n%%\na.jpg=24000000\r\nb.png=1\r\n"
              "\n%%\na.jpg=3000\r\nb.png=2000\r\n");
    writeText(root / "cache_lists", "damaged",
              "-1\nx\n0\n0\n-5\n99999999999\n/p/=0\n/q/=0\n/p/=2\n=7\n/r/=-3\n\n%%\n/q/=-9\n");
}

// Tiny animations that take each path of the animation decoder: GIF disposals, local
// palettes, interlacing and a frame past the screen; WebP blending and disposal, lossless
// and lossy; APNG in each pixel layout, with and without a still image before the frames.
void writeAnimationSeeds(const fs::path& folder) {
    using namespace vistorn::imaging::testing;
    GifAnimation gif{6, 5, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}, 0, {}};
    gif.frames.push_back(gifFrame(0, 0, 6, 5, 0, 1, {1, 1, 2, 2}));
    gif.frames.push_back(gifFrame(2, 1, 3, 3, 2, 3, {0, 0, 1, 1}));
    gif.frames.back().transparent = 3;
    gif.frames.back().disposal = 3;
    gif.frames.back().interlaced = true;
    gif.frames.push_back(gifFrame(4, 3, 4, 4, 1));
    gif.frames.back().palette = {{255, 255, 0}, {0, 255, 255}};
    gif.frames.back().disposal = 2;
    write(folder, "disposals.gif", writeGif(gif));
    gif.loop = -1;
    gif.screenWidth = gif.screenHeight = 0;
    write(folder, "no-screen.gif", writeGif(gif));

    const Image holed = solid(4, 4, {0, 0, 255, 255}, {1, 1, 2, 2});
    write(folder, "blend.webp",
          writeWebp({6,
                     6,
                     2,
                     {{0, 0, solid(6, 6, {255, 0, 0, 255}), 50, false, false},
                      {2, 2, holed, 70, true, true},
                      {0, 2, holed, 90, false, false}}}));
    write(folder, "lossy.webp",
          encodeWebp({pattern(8, 8, 4, 256), pattern(8, 8, 4, 16)}, {40, 60}, 0, 50));

    const std::vector<ApngFrame> frames{{0, 0, solid(5, 4, {255, 0, 0, 255}), 1, 10, 0, 0},
                                        {1, 1, holed, 1, 0, 1, 1},
                                        {2, 0, solid(3, 2, {0, 255, 0, 128}), 3, 100, 2, 1}};
    for (const auto& [name, pixels] : {std::pair{"rgba8.png", ApngPixels::Rgba8},
                                       {"rgba16.png", ApngPixels::Rgba16},
                                       {"palette.png", ApngPixels::Palette}})
        write(folder, name, writeApng({5, 4, 0, pixels, {}, frames, 16}));
    write(folder, "still-first.png",
          writeApng({5, 4, 3, ApngPixels::Rgba8, solid(5, 4, {9, 9, 9, 255}), frames, 32}));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    encodeAll(root / "jpeg", "jpg");
    encodeAll(root / "lossless_transform", "jpg");
    for (const char* ext : {"png", "gif", "tif", "ppm", "pgm", "pbm", "webp", "jp2"})
        encodeAll(root / "vips_formats", ext);
    encodeAll(root / "bmp", "bmp");
    encodeAll(root / "ico", "ico");
    encodeAll(root / "ico", "bmp");
    encodeAll(root / "pcx_dcx", "pcx");
    encodeAll(root / "tga", "tga");
    encodeAll(root / "wbmp", "wbmp");
    encodeAll(root / "camera_raw", "tif");

    // RLE8 bitmap, 4 × 2: a run of 4, end of line, an absolute run of 4, end of bitmap.
    std::vector<std::uint8_t> rle{
        'B', 'M', 0, 0, 0, 0, 0,   0,   0,   0, 62, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0,
        1,   0,   8, 0, 1, 0, 0,   0,   0,   0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0,
        0,   0,   0, 0, 0, 0, 255, 255, 255, 0, 4,  1, 0, 0, 0,  4, 0, 1, 0, 1, 0, 0, 0, 1};
    write(root / "bmp", "rle8.bmp", rle);
    // The same bitmap with the most negative height, which has no positive counterpart.
    std::vector<std::uint8_t> intMinHeight = rle;
    intMinHeight[22] = 0, intMinHeight[23] = 0, intMinHeight[24] = 0, intMinHeight[25] = 0x80;
    write(root / "bmp", "int-min-height.bmp", intMinHeight);
    write(root / "ico", "int-min-height.bmp", intMinHeight);
    // Run-length TGA, 2 × 2 true colour.
    std::vector<std::uint8_t> tga{0, 0,  10, 0,    0,   0, 0, 0,    0, 0, 0,   0, 2,   0, 2,
                                  0, 24, 0,  0x81, 255, 0, 0, 0x01, 0, 0, 255, 0, 255, 0};
    write(root / "tga", "rle.tga", tga);
    // DCX: the page table, then one PCX page.
    const auto page = encodeImage(pattern(8, 8, 3, 16), "pcx");
    std::vector<std::uint8_t> dcx{0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0};
    dcx.insert(dcx.end(), page.begin(), page.end());
    write(root / "pcx_dcx", "page.dcx", dcx);
    writeTextSeeds(root);
    writeAnimationSeeds(root / "animation");
    return 0;
}
