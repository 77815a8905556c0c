// The file-size line of the image information groups digits by thousands.
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace vistorn::imaging {
namespace {

// A grey PNM of one row whose whole file is exactly `size` bytes.
std::vector<std::uint8_t> pgmOfSize(std::size_t size) {
    for (std::size_t width = 1; width < size; ++width) {
        const std::string header = "P5\n" + std::to_string(width) + " 1\n255\n";
        if (header.size() + width == size) {
            std::vector<std::uint8_t> bytes(header.begin(), header.end());
            bytes.resize(size, 0x80);
            return bytes;
        }
    }
    return {};
}

std::string fileSizeLine(const ImageInfo& info) {
    for (const auto& [label, value] : info.lines)
        if (label == "File size")
            return value;
    return {};
}

TEST(ImageInfo, FileSizeIsGroupedByThousands) {
    const struct {
        std::size_t size;
        const char* shown;
    } cases[] = {
        {15, "15 bytes"},        {999, "999 bytes"},        {1000, "1,000 bytes"},
        {12345, "12,345 bytes"}, {123456, "123,456 bytes"}, {1234567, "1,234,567 bytes"},
    };
    testing::TempDir folder;
    for (const auto& c : cases) {
        const std::string path = folder.file("size" + std::to_string(c.size) + ".pgm");
        const auto bytes = pgmOfSize(c.size);
        ASSERT_EQ(bytes.size(), c.size);
        testing::writeBytes(path, bytes);
        EXPECT_EQ(fileSizeLine(readImageInfo(path)), c.shown) << c.size;
    }
}

// The facts come from the header: a picture is not decoded to learn them, so one over the
// pixel limit still tells its size and depth. The full decode refuses it.
TEST(ImageInfo, IsReadFromTheHeaderWithoutDecoding) {
    testing::TempDir folder;
    const struct {
        const char* name;
        int channels;
        int depth;
    } cases[] = {{"grey.png", 1, 8},
                 {"rgb.png", 3, 24},
                 {"rgba.png", 4, 32},
                 {"rgb.tif", 3, 24},
                 {"rgb.webp", 3, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        saveImage(testing::gradient(120, 80, c.channels), path);
        setPixelLimit(9600 - 1);
        ImageInfo info;
        EXPECT_NO_THROW(info = readImageInfo(path));
        EXPECT_THROW(loadImage(path), ImagingError);
        setPixelLimit(kDefaultPixelLimit);
        EXPECT_EQ(info.width, 120);
        EXPECT_EQ(info.height, 80);
        EXPECT_EQ(info.depth, c.depth);
    }
}

// The formats decoded here tell their size and depth from their headers too, as the
// decoder reports them: palette, grey, colour and alpha files, a DCX by its first page.
// The header alone also sizes the memory a decode will take before it starts.
TEST(ImageInfo, OwnFormatsTellWhatTheDecoderWouldFromTheHeader) {
    testing::TempDir folder;
    const struct {
        const char* name;
        Image picture;
    } cases[] = {{"colour.bmp", testing::gradient(120, 80)},
                 {"sixteen.bmp", testing::blocks(120, 80, 16)},
                 {"alpha.bmp", testing::gradient(120, 80, 4)},
                 {"colour.pcx", testing::gradient(120, 80)},
                 {"palette.pcx", testing::blocks(120, 80, 200)},
                 {"colour.tga", testing::gradient(120, 80)},
                 {"alpha.tga", testing::gradient(120, 80, 4)},
                 {"grey.tga", testing::gradient(120, 80, 1)},
                 {"ink.wbmp", testing::blocks(120, 80, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        saveImage(c.picture, path);
        const Image decoded = loadImage(path);
        setPixelLimit(9600 - 1);
        ImageInfo info;
        EXPECT_NO_THROW(info = readImageInfo(path));
        const std::optional<ImageHeader> header = peekImage(path);
        setPixelLimit(kDefaultPixelLimit);
        EXPECT_EQ(info.width, decoded.width());
        EXPECT_EQ(info.height, decoded.height());
        EXPECT_EQ(info.depth, decoded.sourceDepth());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, decoded.width());
        EXPECT_EQ(header->height, decoded.height());
        EXPECT_GE(decodedBytes(*header), decoded.stride() * std::uint64_t(decoded.height()));
    }

    // A DCX of one page, around a PCX file.
    const std::vector<std::uint8_t> page = testing::readBytes(folder.file("palette.pcx"));
    const std::uint8_t head[] = {0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> dcx(sizeof head + page.size());
    std::copy(std::begin(head), std::end(head), dcx.begin());
    std::copy(page.begin(), page.end(), dcx.begin() + sizeof head);
    testing::writeBytes(folder.file("pages.dcx"), dcx);
    const ImageInfo info = readImageInfo(folder.file("pages.dcx"));
    EXPECT_EQ(info.format, ImageFormat::Dcx);
    EXPECT_EQ(info.width, 120);
    EXPECT_EQ(info.depth, loadImage(folder.file("palette.pcx")).sourceDepth());
}

} // namespace
} // namespace vistorn::imaging
