// JPEG encoding options, metadata and reduced decoding.
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/JpegMarkers.h"

#include <gtest/gtest.h>

namespace vistorn::imaging {
namespace {

// Mean absolute difference between horizontal neighbours: lower is smoother.
double roughness(const Image& image) {
    // Sums, per channel, the absolute step from each pixel to its left neighbour. A 128 × 96 RGB
    // image gives 127 × 96 × 3 = 36,576 such steps to average.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            for (int c = 0; c < image.channels(); ++c)
                sum += std::abs(int(image.pixel(x, y)[c]) - int(image.pixel(x - 1, y)[c]));
    // The count is formed in double, so the product of the three sizes cannot overflow int.
    return sum / (double(image.height()) * (image.width() - 1) * image.channels());
}

// Compares a and b sample by sample over width × channels bytes of each row, so both must have the
// same size and channel count. Any row padding past those bytes is never read.
double meanError(const Image& a, const Image& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * a.channels(); ++x)
            sum += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
    return sum / (double(a.height()) * a.width() * a.channels());
}

// The second option field stays 0 here. The smoothing test below sets it to 60, so only quality
// differs between the two files.
TEST(Jpeg, QualityChangesSizeAndFidelity) {
    const Image image = testing::noisy(128, 96);
    const auto low = encodeImage(image, "jpg", {30, 0});
    const auto high = encodeImage(image, "jpg", {90, 0});
    // This is integer arithmetic: a 10,000-byte low-quality file demands a high-quality one of
    // over 15,000 bytes.
    EXPECT_LT(low.size() * 3 / 2, high.size());
    // Each decode is compared with the uncompressed source, so both errors measure loss against
    // the same reference.
    const double lowError = meanError(decodeImage(low, "jpg"), image);
    const double highError = meanError(decodeImage(high, "jpg"), image);
    EXPECT_LT(highError, lowError);
}

TEST(Jpeg, SmoothingMakesSmallerAndSmootherFiles) {
    const Image image = testing::noisy(128, 96);
    const auto sharp = encodeImage(image, "jpg", {85, 0});
    const auto smoothed = encodeImage(image, "jpg", {85, 60});
    // At the same quality, smoothing must save more than a tenth: a 20,000-byte sharp file needs
    // the smoothed one under 18,000 bytes.
    EXPECT_LT(smoothed.size(), sharp.size() * 9 / 10);
    EXPECT_LT(roughness(decodeImage(smoothed, "jpg")), roughness(decodeImage(sharp, "jpg")));
}

TEST(Jpeg, MetadataSurvivesAReencode) {
    testing::TempDir dir;
    Image image = testing::gradient(48, 32);
    image.metadata().exif = testing::exifWithOrientation(1, true);
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>vistorn</x:xmpmeta>";
    image.metadata().xmp.assign(xmp.begin(), xmp.end());
    // A JPEG segment's length field is 16 bits and counts its own two bytes, so no segment carries
    // more than 65,533 bytes of payload.
    image.metadata().icc.assign(70000, 0x5A); // larger than one marker: split and rejoined
    saveImage(image, dir.file("first.jpg"));
    const Image first = loadImage(dir.file("first.jpg"));
    // Saving the reloaded image with other quality and smoothing checks the metadata carried by a
    // decoded image, not only the copy from the first encode.
    saveImage(first, dir.file("second.jpg"), {70, 10});
    const Image second = loadImage(dir.file("second.jpg"));
    EXPECT_EQ(second.metadata().exif, image.metadata().exif);
    EXPECT_EQ(second.metadata().xmp, image.metadata().xmp);
    EXPECT_EQ(second.metadata().icc, image.metadata().icc);
    // And into another format that can hold them.
    saveImage(first, dir.file("third.png"));
    EXPECT_EQ(loadImage(dir.file("third.png")).metadata().xmp, image.metadata().xmp);
}

// EXIF orientation 6 means the stored picture is shown turned a quarter to the right, so the
// stored 40 × 20 gradient appears as 20 × 40.
TEST(Jpeg, LoadingFoldsTheOrientationAndSavingResetsIt) {
    testing::TempDir dir;
    Image stored = testing::gradient(40, 20);
    stored.metadata().exif = testing::exifWithOrientation(6);
    stored.setOrientation(6);
    saveImage(stored, dir.file("turned.jpg"));
    // readImageInfo reports the tag as stored, without folding it into the pixels.
    EXPECT_EQ(readImageInfo(dir.file("turned.jpg")).orientation, 6);

    const Image shown = loadImage(dir.file("turned.jpg"));
    EXPECT_EQ(shown.width(), 20);
    EXPECT_EQ(shown.height(), 40);
    // Once the turn is in the pixels, the image reports orientation 1, so nothing turns it a
    // second time.
    EXPECT_EQ(shown.orientation(), 1);
    // Top-left of the picture as shown is the stored bottom-left: red 0, green 255.
    EXPECT_LT(shown.pixel(0, 0)[0], 16);
    EXPECT_GT(shown.pixel(0, 0)[1], 235);

    // Saving the shown image writes orientation 1 with upright pixels, so the 20-pixel width
    // survives a reload.
    saveImage(shown, dir.file("upright.jpg"));
    EXPECT_EQ(readImageInfo(dir.file("upright.jpg")).orientation, 1);
    EXPECT_EQ(loadImage(dir.file("upright.jpg")).width(), 20);

    LoadOptions raw;
    raw.applyOrientation = false;
    // With folding switched off, the stored 40 × 20 layout comes back.
    EXPECT_EQ(loadImage(dir.file("turned.jpg"), raw).width(), 40);
    LoadOptions boxed; // the box applies to the picture as shown
    boxed.maxWidth = 10;
    boxed.maxHeight = 10;
    // The 10 × 10 box against the shown 20 × 40 gives a scale of min(10/20, 10/40) = 0.25, hence 5
    // × 10. Against the stored 40 × 20 it would have given 10 × 5.
    const Image thumb = loadImage(dir.file("turned.jpg"), boxed);
    EXPECT_EQ(thumb.width(), 5);
    EXPECT_EQ(thumb.height(), 10);
}

TEST(Jpeg, InformationLinesNameTheFacts) {
    testing::TempDir dir;
    saveImage(testing::gradient(30, 20), dir.file("info.jpg"));
    const ImageInfo info = readImageInfo(dir.file("info.jpg"));
    EXPECT_EQ(info.format, ImageFormat::Jpeg);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.height, 20);
    // 24 is three channels of 8 bits each.
    EXPECT_EQ(info.depth, 24);
    EXPECT_EQ(info.fileSize, std::filesystem::file_size(dir.file("info.jpg")));
    // Only the second line is checked by its content, and it carries the pixel size.
    ASSERT_GE(info.lines.size(), 4u);
    EXPECT_EQ(info.lines[1].second, "30 × 20 pixels");
}

TEST(Jpeg, ExifOrientationIsReadInBothByteOrders) {
    // Each of the eight orientation values, in little-endian and big-endian EXIF, must read back,
    // be rewritten in place to 1, and then read as 1.
    for (bool bigEndian : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            auto exif = testing::exifWithOrientation(orientation, bigEndian);
            EXPECT_EQ(readExifOrientation(exif), orientation);
            ASSERT_TRUE(writeExifOrientation(exif, 1));
            EXPECT_EQ(readExifOrientation(exif), 1);
        }
    // For this malformed block, the reader must fall back to orientation 1.
    const std::vector<std::uint8_t> garbage{'E', 'x', 'i', 'f',  0,    0,    'I',
                                            'I', 42,  0,   0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(readExifOrientation(garbage), 1);
}

} // namespace
} // namespace vistorn::imaging

namespace vistorn::imaging {
namespace {

// Large files decode in two bands on two threads; the pixels must be exactly those of
// libjpeg-turbo's own one-pass decoder.
TEST(JpegDecode, FullSizeMatchesDjpegBitForBit) {
    // Skips rather than fails when djpeg is not installed.
    if (!testing::haveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    testing::TempDir dir;
    // Each shape has at least one side that is not a multiple of 16, and the last shape is
    // single-channel.
    for (auto [width, height, channels] :
         {std::tuple{2400, 1805, 3}, std::tuple{301, 203, 3}, std::tuple{2100, 2000, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string jpeg = dir.file("large.jpg");
        const Image source =
            channels == 1 ? toGrey(testing::noisy(width, height)) : testing::noisy(width, height);
        saveImage(source, jpeg, {90, 0});
        const std::string ppm = dir.file("djpeg.pnm");
        // djpeg writes a binary PNM (PPM for colour, PGM for grey), which loadImage then reads as
        // the reference.
        ASSERT_EQ(testing::run("djpeg -outfile '" + ppm + "' '" + jpeg + "'"), 0);
        EXPECT_TRUE(loadImage(jpeg).samePixels(loadImage(ppm)));
        // Cut short, the band decoder must notice as well.
        auto bytes = testing::readBytes(jpeg);
        // Dropping the last quarter, for example 400,000 bytes down to 300,000, cuts off the end
        // of the scan data and the end-of-image marker.
        bytes.resize(bytes.size() * 3 / 4);
        // A short file must raise ImagingError rather than return an image.
        EXPECT_THROW(decodeImage(bytes, "jpg"), ImagingError);
    }
}

} // namespace
} // namespace vistorn::imaging
