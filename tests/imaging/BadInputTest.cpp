// Damaged, hostile and odd files: each gives a clear error of the right kind, nothing
// crashes, nothing blocks, and no save leaves a file behind.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::imaging {
namespace {

using Kind = ImagingError::Kind;
using testing::TempDir;

// Loads the file expecting an ImagingError and returns its kind, after checking that the message
// is not empty. If the load succeeds it records a failure and returns CannotWrite, a kind no
// caller here expects, so the caller's comparison fails as well.
Kind kindOfLoading(const std::string& path) {
    try {
        loadImage(path);
    } catch (const ImagingError& error) {
        EXPECT_NE(std::string(error.what()), "");
        return error.kind();
    }
    ADD_FAILURE() << path << " loaded";
    return Kind::CannotWrite;
}

TEST(BadInput, ZeroByteFileIsCorrupt) {
    TempDir dir;
    testing::writeBytes(dir.file("empty.jpg"), {});
    EXPECT_EQ(kindOfLoading(dir.file("empty.jpg")), Kind::Corrupt);
}

// Cut every format at 10, 50 and 99 per cent of its length.
TEST(BadInput, TruncatedFilesAreErrors) {
    TempDir dir;
    // One noisy 64 × 48 picture is saved in every format, so each cut file starts from real
    // encoded data.
    const Image image = testing::noisy(64, 48);
    for (const char* ext :
         {"jpg", "png", "gif", "bmp", "pcx", "tga", "tif", "ppm", "webp", "jp2", "ico", "wbmp"}) {
        const std::string whole = dir.file(std::string("whole.") + ext);
        // GIF is saved from a copy reduced to 64 colours; every other format takes the noisy
        // picture as it is.
        saveImage(ext == std::string("gif") ? reduceColors(image, 64, false) : image, whole);
        const auto bytes = testing::readBytes(whole);
        for (int percent : {10, 50, 99}) {
            SCOPED_TRACE(std::string(ext) + " at " + std::to_string(percent) + "%");
            const std::string cut = dir.file(std::to_string(percent) + "." + ext);
            // The kept length is worked in long; a 1000-byte file at 99 per cent keeps its first
            // 990 bytes.
            testing::writeBytes(
                cut, {bytes.begin(), bytes.begin() + long(bytes.size()) * percent / 100});
            const Kind kind = kindOfLoading(cut);
            // Either kind passes: the test asks only that a cut file is refused as damaged or as
            // no image, never loaded.
            EXPECT_TRUE(kind == Kind::Corrupt || kind == Kind::NotAnImage) << kindName(kind);
        }
    }
}

TEST(BadInput, RandomBytesAreNotAnImage) {
    TempDir dir;
    std::vector<std::uint8_t> noise(4096);
    std::uint32_t state = 7;
    for (auto& b : noise) {
        // A linear congruential step with a fixed seed, so the noise is the same on every run;
        // only the top byte is kept, as the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        b = std::uint8_t(state >> 24);
    }
    noise[0] = 0x42; // never a signature by accident
    noise[1] = 0x00;
    // All four names hold the same bytes, so the extension alone must not make the loader call
    // them an image.
    for (const char* name : {"noise.jpg", "noise.png", "noise.bmp", "noise.xyz"}) {
        testing::writeBytes(dir.file(name), noise);
        EXPECT_EQ(kindOfLoading(dir.file(name)), Kind::NotAnImage) << name;
    }
}

TEST(BadInput, ContentDecidesOverTheExtension) {
    TempDir dir;
    saveImage(testing::gradient(20, 10), dir.file("real.png"));
    // The PNG bytes now sit under a .jpg name; the load must still succeed and give the width of
    // 20.
    std::filesystem::rename(dir.file("real.png"), dir.file("mislabelled.jpg"));
    const Image image = loadImage(dir.file("mislabelled.jpg"));
    EXPECT_EQ(image.width(), 20);

    testing::writeBytes(dir.file("text.png"), {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(kindOfLoading(dir.file("text.png")), Kind::NotAnImage);
}

// JPEG SOF declaring 60000 × 60000 in a file of a few hundred bytes.
std::vector<std::uint8_t> jpegDeclaring(int width, int height) {
    auto bytes = encodeImage(testing::gradient(16, 16), "jpg");
    // Starting at 2 skips the FF D8 start marker. After an FF C0 frame marker come a two-byte
    // length and a precision byte, then height and width as big-endian 16-bit values at +5 to +8.
    // 60000 is 0xEA60, stored as 0xEA then 0x60. If no such marker is found, the bytes come back
    // unchanged.
    for (std::size_t i = 2; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = std::uint8_t(height >> 8);
            bytes[i + 6] = std::uint8_t(height);
            bytes[i + 7] = std::uint8_t(width >> 8);
            bytes[i + 8] = std::uint8_t(width);
            break;
        }
    return bytes;
}

TEST(BadInput, DecompressionBombsAreRefusedBeforeAllocating) {
    TempDir dir;
    testing::writeBytes(dir.file("bomb.jpg"), jpegDeclaring(60000, 60000));
    EXPECT_EQ(kindOfLoading(dir.file("bomb.jpg")), Kind::TooLarge);

    // The same for the hand-written decoders and a vips one: patch the stored size.
    auto bmp = encodeImage(testing::gradient(8, 8), "bmp");
    // BMP keeps width at offset 18 and height at 22 as little-endian 32-bit values, so 60000
    // (0xEA60) is written low byte first.
    bmp[18] = 0x60, bmp[19] = 0xEA, bmp[20] = 0, bmp[21] = 0; // width 60000
    bmp[22] = 0x60, bmp[23] = 0xEA, bmp[24] = 0, bmp[25] = 0; // height 60000
    testing::writeBytes(dir.file("bomb.bmp"), bmp);
    EXPECT_EQ(kindOfLoading(dir.file("bomb.bmp")), Kind::TooLarge);

    auto png = encodeImage(testing::gradient(8, 8), "png");
    // IHDR holds width at 16 and height at 20, big-endian. The chunk's CRC is left as it was and
    // no longer matches, so a decoder that checks it may call the file Corrupt; hence both kinds
    // are accepted below.
    png[16] = 0, png[17] = 0, png[18] = 0xEA, png[19] = 0x60; // IHDR width
    png[20] = 0, png[21] = 0, png[22] = 0xEA, png[23] = 0x60; // IHDR height
    testing::writeBytes(dir.file("bomb.png"), png);
    const Kind pngKind = kindOfLoading(dir.file("bomb.png"));
    EXPECT_TRUE(pngKind == Kind::TooLarge || pngKind == Kind::Corrupt) << kindName(pngKind);

    auto tga = encodeImage(testing::gradient(8, 8), "tga");
    // TGA stores width at 12 and height at 14 as little-endian 16-bit values, each 0xEA60.
    tga[12] = 0x60, tga[13] = 0xEA, tga[14] = 0x60, tga[15] = 0xEA;
    testing::writeBytes(dir.file("bomb.tga"), tga);
    EXPECT_EQ(kindOfLoading(dir.file("bomb.tga")), Kind::TooLarge);
}

TEST(BadInput, PixelLimitIsASetting) {
    TempDir dir;
    saveImage(testing::gradient(100, 100), dir.file("ten-thousand.png"));
    // 100 × 100 is 10000 pixels: a limit of 9999 refuses it and 10000 admits it, so a picture
    // exactly at the limit loads.
    setPixelLimit(9999);
    EXPECT_EQ(kindOfLoading(dir.file("ten-thousand.png")), Kind::TooLarge);
    setPixelLimit(10000);
    EXPECT_NO_THROW(loadImage(dir.file("ten-thousand.png")));
    // Put back the default so later tests do not run under this limit.
    setPixelLimit(kDefaultPixelLimit);
}

TEST(BadInput, FifoNamedLikeAnImageNeverBlocks) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.jpg");
    // A FIFO with no writer; opening it for reading would wait for one, so the loader must refuse
    // it as CannotOpen instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(kindOfLoading(fifo), Kind::CannotOpen);
    EXPECT_THROW(readImageInfo(fifo), ImagingError);
}

TEST(BadInput, MissingFilesAndFoldersCannotBeOpened) {
    TempDir dir;
    EXPECT_EQ(kindOfLoading(dir.file("missing.png")), Kind::CannotOpen);
    EXPECT_EQ(kindOfLoading(dir.path().string()), Kind::CannotOpen) << "a folder";
}

TEST(BadInput, UnreadableFilesCannotBeOpened) {
    TempDir dir;
    // Root bypasses file permissions, so perms::none below would not stop the read.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file; unreadable files cannot be made";
    saveImage(testing::gradient(4, 4), dir.file("locked.png"));
    std::filesystem::permissions(dir.file("locked.png"), std::filesystem::perms::none);
    EXPECT_EQ(kindOfLoading(dir.file("locked.png")), Kind::CannotOpen);
}

TEST(BadInput, MetafilesOfTheEnhancedKindAreUnsupported) {
    TempDir dir;
    // Record type 1 at offset 0 and the " EMF" signature at offset 40, all else zero, so the file
    // is known as EMF and refused as unsupported rather than as no image.
    std::vector<std::uint8_t> emf(88, 0);
    emf[0] = 1;
    emf[40] = ' ', emf[41] = 'E', emf[42] = 'M', emf[43] = 'F';
    testing::writeBytes(dir.file("drawing.emf"), emf);
    EXPECT_EQ(kindOfLoading(dir.file("drawing.emf")), Kind::UnsupportedFormat);
}

TEST(BadInput, UnwritableFormatsWriteNothing) {
    TempDir dir;
    const Image image = testing::gradient(8, 8);
    for (const char* name :
         {"out.emf", "out.wmf", "out.nef", "out.dcx", "out.txt", "noextension"}) {
        try {
            saveImage(image, dir.file(name));
            ADD_FAILURE() << name << " was written";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), Kind::UnsupportedFormat) << name;
        }
        // Neither the named file nor, checked after the loop, any other file in the folder may be
        // left by a refused save.
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(BadInput, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("old.ico");
    // These three bytes must survive the failed save unchanged.
    testing::writeBytes(path, {9, 9, 9});
    EXPECT_THROW(saveImage(testing::gradient(300, 10), path), ImagingError); // too big for ICO
    EXPECT_EQ(testing::readBytes(path), (std::vector<std::uint8_t>{9, 9, 9}));

    const std::string readOnly = dir.file("readonly.png");
    saveImage(testing::gradient(4, 4), readOnly);
    const auto before = testing::readBytes(readOnly);
    // With only owner read permission the save must fail as CannotWrite and leave the old bytes in
    // place.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    try {
        saveImage(testing::gradient(6, 6), readOnly);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), Kind::CannotWrite);
    }
    EXPECT_EQ(testing::readBytes(readOnly), before);
}

TEST(BadInput, SavingIntoAMissingFolderIsCannotWrite) {
    TempDir dir;
    try {
        // Missing folders on the way are not created; the save fails as CannotWrite.
        saveImage(testing::gradient(4, 4), dir.file("no/such/folder/x.png"));
        ADD_FAILURE() << "saved";
    } catch (const ImagingError& error) {
        EXPECT_EQ(error.kind(), Kind::CannotWrite);
    }
}

} // namespace
} // namespace vistorn::imaging
