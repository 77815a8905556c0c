// Lossless JPEG crops: checked byte for byte against jpegtran, pixel for pixel against a
// crop of the decoded picture, and refused whenever a block would have to be cut.
#include "FixtureImages.h"
#include "imaging/Geometry.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegMarkers.h"
#include "imaging/JpegTransform.h"

#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

namespace vistorn::imaging {
namespace {

using T = LosslessTransform;

// Encoded by TurboJPEG, so that the subsampling can be chosen, with an EXIF block that
// holds `orientation` right after the start of the file, where cameras put it.
std::vector<std::uint8_t> makeJpeg(int width, int height, int subsampling, int orientation = 1) {
    // Compresses at quality 90 from RGB rows, using the image's own stride and TurboJPEG flags 0.
    const Image image = testing::noisy(width, height);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle, image.row(0), image.width(), int(image.stride()),
                                   image.height(), TJPF_RGB, &out, &size, subsampling, 90, 0);
    std::vector<std::uint8_t> jpeg;
    // On a compression error the vector stays empty and is returned as is, without an EXIF
    // segment.
    if (status == 0)
        jpeg.assign(out, out + size);
    // The buffer and the handle are released on both paths.
    tjFree(out);
    tjDestroy(handle);
    if (jpeg.empty())
        return jpeg;
    const auto exif = testing::exifWithOrientation(orientation);
    // A segment length counts its own two bytes plus the payload, but not the marker. A 100-byte
    // EXIF block gives 102, written high byte first as 0x00, 0x66.
    const std::size_t length = exif.size() + 2;
    std::vector<std::uint8_t> segment{0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    // Offset 2 is just past the start-of-image marker, so this APP1 segment comes before every
    // segment TurboJPEG wrote.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Returns 0 when stat fails. Comparing inodes tells whether a file was left in place or replaced
// by a new one.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

struct JpegtranCrop {
    const char* what;
    int subsampling, width, height;
    std::vector<T> steps;
    const char* turn; // jpegtran's words for the steps
    // x, y, width and height are given in the picture after steps, in the order the -crop geometry
    // below reads them.
    LosslessCrop crop;
};

// "420 to the ragged corner" runs from 16 to the right and bottom edges at 100 and 70, which are
// not multiples of 16. Only the top-left corner of each crop sits on its grid.
const std::vector<JpegtranCrop> kJpegtranCrops = {
    {"420 inside", TJSAMP_420, 100, 70, {}, "", {32, 16, 40, 30}},
    {"420 to the ragged corner", TJSAMP_420, 100, 70, {}, "", {16, 16, 84, 54}},
    {"444 on the 8 grid", TJSAMP_444, 100, 70, {}, "", {8, 24, 20, 30}},
    {"grey", TJSAMP_GRAY, 100, 70, {}, "", {40, 8, 50, 21}},
    {"422 after a right turn", TJSAMP_422, 96, 64, {T::Rotate90}, "-rotate 90", {8, 16, 24, 40}},
    {"420 after a left turn", TJSAMP_420, 96, 64, {T::Rotate270}, "-rotate 270", {16, 32, 48, 64}},
    {"444 mirrored",
     TJSAMP_444,
     96,
     64,
     {T::MirrorHorizontally},
     "-flip horizontal",
     {0, 8, 37, 56}},
};

class LosslessCropFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir.file(name);
        testing::writeBytes(path, bytes);
        return path;
    }
    testing::TempDir dir;
};

TEST_F(LosslessCropFiles, MatchJpegtranByteForByte) {
    if (!testing::haveTool("jpegtran"))
        GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is not installed";
    for (const auto& c : kJpegtranCrops) {
        SCOPED_TRACE(c.what);
        const std::string source = write("source.jpg", makeJpeg(c.width, c.height, c.subsampling));
        const std::string expected = dir.file("jpegtran.jpg");
        const auto& r = c.crop;
        // jpegtran's geometry is WxH+X+Y, for example 40x30+32+16 for the first case.
        const std::string crop = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                                 std::to_string(r.x) + "+" + std::to_string(r.y);
        // -perfect makes jpegtran exit non-zero if any block would be lost, and -copy all keeps
        // every marker. A zero status therefore marks a crop that both tools must perform
        // identically.
        ASSERT_EQ(testing::run("jpegtran -copy all -perfect " + std::string(c.turn) + " -crop " +
                               crop + " -outfile '" + expected + "' '" + source + "'"),
                  0);
        EXPECT_TRUE(canTransformLosslessly(source, c.steps, c.crop));
        // The transform rewrites source in place, and the next case writes a fresh source.
        transformJpegFile(source, c.steps, c.crop);
        EXPECT_EQ(testing::readBytes(source), testing::readBytes(expected));
        const JpegHeader header = readJpegHeader(testing::readBytes(source));
        EXPECT_EQ(header.width, r.width);
        EXPECT_EQ(header.height, r.height);
    }
}

struct RefusedCrop {
    const char* what;
    int subsampling;
    std::vector<T> steps;
    LosslessCrop crop;
};

// Every file is 96 × 64, which fits each grid: only the crop can be at fault.
const std::vector<RefusedCrop> kRefusedCrops = {
    {"left off the 16 grid", TJSAMP_420, {}, {8, 0, 32, 32}},
    {"top off the 16 grid", TJSAMP_420, {}, {0, 8, 32, 32}},
    {"left off the 8 grid", TJSAMP_444, {}, {4, 0, 32, 32}},
    {"grey top off the 8 grid", TJSAMP_GRAY, {}, {0, 12, 32, 32}},
    {"422 turned: top on 8 only", TJSAMP_422, {T::Rotate90}, {0, 8, 32, 32}},
    {"past the right edge", TJSAMP_420, {}, {80, 0, 32, 16}},
    {"past the bottom of the turned picture", TJSAMP_420, {T::Rotate90}, {0, 64, 16, 48}},
    {"starting beyond the picture", TJSAMP_444, {}, {96, 0, 8, 8}},
    {"empty", TJSAMP_420, {}, {16, 16, 0, 16}},
    {"negative height", TJSAMP_420, {}, {16, 16, 16, -16}},
    {"negative left", TJSAMP_444, {}, {-8, 0, 16, 16}},
    {"width overflowing int", TJSAMP_420, {}, {16, 0, INT_MAX, 16}},
};

TEST_F(LosslessCropFiles, RefusesCropsOffTheGridOrOutsideThePicture) {
    for (const auto& c : kRefusedCrops) {
        SCOPED_TRACE(c.what);
        // 96 × 64 is made of whole 16 × 16 cells, so the turn alone is accepted. After a quarter
        // turn, a 4:2:2 cell of 16 × 8 becomes 8 × 16, so y 8 is off the grid. The turned picture
        // is 64 × 96, so a crop from y 64 with height 48 ends at 112. And 16 plus INT_MAX is past
        // any int.
        const auto bytes = makeJpeg(96, 64, c.subsampling);
        EXPECT_TRUE(canTransformLosslessly(bytes, c.steps)) << "the turn alone is perfect";
        EXPECT_FALSE(canTransformLosslessly(bytes, c.steps, c.crop));
        try {
            transformJpeg(bytes, c.steps, c.crop);
            ADD_FAILURE() << "cropped";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), ImagingError::Kind::CannotWrite);
            // The message must name the crop as the cause.
            EXPECT_NE(std::string(error.what()).find("crop"), std::string::npos) << error.what();
        }
        const std::string path = write("refused.jpg", bytes);
        // The inode is taken before the file calls, so replacement by a new file is caught even if
        // the bytes match.
        const ino_t inode = inodeOf(path);
        EXPECT_FALSE(canTransformLosslessly(path, c.steps, c.crop));
        EXPECT_THROW(transformJpegFile(path, c.steps, c.crop), ImagingError);
        EXPECT_EQ(testing::readBytes(path), bytes) << "a refused crop changes nothing";
        EXPECT_EQ(inodeOf(path), inode);
    }
}

TEST_F(LosslessCropFiles, CropOfTheWholePictureIsNoCrop) {
    // 100 × 70 fits no grid, but keeping all of it moves no block: the file is not rewritten.
    const auto bytes = makeJpeg(100, 70, TJSAMP_420);
    const std::string path = write("whole.jpg", bytes);
    const ino_t inode = inodeOf(path);
    // The crop covers the stored 100 × 70 exactly, starting at the origin.
    const LosslessCrop whole{0, 0, 100, 70};
    EXPECT_TRUE(canTransformLosslessly(path, {}, whole));
    transformJpegFile(path, {}, whole);
    EXPECT_EQ(testing::readBytes(path), bytes);
    // The same inode and the same bytes show that the call returned without writing.
    EXPECT_EQ(inodeOf(path), inode);

    // Stored 96 × 64 with orientation 6, then turned right: shown 96 × 64 upside down.
    const auto sideways = makeJpeg(96, 64, TJSAMP_420, 6);
    const std::vector<T> turn{T::Rotate90};
    // A full crop of the turned picture must yield the same bytes as no crop at all.
    EXPECT_EQ(transformJpeg(sideways, turn, LosslessCrop{0, 0, 96, 64}),
              transformJpeg(sideways, turn));
    EXPECT_FALSE(canTransformLosslessly(sideways, turn, LosslessCrop{0, 0, 64, 96}))
        << "the stored size is not the shown one";
}

struct TurnedCrop {
    const char* what;
    int subsampling, orientation;
    std::vector<T> steps;
    LosslessCrop crop;
    int border; // rows and columns at the cut whose colour upsampling lost its neighbours
};

// Crops are in the shown picture's coordinates: orientation 6 or 8 makes the stored 96 × 64 into
// 64 × 96 before any step. For example, 24 + 41 = 65 fits only the 96-pixel height.
const std::vector<TurnedCrop> kTurnedCrops = {
    {"444 turned right", TJSAMP_444, 1, {T::Rotate90}, {16, 8, 40, 50}, 0},
    {"422 turned right, corner off the stored grid",
     TJSAMP_422,
     1,
     {T::Rotate90},
     {8, 16, 40, 50},
     1},
    {"444 orientation 6, no step", TJSAMP_444, 6, {}, {8, 24, 33, 41}, 0},
    {"420 orientation 8 turned half", TJSAMP_420, 8, {T::Rotate180}, {16, 32, 37, 45}, 1},
    {"grey mirrored then turned left",
     TJSAMP_GRAY,
     1,
     {T::MirrorHorizontally, T::Rotate270},
     {40, 16, 20, 30},
     0},
};

// Cropping within the transform gives the pixels of the whole transformed picture,
// cropped: no block is decoded again.
TEST(LosslessCrop, TurnedCropHasThePixelsOfTheTurnedPictureCropped) {
    for (const auto& c : kTurnedCrops) {
        SCOPED_TRACE(c.what);
        const auto bytes = makeJpeg(96, 64, c.subsampling, c.orientation);
        ASSERT_TRUE(canTransformLosslessly(bytes, c.steps, c.crop));
        const auto cropped = transformJpeg(bytes, c.steps, c.crop);
        // The output's EXIF orientation must be 1, since the stored turn now lives in the
        // coefficients.
        EXPECT_EQ(readExifOrientation(readJpegMetadata(cropped).exif), 1);
        const Image ours = decodeJpeg(cropped);
        const auto& r = c.crop;
        ASSERT_EQ(ours.width(), r.width);
        ASSERT_EQ(ours.height(), r.height);
        // The reference transforms without cropping, decodes, and then crops the pixels.
        const Image expected =
            crop(decodeJpeg(transformJpeg(bytes, c.steps)), r.x, r.y, r.width, r.height);
        // With border 1, a 40 × 50 crop is compared on its inner 38 × 48. This skips the outer
        // ring, whose colour upsampling had other neighbours in the whole picture.
        const int b = c.border;
        const auto inner = [&](const Image& image) {
            return crop(image, b, b, r.width - 2 * b, r.height - 2 * b);
        };
        EXPECT_TRUE(inner(ours).samePixels(inner(expected)));
    }
}

struct GridCase {
    const char* what;
    int subsampling, orientation;
    std::vector<T> steps;
    GridCell cell;
};

// A 4:2:2 cell is 16 × 8 as stored. One quarter turn, or a transposing orientation such as 6 or 5,
// swaps it to 8 × 16, and orientation 6 followed by a further right turn swaps it back. Mirrors
// and half turns keep it as it is.
const std::vector<GridCase> kGrids = {
    {"422", TJSAMP_422, 1, {}, {16, 8}},
    {"422 turned right", TJSAMP_422, 1, {T::Rotate90}, {8, 16}},
    {"422 turned half", TJSAMP_422, 1, {T::Rotate180}, {16, 8}},
    {"422 mirrored", TJSAMP_422, 1, {T::MirrorVertically}, {16, 8}},
    {"422 orientation 6", TJSAMP_422, 6, {}, {8, 16}},
    {"422 orientation 6 turned right", TJSAMP_422, 6, {T::Rotate90}, {16, 8}},
    {"422 orientation 5 (transposed)", TJSAMP_422, 5, {}, {8, 16}},
    {"420", TJSAMP_420, 1, {T::Rotate270}, {16, 16}},
    {"444", TJSAMP_444, 1, {}, {8, 8}},
    {"grey", TJSAMP_GRAY, 1, {T::Rotate90}, {8, 8}},
};

TEST_F(LosslessCropFiles, GridCellFollowsTheSubsamplingAndTheTurn) {
    for (const auto& c : kGrids) {
        SCOPED_TRACE(c.what);
        const auto bytes = makeJpeg(96, 64, c.subsampling, c.orientation);
        const std::string path = write("grid.jpg", bytes);
        // The bytes and the file path must give the same cell.
        EXPECT_EQ(losslessCropGrid(bytes, c.steps), c.cell);
        EXPECT_EQ(losslessCropGrid(path, c.steps), c.cell);
        // The grid is the one the crop is held to.
        const int w = c.cell.width, h = c.cell.height;
        // Only the corner is held to the grid: at (2w, 0) a 5 × 7 crop is accepted, while a
        // half-cell offset, such as x 4 for an 8 × 8 cell, is refused.
        EXPECT_TRUE(canTransformLosslessly(bytes, c.steps, LosslessCrop{w, h, 8, 8}));
        EXPECT_TRUE(canTransformLosslessly(bytes, c.steps, LosslessCrop{2 * w, 0, 5, 7}));
        EXPECT_FALSE(canTransformLosslessly(bytes, c.steps, LosslessCrop{w / 2, 0, 8, 8}));
        EXPECT_FALSE(canTransformLosslessly(bytes, c.steps, LosslessCrop{0, h / 2, 8, 8}));
    }
}

// A crop whose corner is on the turned picture's grid but not on the stored one's takes a
// second pass; the query answers what the transform then does. 4:1:1 blocks are 32 × 8,
// 8 × 32 once turned.
TEST(LosslessCrop, QueryAgreesWithTheTransformOnTurnedCrops) {
    // For 4:1:1 the turned cell is 8 × 32, and the crops put their corners on that cell, at 32,
    // 32, and at the origin. The test fixes no outcome, only that the query and the transform
    // agree.
    for (int subsampling : {TJSAMP_411, TJSAMP_422}) {
        const auto bytes = makeJpeg(96, 64, subsampling);
        const std::vector<T> turn{T::Rotate90};
        const GridCell cell = losslessCropGrid(bytes, turn);
        for (const LosslessCrop crop : {LosslessCrop{cell.width, cell.height, 40, 32},
                                        LosslessCrop{32, 32, 24, 8}, LosslessCrop{0, 0, 64, 32}}) {
            SCOPED_TRACE(std::to_string(subsampling) + ": " + std::to_string(crop.x) + ", " +
                         std::to_string(crop.y));
            // done stays true unless the transform throws, and any throw must be CannotWrite.
            bool done = true;
            try {
                transformJpeg(bytes, turn, crop);
            } catch (const ImagingError& error) {
                EXPECT_EQ(error.kind(), ImagingError::Kind::CannotWrite);
                done = false;
            }
            EXPECT_EQ(canTransformLosslessly(bytes, turn, crop), done);
        }
    }
}

TEST(LosslessCrop, GridOfAFileThatIsNotJpegThrows) {
    testing::TempDir dir;
    saveImage(testing::gradient(16, 16), dir.file("a.png"));
    // A PNG must be refused as NotAnImage, while the missing file and the truncated start below
    // need only raise some ImagingError.
    try {
        losslessCropGrid(dir.file("a.png"), {});
        ADD_FAILURE() << "a grid for a PNG";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), ImagingError::Kind::NotAnImage);
    }
    EXPECT_THROW(losslessCropGrid(dir.file("missing.jpg"), {}), ImagingError);
    const std::vector<std::uint8_t> start{0xFF, 0xD8, 0xFF, 0xE0, 0x00};
    EXPECT_THROW(losslessCropGrid(start, {}), ImagingError);
}

} // namespace
} // namespace vistorn::imaging
