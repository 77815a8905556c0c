// Camera raw files through LibRaw. LibRaw knows some early cameras by the exact size of
// their headerless files; a file of that size stands in for a real photograph here.
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/RawDecoder.h"
#include "imaging/ShrinkOnLoad.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

TEST(CameraRaw, DecodesAtFullAndReducedSize) {
    testing::TempDir dir;
    const std::string path = dir.file("photo.raw");
    testing::writeBytes(path, testing::headerlessRaw());
    const Image full = loadImage(path);
    EXPECT_EQ(full.width(), 1632);
    EXPECT_GT(full.height(), 1200);
    EXPECT_EQ(full.channels(), 3);
    EXPECT_GT(countColors(full), 100u) << "developed, not a flat fill";

    LoadOptions box;
    box.maxWidth = 200;
    box.maxHeight = 200;
    const Image small = loadImage(path, box);
    EXPECT_EQ(small.width(), 200);
    EXPECT_NEAR(small.height(), full.height() * 200.0 / 1632, 1.0);

    EXPECT_EQ(readImageInfo(path).format, ImageFormat::CameraRaw);
    EXPECT_FALSE(canWriteExtension("raw"));
}

// The viewer sizes its fitted picture and its memory budget from the header, before any
// development: the size read must be the size development gives.
TEST(CameraRaw, TheHeaderGivesTheDevelopedSize) {
    testing::TempDir dir;
    const std::string path = dir.file("photo.raw");
    testing::writeBytes(path, testing::headerlessRaw());
    const Image developed = loadImage(path);
    const std::optional<Size> size = readCameraRawSize(path);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, developed.width());
    EXPECT_EQ(size->height, developed.height());
    const std::optional<ImageHeader> header = peekImage(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, ImageFormat::CameraRaw);
    EXPECT_EQ(header->width, developed.width());
    EXPECT_EQ(header->height, developed.height());
    EXPECT_EQ(header->orientation, 1);
    EXPECT_EQ(decodedBytes(*header), std::uint64_t(developed.stride()) * developed.height());

    testing::writeBytes(path, testing::headerlessRaw(testing::headerlessRaw().size() - 1000));
    EXPECT_FALSE(readCameraRawSize(path));
}

TEST(CameraRaw, UnknownDataWithARawExtensionIsAnError) {
    testing::TempDir dir;
    const std::string path = dir.file("photo.nef");
    testing::writeBytes(path, testing::headerlessRaw(testing::headerlessRaw().size() - 1000));
    EXPECT_THROW(loadImage(path), ImagingError);
}

} // namespace
} // namespace vistorn::imaging
