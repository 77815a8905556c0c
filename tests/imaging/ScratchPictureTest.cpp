#include "imaging/ScratchPicture.h"

#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Geometry.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/ShrinkOnLoad.h"
#include "imaging/VipsBackend.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <vips/vips8>

namespace vistorn::imaging {
namespace {

using testing::TempDir;
using vips::VImage;
using Kind = ImagingError::Kind;

// The pixel limit lowered for a test, so that a picture of a few megapixels counts as huge.
class PixelLimit {
public:
    explicit PixelLimit(std::uint64_t pixels) { setPixelLimit(pixels); }
    ~PixelLimit() { setPixelLimit(saved_); }
    PixelLimit(const PixelLimit&) = delete;
    PixelLimit& operator=(const PixelLimit&) = delete;

private:
    std::uint64_t saved_ = pixelLimit();
};

constexpr int kWidth = 3001, kHeight = 2003; // odd: the last boxes and JPEG blocks are not full
constexpr std::uint64_t kSmallLimit = 1'000'000;

VImage vipsOf(const Image& image) {
    ensureVipsStarted();
    const std::size_t rowBytes = std::size_t(image.width()) * std::size_t(image.channels());
    std::vector<std::uint8_t> packed(rowBytes * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.row(y), rowBytes, packed.data() + rowBytes * std::size_t(y));
    VImage copy(vips_image_new_from_memory_copy(packed.data(), packed.size(), image.width(),
                                                image.height(), image.channels(),
                                                VIPS_FORMAT_UCHAR));
    return copy.copy(VImage::option()->set(
        "interpretation", image.isGrey() ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

void saveJpeg(VImage image, const std::string& path, int orientation = 1) {
    if (orientation != 1)
        image.set(VIPS_META_ORIENTATION, orientation);
    image.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

// Noisy colours with an alpha that changes every pixel.
Image noisyRgba(int width, int height) {
    const Image rgb = testing::noisy(width, height);
    Image rgba(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::copy_n(rgb.pixel(x, y), 3, rgba.pixel(x, y));
            rgba.pixel(x, y)[3] = std::uint8_t(x * 7 + y * 3);
        }
    return rgba;
}

// Grey as the scratch copy stores it: R = G = B, alpha kept.
Image asColour(const Image& image) {
    if (!image.isGrey())
        return image;
    Image colour(image.width(), image.height(), image.hasAlpha() ? 4 : 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* in = image.pixel(x, y);
            std::uint8_t* out = colour.pixel(x, y);
            out[0] = out[1] = out[2] = in[0];
            if (image.hasAlpha())
                out[3] = in[1];
        }
    return colour;
}

// Means of shrink × shrink boxes laid from the top left, rounded to nearest; boxes on the
// right and bottom edges average the pixels they hold.
Image boxAverage(const Image& image, int shrink) {
    const int width = (image.width() + shrink - 1) / shrink;
    const int height = (image.height() + shrink - 1) / shrink;
    Image out(width, height, image.channels());
    for (int by = 0; by < height; ++by)
        for (int bx = 0; bx < width; ++bx)
            for (int c = 0; c < image.channels(); ++c) {
                unsigned sum = 0, count = 0;
                for (int y = by * shrink; y < std::min(image.height(), (by + 1) * shrink); ++y)
                    for (int x = bx * shrink; x < std::min(image.width(), (bx + 1) * shrink);
                         ++x, ++count)
                        sum += image.pixel(x, y)[c];
                out.pixel(bx, by)[c] = std::uint8_t((sum + count / 2) / count);
            }
    return out;
}

bool sameProfile(const IccProfile& a, const IccProfile& b) {
    const bool aEmpty = !a || a->empty(), bEmpty = !b || b->empty();
    return aEmpty == bEmpty && (aEmpty || *a == *b);
}

int openDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return int(std::distance(begin(entries), end(entries)));
}

// The scratch copy read back against the full decode: rectangles at full size, inside and on
// the right and bottom edges, and the whole picture shrunk by 4.
void expectReadsOfFullDecode(const ScratchPicture& picture, const Image& decoded) {
    const Image full = asColour(decoded);
    ASSERT_EQ(picture.width(), full.width());
    ASSERT_EQ(picture.height(), full.height());
    ASSERT_EQ(picture.channels(), full.channels());
    EXPECT_TRUE(sameProfile(picture.sourceProfile(), decoded.sourceProfile()));
    const int w = full.width(), h = full.height();
    struct Rect {
        int x, y, width, height;
    };
    for (const Rect r : {Rect{517, 311, 640, 480}, Rect{w - 37, h - 23, 300, 300},
                         Rect{0, h - 1, w, 1}, Rect{w - 1, 0, 1, h}}) {
        SCOPED_TRACE("at " + std::to_string(r.x) + ", " + std::to_string(r.y));
        const Image tile = picture.read(r.x, r.y, r.width, r.height, 1);
        const Image expected = crop(full, r.x, r.y, r.width, r.height);
        ASSERT_EQ(tile.width(), expected.width());
        ASSERT_EQ(tile.height(), expected.height());
        EXPECT_EQ(testing::maxDifference(tile, expected), 0);
    }
    const Image shrunk = picture.read(0, 0, INT_MAX, INT_MAX, 4);
    EXPECT_TRUE(shrunk.samePixels(boxAverage(full, 4)));
    EXPECT_TRUE(sameProfile(shrunk.sourceProfile(), decoded.sourceProfile()));
}

// Decoded whole into the scratch copy with the pixel limit far below the picture, the tiles
// are the full decode's pixels, turned as the EXIF orientation says.
TEST(ScratchPicture, ReadsBackTheFullDecodeOfAHugePicture) {
    TempDir dir;
    const std::string jpeg = dir.file("photo.jpg"), png = dir.file("layers.png");
    const VImage colours = vipsOf(testing::noisy(kWidth, kHeight));
    saveJpeg(colours, jpeg);
    saveJpeg(colours, dir.file("turned.jpg"), 6);
    vipsOf(noisyRgba(kWidth, kHeight)).pngsave(png.c_str());
    for (const std::string& path : {jpeg, dir.file("turned.jpg"), png}) {
        SCOPED_TRACE(path);
        const Image full = loadImage(path);
        const PixelLimit limit(kSmallLimit);
        const auto picture = ScratchPicture::decode(path, dir.path().string());
        expectReadsOfFullDecode(*picture, full);
    }
}

// Every orientation, with the last boxes on each side not full: the boxes lie on the
// picture as shown, whichever corner of the stored picture that is.
TEST(ScratchPicture, ShrinksThePictureAsShownInEveryOrientation) {
    TempDir dir;
    const VImage colours = vipsOf(testing::noisy(203, 131));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = dir.file(std::to_string(orientation) + ".jpg");
        saveJpeg(colours, path, orientation);
        const Image full = loadImage(path);
        const auto picture = ScratchPicture::decode(path, dir.path().string());
        EXPECT_EQ(picture->orientation(), orientation);
        for (const int shrink : {1, 3, 4, 32}) {
            SCOPED_TRACE("shrink " + std::to_string(shrink));
            const Image all = boxAverage(full, shrink);
            EXPECT_TRUE(picture->read(0, 0, INT_MAX, INT_MAX, shrink).samePixels(all));
            // A rectangle from the middle to past the far corner, clipped there.
            const int x = all.width() / 2, y = all.height() / 3;
            EXPECT_TRUE(picture->read(x, y, all.width(), all.height(), shrink)
                            .samePixels(crop(all, x, y, all.width() - x, all.height() - y)));
        }
        EXPECT_TRUE(picture->read(-5, -5, 5, 5, 1).empty());
        EXPECT_TRUE(picture->read(full.width(), 0, 10, 10, 1).empty());
    }
}

// A JPEG marked with orientation 6 (a quarter turn clockwise); its pixels as stored.
Image writeTurnedJpeg(const std::string& path) {
    saveJpeg(vipsOf(testing::noisy(203, 131)), path, 6);
    LoadOptions asStored;
    asStored.applyOrientation = false;
    return loadImage(path, asStored);
}

// A turn not yet written to the file: the stored picture read in any orientation is the
// decode turned so, and two orientations combine as turning twice does.
TEST(ScratchPicture, ReadsThePictureInAnOrientationOtherThanItsOwn) {
    TempDir dir;
    const std::string path = dir.file("turned.jpg");
    const Image stored = writeTurnedJpeg(path);
    const auto picture = ScratchPicture::decode(path, dir.path().string());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Image turned = applyOrientation(stored, orientation);
        EXPECT_TRUE(picture->read(0, 0, INT_MAX, INT_MAX, 3, orientation)
                        .samePixels(boxAverage(turned, 3)));
        for (int second = 1; second <= 8; ++second)
            EXPECT_TRUE(
                applyOrientation(turned, second)
                    .samePixels(applyOrientation(stored, combineOrientations(orientation, second))))
                << "then " << second;
    }
}

// The small copy made in the same pass: boxes of the picture as stored, then turned upright.
TEST(ScratchPicture, MakesABoxAveragedCopyInTheSamePass) {
    TempDir dir;
    const std::string path = dir.file("turned.jpg");
    const Image stored = writeTurnedJpeg(path);
    for (const int shrink : {1, 3, 16}) {
        SCOPED_TRACE("shrink " + std::to_string(shrink));
        ScratchOverview overview{shrink, {}};
        const auto picture = ScratchPicture::decode(path, dir.path().string(), {}, &overview);
        EXPECT_TRUE(overview.picture.samePixels(applyOrientation(boxAverage(stored, shrink), 6)));
        EXPECT_TRUE(sameProfile(overview.picture.sourceProfile(), picture->sourceProfile()));
    }
}

// Grey, grey with alpha, 16 bits, CMYK with and without alpha and an embedded profile come to
// 8-bit RGB or RGBA as the full decode brings them, with the same source profile.
TEST(ScratchPicture, BringsEveryKindOfPixelToEightBitsAsTheFullDecode) {
    TempDir dir;
    const Image grey = testing::gradient(333, 222, 2);
    const VImage colours = vipsOf(testing::noisy(333, 222));
    const VImage ink = vipsOf(noisyRgba(333, 222))
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"grey.png", [&](const std::string& path) { vipsOf(grey)[0].pngsave(path.c_str()); }},
        {"grey-alpha.png", [&](const std::string& path) { vipsOf(grey).pngsave(path.c_str()); }},
        {"sixteen.png",
         [&](const std::string& path) {
             (colours.cast(VIPS_FORMAT_USHORT) * 257 + 100)
                 .cast(VIPS_FORMAT_USHORT)
                 .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
                 .pngsave(path.c_str());
         }},
        {"cmyk.jpg", [&](const std::string& path) { saveJpeg(ink, path); }},
        {"cmyk-alpha.tif",
         [&](const std::string& path) {
             ink.bandjoin(ink[0])
                 .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
                 .tiffsave(path.c_str());
         }},
        {"adobe.jpg",
         [&](const std::string& path) {
             VImage tagged = colours.copy();
             const testing::ProfileBytes profile = testing::adobeRgbProfile();
             vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.data(),
                                      profile.size());
             saveJpeg(tagged, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        c.write(path);
        const Image full = loadImage(path);
        const auto picture = ScratchPicture::decode(path, dir.path().string());
        ASSERT_EQ(picture->channels(), full.hasAlpha() ? 4 : 3);
        EXPECT_TRUE(picture->read(0, 0, INT_MAX, INT_MAX, 1).samePixels(asColour(full)));
        EXPECT_TRUE(sameProfile(picture->sourceProfile(), full.sourceProfile()));
    }
}

// Progress runs from 0 to 1; asked to stop, the decode stops at once, with nothing left in
// the folder and no descriptor left open. A picture holds one descriptor while it lives.
TEST(ScratchPicture, ACancelledDecodeLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    saveJpeg(vipsOf(testing::noisy(kWidth, kHeight)), path);
    const std::filesystem::path scratch = dir.path() / "scratch";
    std::filesystem::create_directory(scratch);
    ScratchPicture::decode(path, scratch.string()); // libvips opens what it keeps for good

    const int before = openDescriptors();
    std::vector<double> fractions;
    {
        const auto picture = ScratchPicture::decode(path, scratch.string(), [&](double f) {
            fractions.push_back(f);
            return true;
        });
        EXPECT_EQ(openDescriptors(), before + 1);
        EXPECT_TRUE(std::filesystem::is_empty(scratch));
    }
    EXPECT_EQ(openDescriptors(), before);
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    int calls = 0;
    try {
        ScratchPicture::decode(path, scratch.string(), [&](double) { return ++calls == 1; });
        FAIL() << "the decode went on";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), Kind::Cancelled);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// No folder, a file in its place, or a disk that fills while the copy is written: a clear
// error naming the folder, and nothing left open.
TEST(ScratchPicture, AScratchCopyThatCannotBeWrittenIsReported) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    saveJpeg(vipsOf(testing::noisy(kWidth, kHeight)), path);
    testing::writeBytes(dir.file("plain"), {1, 2, 3});
    ScratchPicture::decode(path, dir.path().string());
    const int before = openDescriptors();
    auto expectCannotWrite = [&](const std::string& folder) {
        try {
            ScratchPicture::decode(path, folder);
            ADD_FAILURE() << "the copy was written in " << folder;
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), Kind::CannotWrite) << error.what();
            EXPECT_NE(std::string(error.what()).find(folder), std::string::npos) << error.what();
        }
        EXPECT_EQ(openDescriptors(), before);
    };
    expectCannotWrite(dir.file("missing"));
    expectCannotWrite(dir.file("plain"));

    // Files this process writes may not grow past 1 MB, as if the disk were that full.
    const std::filesystem::path scratch = dir.path() / "scratch";
    std::filesystem::create_directory(scratch);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    expectCannotWrite(scratch.string());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// A file cut short fails as damaged, however far the copy had come; one that claims more than
// the viewable limit is refused before anything is decoded.
TEST(ScratchPicture, ADamagedOrTooLargeFileIsRefused) {
    TempDir dir;
    const std::filesystem::path scratch = dir.path() / "scratch";
    std::filesystem::create_directory(scratch);
    const VImage colours = vipsOf(testing::noisy(kWidth, kHeight));
    saveJpeg(colours, dir.file("whole.jpg"));
    colours.pngsave(dir.file("whole.png").c_str());
    ScratchPicture::decode(dir.file("whole.jpg"), scratch.string());
    const int before = openDescriptors();
    for (const char* name : {"whole.jpg", "whole.png"}) {
        std::vector<std::uint8_t> bytes = testing::readBytes(dir.file(name));
        bytes.resize(bytes.size() * 6 / 10);
        const std::string cut = dir.file(std::string("cut-") + name);
        testing::writeBytes(cut, bytes);
        try {
            ScratchPicture::decode(cut, scratch.string());
            ADD_FAILURE() << name << " was decoded";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), Kind::Corrupt) << error.what();
        }
    }
    // 65000 × 65000 (4.2 gigapixels) in the frame header of a small JPEG.
    std::vector<std::uint8_t> jpeg = testing::readBytes(dir.file("whole.jpg"));
    const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame =
        std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, jpeg.end());
    for (const int at : {5, 7}) { // height, then width
        frame[at] = 0xFD;
        frame[at + 1] = 0xE8;
    }
    testing::writeBytes(dir.file("vast.jpg"), jpeg);
    for (const auto& decode : std::vector<std::function<void()>>{
             [&] { ScratchPicture::decode(dir.file("vast.jpg"), scratch.string()); },
             [&] { loadImageShrunk(dir.file("vast.jpg"), {.maxWidth = 400, .maxHeight = 300}); },
         }) {
        try {
            decode();
            ADD_FAILURE() << "a picture of 65000 × 65000 was decoded";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), Kind::TooLarge) << error.what();
        }
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// A progressive JPEG's decoder holds all its coefficients: 20000 × 20000 at 4:2:0 would take
// 1.1 GB, so it is refused before any is read; the same size stored baseline is not (its
// few rows of data then show what they hold).
TEST(ScratchPicture, AProgressiveJpegThatWouldExhaustMemoryIsRefused) {
    TempDir dir;
    const std::filesystem::path scratch = dir.path() / "scratch";
    std::filesystem::create_directory(scratch);
    const VImage colours = vipsOf(testing::noisy(64, 48));
    colours.jpegsave(dir.file("progressive.jpg").c_str(),
                     VImage::option()->set("interlace", true)->set("Q", 80));
    saveJpeg(colours, dir.file("baseline.jpg"));
    for (const auto& [name, marker] :
         {std::pair{"progressive.jpg", 0xC2}, {"baseline.jpg", 0xC0}}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> jpeg = testing::readBytes(dir.file(name));
        const std::uint8_t startOfFrame[] = {0xFF, std::uint8_t(marker)};
        const auto frame =
            std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame));
        ASSERT_NE(frame, jpeg.end());
        for (const int at : {5, 7}) { // height, then width: 20000
            frame[at] = 0x4E;
            frame[at + 1] = 0x20;
        }
        const std::string vast = dir.file(std::string("vast-") + name);
        testing::writeBytes(vast, jpeg);
        for (const auto& decode : std::vector<std::function<void()>>{
                 [&] { loadImageShrunk(vast, {.maxWidth = 400, .maxHeight = 300}); },
                 [&] {
                     if (marker == 0xC2) // the baseline one would fill 1.2 GB of scratch
                         ScratchPicture::decode(vast, scratch.string());
                     else
                         throw ImagingError(Kind::Corrupt, "not tried");
                 },
             }) {
            std::string refusal;
            try {
                decode();
            } catch (const ImagingError& error) {
                if (error.kind() == Kind::TooLarge)
                    refusal = error.what();
            }
            EXPECT_EQ(refusal.find("progressive") != std::string::npos, marker == 0xC2) << refusal;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

// Above the pixel limit the fitted picture is still made, from the file, and looks as the
// one made below it; its size comes from the header alone. Whatever the options ask, a JPEG
// is then read a piece at a time, as nothing else could hold it.
TEST(HugePicture, IsFittedFromItsFileAsBelowTheLimit) {
    TempDir dir;
    saveJpeg(vipsOf(testing::noisy(kWidth, kHeight)), dir.file("turned.jpg"), 6);
    vipsOf(noisyRgba(kWidth, kHeight)).pngsave(dir.file("layers.png").c_str());
    LoadOptions options{.maxWidth = 400, .maxHeight = 300, .bands = true};
    for (const char* name : {"turned.jpg", "layers.png"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const Image reference = loadImageShrunk(path, options);
        const PixelLimit limit(kSmallLimit);
        const std::optional<ImageHeader> header = peekImage(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, kWidth);
        EXPECT_EQ(header->height, kHeight);
        const Image fitted = loadImageShrunk(path, options);
        ASSERT_EQ(fitted.width(), reference.width());
        ASSERT_EQ(fitted.height(), reference.height());
        ASSERT_EQ(fitted.channels(), reference.channels());
        EXPECT_GE(testing::psnr(fitted, reference), 40.0);
        // Fitted into a box that leaves it above the limit, it is too large all the same.
        try {
            loadImageShrunk(path, {.maxWidth = 3000, .maxHeight = 3000});
            ADD_FAILURE() << "a picture above the limit was made";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), Kind::TooLarge) << error.what();
        }
    }
    EXPECT_EQ(loadImageShrunk(dir.file("turned.jpg"), options).width(), 200);

    // CMYK is left to the full decode, which cannot hold such a picture: refused at once.
    saveJpeg(vipsOf(noisyRgba(kWidth, kHeight))
                 .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK)),
             dir.file("ink.jpg"));
    const PixelLimit limit(kSmallLimit);
    try {
        loadImageShrunk(dir.file("ink.jpg"), options);
        ADD_FAILURE() << "a CMYK picture above the limit was made";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), Kind::TooLarge) << error.what();
    }
}

double mean(const Image& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() * image.channels(); ++x)
            sum += image.row(y)[x];
    return sum / (double(image.width()) * image.height() * image.channels());
}

// A pyramidal TIFF whose levels each took the top left pixel of 2 × 2 from the one above, of
// columns white where x % 4 == 2: the full picture averages 64, its first level (half size,
// every other column white) 128, and the smaller levels, all black, 0. Fitted into 400 × 300
// it comes from the first level, the nearest above twice the box, above the limit and below.
TEST(HugePicture, APyramidalTiffIsShrunkFromTheLevelNearestTheBox) {
    TempDir dir;
    const std::string path = dir.file("pyramid.tif");
    ensureVipsStarted();
    (VImage::xyz(kWidth, kHeight)[0] % 4 == 2)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .tiffsave(path.c_str(), VImage::option()
                                    ->set("tile", true)
                                    ->set("pyramid", true)
                                    ->set("region_shrink", VIPS_REGION_SHRINK_NEAREST)
                                    ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
    for (const std::uint64_t limit : {kSmallLimit, kDefaultPixelLimit}) {
        const PixelLimit lowered(limit);
        const Image fitted = loadImageShrunk(path, {.maxWidth = 400, .maxHeight = 300});
        ASSERT_EQ(fitted.width(), 400);
        ASSERT_EQ(fitted.height(), 267);
        EXPECT_NEAR(mean(fitted), 128, 16) << "limit " << limit;
    }
}

} // namespace
} // namespace vistorn::imaging
