// Questions answered from a file's content: is it a JPEG whatever its name, and is a
// WebP file coded losslessly.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vistorn::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Detection needs three leading bytes: the two-byte prefix alone fails, a different third byte
// fails, and so do empty input and PNG bytes.
TEST(ContentChecks, JpegDataIsKnownByItsStartOfImageMarker) {
    const struct {
        Bytes bytes;
        bool jpeg;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, true},
        {{0xFF, 0xD8, 0xFF}, true},
        {{0xFF, 0xD8}, false},
        {{0xFF, 0xD8, 0x00, 0xE0}, false},
        {{}, false},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJpegData(c.bytes), c.jpeg) << ::testing::PrintToString(c.bytes);
}

// Only content counts: JPEG bytes under any name are a JPEG, while PNG bytes or an empty file
// named .jpg are not.
TEST(ContentChecks, JpegFilesAreKnownWhateverTheirName) {
    testing::TempDir dir;
    const Bytes jpeg = encodeImage(testing::gradient(8, 8), "jpg");
    const Bytes png = encodeImage(testing::gradient(8, 8), "png");
    const struct {
        const char* name;
        const Bytes* bytes;
        bool jpeg;
    } cases[] = {
        {"photo.jpe", &jpeg, true},    {"photo.jif", &jpeg, true}, {"photo.jfif", &jpeg, true},
        {"photo", &jpeg, true},        {"photo.png", &jpeg, true}, {"drawing.jpg", &png, false},
        {"empty.jpg", nullptr, false},
    };
    for (const auto& c : cases) {
        // A null bytes pointer writes an empty file.
        testing::writeBytes(dir.file(c.name), c.bytes ? *c.bytes : Bytes{});
        EXPECT_EQ(isJpegFile(dir.file(c.name)), c.jpeg) << c.name;
    }
    EXPECT_FALSE(isJpegFile(dir.file("missing.jpg")));
    // A directory path must report false rather than throw.
    EXPECT_FALSE(isJpegFile(dir.path().string())) << "a folder";
    // Opening a FIFO with no writer for reading normally blocks, so the test hangs if isJpegFile
    // opens the file without guarding against that.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(isJpegFile(dir.file("pipe.jpg"))) << "and it does not block";
}

// Each chunk is a 4-byte type, a little-endian 32-bit size of the unpadded data, the data itself,
// and one pad byte when the size is odd. For example, 5 data bytes give size 5 plus one pad byte.
void appendChunk(Bytes& out, std::string_view type, const Bytes& data) {
    out.insert(out.end(), type.begin(), type.end());
    const auto size = std::uint32_t(data.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(size >> shift));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        out.push_back(0);
}

Bytes riff(const Bytes& chunks) {
    Bytes out{'R', 'I', 'F', 'F'};
    // The RIFF size counts the "WEBP" tag as well as the chunks, hence +4, so riff({}) gives size
    // 4 in a 12-byte file.
    const auto size = std::uint32_t(chunks.size() + 4);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(size >> shift));
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// An animation whose one frame holds a picture chunk of the given type.
Bytes animation(std::string_view pictureType) {
    Bytes frame(16, 0); // position, size, duration and flags
    // The frame's picture data is five zero bytes, so only the chunk type separates the lossless
    // case from the lossy one.
    appendChunk(frame, pictureType, Bytes(5, 0));
    Bytes chunks;
    // The VP8X and ANIM payloads are all zero, and only their presence and order matter here.
    appendChunk(chunks, "VP8X", Bytes(10, 0));
    appendChunk(chunks, "ANIM", Bytes(6, 0));
    appendChunk(chunks, "ANMF", frame);
    return riff(chunks);
}

TEST(ContentChecks, LosslessWebPIsToldFromLossy) {
    SaveOptions lossless;
    lossless.lossless = true;
    Image withExif = testing::gradient(20, 10);
    withExif.metadata().exif = testing::exifWithOrientation(1); // wraps it in VP8X
    const struct {
        const char* label;
        Bytes bytes;
        bool lossless;
    } cases[] = {
        {"lossy", encodeImage(testing::gradient(20, 10), "webp"), false},
        {"lossy with alpha", encodeImage(testing::gradient(20, 10, 4), "webp"), false},
        {"lossy with EXIF", encodeImage(withExif, "webp"), false},
        {"lossless", encodeImage(testing::gradient(20, 10), "webp", lossless), true},
        {"lossless with alpha", encodeImage(testing::gradient(20, 10, 4), "webp", lossless), true},
        {"lossless with EXIF", encodeImage(withExif, "webp", lossless), true},
        {"lossless animation", animation("VP8L"), true},
        {"lossy animation", animation("VP8 "), false},
        {"PNG", encodeImage(testing::gradient(20, 10), "png"), false},
        {"cut after the header", riff({}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLosslessWebP(c.bytes), c.lossless) << c.label;

    testing::TempDir dir;
    // cases[3] is the lossless entry and cases[0] the lossy one, so reordering the table changes
    // what these files hold.
    testing::writeBytes(dir.file("lossless.webp"), cases[3].bytes);
    testing::writeBytes(dir.file("lossy.webp"), cases[0].bytes);
    EXPECT_TRUE(isLosslessWebPFile(dir.file("lossless.webp")));
    EXPECT_FALSE(isLosslessWebPFile(dir.file("lossy.webp")));
    EXPECT_FALSE(isLosslessWebPFile(dir.file("missing.webp")));
}

TEST(ContentChecks, LosslessWebPSavedLosslesslyKeepsEveryPixel) {
    testing::TempDir dir;
    SaveOptions lossless;
    lossless.lossless = true;
    // Covers noisy RGB and a four-channel gradient with odd sizes.
    for (const Image& source : {testing::noisy(64, 48), testing::gradient(37, 23, 4)}) {
        SCOPED_TRACE(source.channels());
        saveImage(source, dir.file("first.webp"), lossless);
        const Image first = loadImage(dir.file("first.webp"));
        // A failed first round trip ends the test, since every later step starts from `first`.
        ASSERT_TRUE(first.samePixels(source));
        // Saving a decoded lossless WebP again with the option must stay lossless and keep every
        // pixel of the original source.
        saveImage(first, dir.file("second.webp"), lossless);
        EXPECT_TRUE(isLosslessWebPFile(dir.file("second.webp")));
        EXPECT_TRUE(loadImage(dir.file("second.webp")).samePixels(source));
        // Without the option the same picture loses detail.
        saveImage(first, dir.file("lossy.webp"));
        EXPECT_FALSE(loadImage(dir.file("lossy.webp")).samePixels(source));
    }
}

} // namespace
} // namespace vistorn::imaging
