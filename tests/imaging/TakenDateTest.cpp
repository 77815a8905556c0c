// The date a photo was taken, read from the head of its file in every container that keeps
// EXIF: found wherever the container puts it (behind other blocks, past the first read, at
// the end of a WebP), and nothing, never a crash, from a file without one or a damaged one.
#include "imaging/TakenDate.h"

#include "FixtureImages.h"
#include "TakenDateFixtures.h"
#include "imaging/ImageSaver.h"
#include "imaging/PngChunks.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vistorn::imaging {
namespace {

using testing::putBe32;

using Bytes = std::vector<std::uint8_t>;

const char* const kTaken = "2019:11:23 08:15:42";
const ExifDate kExpected{2019, 11, 23, 8, 15, 42};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes encoded(const std::string& extension, const Bytes& exif) {
    return encodeImage(testing::pictureWithExif(exif), extension);
}

// A HEIF or AVIF file as libvips writes it from a JPEG carrying `exif`; empty without the
// vips tool. The program reads these formats but does not write them.
Bytes convertedByVips(const std::string& extension, const Bytes& exif) {
    if (!testing::haveTool("vips"))
        return {};
    testing::TempDir dir;
    const std::string jpeg = dir.file("source.jpg");
    const std::string out = dir.file("out." + extension);
    testing::writeBytes(jpeg, encoded("jpg", exif));
    if (testing::run("vips copy '" + jpeg + "' '" + out + "' >/dev/null 2>&1") != 0)
        return {};
    return testing::readBytes(out);
}

// A JPEG marker segment.
Bytes segment(std::uint8_t marker, const Bytes& payload) {
    Bytes out{0xFF, marker, std::uint8_t((payload.size() + 2) >> 8),
              std::uint8_t(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The JPEG with `segments` put right after its start marker, before its own blocks.
Bytes jpegWithFirst(const Bytes& jpeg, const Bytes& segments) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The PNG with an eXIf chunk (the TIFF structure alone) right after its header chunk.
Bytes pngWithExif(const Bytes& png, const Bytes& exif) {
    Bytes chunk;
    putBe32(chunk, std::uint32_t(exif.size() - 6));
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), exif.begin() + 6, exif.end());
    putBe32(chunk, pngCrc(std::span(chunk).subspan(4)));
    const std::size_t afterHeader = 8 + 8 + 13 + 4;
    Bytes out;
    out.reserve(png.size() + chunk.size()); // also keeps GCC 12 from misreading a bound
    out.insert(out.end(), png.begin(), png.begin() + std::ptrdiff_t(afterHeader));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(afterHeader), png.end());
    return out;
}

Bytes box(const char* type, const Bytes& body) {
    Bytes out;
    putBe32(out, std::uint32_t(body.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A HEIF file's boxes as phones lay them out: the item list first, then the data with the
// Exif item after a large picture item, which must not be read.
Bytes heifWithExifItem(const Bytes& exif, int ilocVersion) {
    const Bytes ftyp = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
    Bytes infePicture{2, 0, 0, 0, 0, 1, 0, 0, 'h', 'v', 'c', '1'};
    Bytes infeExif{2, 0, 0, 0, 0, 2, 0, 0, 'E', 'x', 'i', 'f'};
    const Bytes iinf =
        box("iinf", joined({{0, 0, 0, 0, 0, 2}, box("infe", infePicture), box("infe", infeExif)}));
    const Bytes picture(100000, 0x33);
    Bytes item{0, 0, 0, 6}; // the TIFF header follows "Exif\0\0"
    item.insert(item.end(), exif.begin(), exif.end());
    // Offsets are counted from the file's start, once the item list's size is known.
    const auto iloc = [&](std::uint32_t dataStart) {
        Bytes body{std::uint8_t(ilocVersion), 0, 0, 0, 0x44, 0x00, 0, 2};
        for (std::uint32_t id : {1u, 2u}) {
            body.push_back(0);
            body.push_back(std::uint8_t(id));
            if (ilocVersion == 1)
                body.insert(body.end(), {0, 0});   // construction method 0: in the file
            body.insert(body.end(), {0, 0, 0, 1}); // data reference, one extent
            putBe32(body, id == 1 ? dataStart : dataStart + std::uint32_t(picture.size()));
            putBe32(body, std::uint32_t(id == 1 ? picture.size() : item.size()));
        }
        return box("iloc", body);
    };
    const auto meta = [&](std::uint32_t dataStart) {
        return box("meta",
                   joined({{0, 0, 0, 0}, box("hdlr", Bytes(25, 0)), iinf, iloc(dataStart)}));
    };
    const std::uint32_t dataStart = std::uint32_t(ftyp.size() + meta(0).size() + 8);
    return joined({ftyp, meta(dataStart), box("mdat", joined({picture, item}))});
}

// A Fujifilm raw file's header, which gives the place of the camera JPEG inside the file.
Bytes fujiRaw(const Bytes& jpeg) {
    Bytes out(100, 0);
    const char mark[] = "FUJIFILMCCD-RAW 0201FF383501";
    std::copy(mark, mark + sizeof mark - 1, out.begin());
    out.resize(84);
    putBe32(out, 100);
    putBe32(out, std::uint32_t(jpeg.size()));
    out.resize(100, 0);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    out.resize(out.size() + 5000, 0x11); // the sensor data
    return out;
}

struct DateCase {
    const char* what;
    Bytes file;
    std::optional<ExifDate> expected;
};

std::vector<DateCase> cases() {
    const Bytes exif = testing::exifTaken(kTaken);
    const Bytes jpeg = encoded("jpg", exif);
    const Bytes xmp = [] {
        const std::string text =
            std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
        return Bytes(text.begin(), text.end());
    }();
    const Bytes tiff(exif.begin() + 6, exif.end());
    return {
        {"JPEG", jpeg, kExpected},
        {"JPEG, big-endian EXIF", encoded("jpg", testing::exifTaken(kTaken, 0, true)), kExpected},
        {"JPEG whose date lies 30 KB into its EXIF block",
         encoded("jpg", testing::exifTaken(kTaken, 30000)), kExpected},
        {"JPEG with a 60 KB block and an XMP block before its EXIF",
         jpegWithFirst(jpeg, joined({segment(0xE2, Bytes(60000, 7)), segment(0xE1, xmp)})),
         kExpected},
        {"JPEG without EXIF", encoded("jpg", {}), std::nullopt},
        {"JPEG whose EXIF has no date", encoded("jpg", testing::exifWithOrientation(6)),
         std::nullopt},
        {"PNG with eXIf", pngWithExif(encoded("png", {}), exif), kExpected},
        {"PNG without eXIf", encoded("png", {}), std::nullopt},
        {"WebP, EXIF after the picture", encoded("webp", exif), kExpected},
        {"WebP without EXIF", encoded("webp", {}), std::nullopt},
        {"AVIF", convertedByVips("avif", exif), kExpected},
        {"HEIC", convertedByVips("heic", exif), kExpected},
        {"HEIF, Exif item after 100 KB of picture", heifWithExifItem(exif, 0), kExpected},
        {"HEIF, item locations of version 1", heifWithExifItem(exif, 1), kExpected},
        {"TIFF", tiff, kExpected},
        {"Fujifilm raw", fujiRaw(jpeg), kExpected},
        {"text", Bytes(3000, 'x'), std::nullopt},
        {"empty", Bytes(), std::nullopt},
    };
}

TEST(TakenDate, FoundInEveryContainerThatKeepsExif) {
    testing::TempDir dir;
    for (const DateCase& c : cases()) {
        SCOPED_TRACE(c.what);
        if (c.file.empty() && c.expected)
            GTEST_SKIP() << "the vips tool is needed to write " << c.what;
        const std::string path = dir.file("photo");
        testing::writeBytes(path, c.file);
        EXPECT_EQ(readTakenDate(path), c.expected);
    }
}

TEST(TakenDate, DamagedOrCutShortFilesGiveNothingOrTheDate) {
    testing::TempDir dir;
    const std::string path = dir.file("photo");
    for (const DateCase& c : cases()) {
        SCOPED_TRACE(c.what);
        // Cut at every length up to the date and a little beyond: nothing, or the date.
        const std::size_t step = std::max<std::size_t>(1, c.file.size() / 400);
        for (std::size_t length = 0; length < c.file.size(); length += step) {
            testing::writeBytes(path,
                                Bytes(c.file.begin(), c.file.begin() + std::ptrdiff_t(length)));
            const std::optional<ExifDate> date = readTakenDate(path);
            EXPECT_TRUE(!date || date == c.expected) << "cut at " << length;
        }
        // Every byte of the first 600 turned round in turn: any answer but a crash.
        for (std::size_t at = 0; at < std::min<std::size_t>(600, c.file.size()); ++at) {
            Bytes damaged = c.file;
            damaged[at] ^= 0xFF;
            testing::writeBytes(path, damaged);
            (void)readTakenDate(path);
        }
    }
}

TEST(TakenDate, NothingFromWhatIsNoRegularFile) {
    testing::TempDir dir;
    EXPECT_EQ(readTakenDate(dir.file("missing.jpg")), std::nullopt);
    EXPECT_EQ(readTakenDate(dir.path().string()), std::nullopt);
    const std::string fifo = dir.file("pipe.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readTakenDate(fifo), std::nullopt); // refused at once, never waited on
}

} // namespace
} // namespace vistorn::imaging
