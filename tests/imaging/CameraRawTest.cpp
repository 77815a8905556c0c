// Camera raw files through LibRaw. LibRaw knows some early cameras by the exact size of
// their headerless files; a file of that size stands in for a real photograph here.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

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

TEST(CameraRaw, UnknownDataWithARawExtensionIsAnError) {
    testing::TempDir dir;
    const std::string path = dir.file("photo.nef");
    testing::writeBytes(path, testing::headerlessRaw(testing::headerlessRaw().size() - 1000));
    EXPECT_THROW(loadImage(path), ImagingError);
}

} // namespace
} // namespace vistorn::imaging
