// A thumbnail may come from the preview a camera stored in its JPEG, or from one another
// program made, but only where it can stand for the picture: big enough, the same shape,
// made of this version of the file (a preview is judged by the photo's EXIF date against the
// file's last change) and in the colours ours would have.
#include "FixtureImages.h"
#include "imaging/ExifDate.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"
#include "imaging/SharedThumbnails.h"
#include "imaging/SourceProfile.h"
#include "imaging/Thumbnail.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

namespace vistorn::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image image(width, height, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    return image;
}

// A big-endian EXIF block whose first directory points at an EXIF directory holding
// DateTimeOriginal, and holds DateTime itself.
Bytes exifWithSubDirectory(const char* original, const char* modified) {
    Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const auto u16 = [&exif](std::uint32_t v) {
        exif.push_back(std::uint8_t(v >> 8));
        exif.push_back(std::uint8_t(v));
    };
    const auto u32 = [&u16](std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    // First directory at 8: two entries, ends at 38; its date at 38..58; the EXIF directory
    // at 58: one entry, ends at 76; its date at 76..96.
    u16(2);
    u16(0x0132), u16(2), u32(20), u32(38);
    u16(0x8769), u16(4), u32(1), u32(58);
    u32(0);
    exif.insert(exif.end(), modified, modified + 20);
    u16(1);
    u16(0x9003), u16(2), u32(20), u32(76);
    u32(0);
    exif.insert(exif.end(), original, original + 20);
    return exif;
}

TEST(ExifDate, TakesTheDateTakenThenTheDateChanged) {
    const char* taken = "2021:07:04 18:30:05";
    const char* changed = "2023:01:02 03:04:05";
    const Bytes withBoth = exifWithSubDirectory(taken, changed);
    struct Case {
        const char* name;
        Bytes exif;
        std::optional<ExifDate> expected;
    };
    const Case cases[] = {
        {"taken and changed", withBoth, ExifDate{2021, 7, 4, 18, 30, 5}},
        {"changed only", testing::exifWithThumbnail(1, {}, changed), ExifDate{2023, 1, 2, 3, 4, 5}},
        {"an unknown date", exifWithSubDirectory("0000:00:00 00:00:00", "    :  :     :  :  "),
         std::nullopt},
        {"no dates", testing::exifWithOrientation(6), std::nullopt},
        {"cut inside the date", Bytes(withBoth.begin(), withBoth.end() - 8),
         ExifDate{2023, 1, 2, 3, 4, 5}},
        {"not EXIF", Bytes(40, 0x4D), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readExifDate(c.exif), c.expected);
    }
    for (std::size_t at = 0; at < withBoth.size(); ++at) {
        Bytes damaged = withBoth;
        damaged[at] ^= 0xFF;
        (void)readExifDate(damaged); // any bytes are safe
    }
}

// Sets the file's modification time to the EXIF date, as local time, plus `later` seconds.
void setModified(const std::string& path, const char* dateTime, std::time_t later) {
    std::tm local{};
    ASSERT_EQ(std::sscanf(dateTime, "%d:%d:%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                          &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec),
              6);
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&local) + later, 0}, {std::mktime(&local) + later, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(CameraThumbnail, UsedOnlyWhereItCanStandForThePicture) {
    constexpr char kTaken[] = "2024:05:01 12:00:00";
    constexpr std::time_t kDay = 24 * 3600;
    struct Case {
        const char* name;
        int previewWidth, previewHeight;
        int orientation;
        int box;
        bool asked;
        std::time_t changedAfter;
        bool expectPreview;
    };
    const Case cases[] = {
        {"fits", 160, 107, 1, 96, true, 0, true},
        {"fits, turned sideways", 160, 107, 6, 96, true, 60, true},
        {"other proportions", 160, 120, 1, 96, true, 0, false},
        {"smaller than asked", 160, 107, 1, 256, true, 0, false},
        {"not asked for", 160, 107, 1, 96, false, 0, false},
        {"changed days after it was taken", 160, 107, 1, 96, true, 3 * kDay, false},
    };
    const testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is red and its preview blue, so the thumbnail tells which one it is.
        Image picture = solid(1200, 800, 220, 20, 20);
        picture.metadata().exif = testing::exifWithThumbnail(
            c.orientation, encodeJpeg(solid(c.previewWidth, c.previewHeight, 20, 20, 220), {}),
            kTaken);
        picture.setOrientation(c.orientation); // what the saved EXIF block says
        const std::string path = dir.file("photo.jpg");
        saveImage(picture, path, {});
        setModified(path, kTaken, c.changedAfter);

        const Image thumbnail = decodeThumbnail(path, {c.box, c.box, Filter::Lanczos3, c.asked});
        const bool sideways = c.orientation == 6;
        const int fittedLong = std::min(c.box, 1200);
        EXPECT_EQ(sideways ? thumbnail.height() : thumbnail.width(), fittedLong);
        EXPECT_EQ(sideways ? thumbnail.width() : thumbnail.height(),
                  int(std::lround(fittedLong * 2 / 3.0)));
        const std::uint8_t* centre = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
        EXPECT_EQ(centre[2] > centre[0], c.expectPreview)
            << "centre " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        EXPECT_TRUE(thumbnail.metadata().exif.empty());
    }
}

// Thumbnails other programs made, by the freedesktop.org standard: used when they name this
// file and this version of it, are big enough and the photo is sRGB.
TEST(SharedThumbnail, UsedOnlyForThisVersionOfThisFile) {
    const testing::TempDir dir;
    const std::string cache = dir.file("cache");
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    struct Case {
        const char* name;
        const char* folder;
        int width, height;
        bool otherUri, otherTime, tagged;
        int box;
        bool expectShared;
    };
    const Case cases[] = {
        {"this file", "normal", 128, 85, false, false, false, 96, true},
        {"a larger one for a larger box", "large", 256, 171, false, false, false, 200, true},
        {"too small for the box", "normal", 128, 85, false, false, false, 200, false},
        {"made of an older version", "normal", 128, 85, false, true, false, 96, false},
        {"naming another file", "normal", 128, 85, true, false, false, 96, false},
        {"of a photo in Adobe RGB", "normal", 128, 85, false, false, true, 96, false},
        {"of another shape", "normal", 128, 128, false, false, false, 96, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(cache);
        Image photo = solid(1200, 800, 220, 20, 20);
        if (c.tagged)
            photo.metadata().icc =
                *rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256);
        const std::string path = dir.file("photo.jpg");
        saveImage(photo, path, {});
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        const std::string uri = thumbnailUri(c.otherUri ? dir.file("other.jpg") : path);
        const std::string mtime = std::to_string(status.st_mtime - (c.otherTime ? 60 : 0));
        Image thumbnail = solid(c.width, c.height, 20, 20, 220);
        const auto text = [](const std::string& keyword, const std::string& value) {
            PngTextChunk chunk{"tEXt", {keyword.begin(), keyword.end()}};
            chunk.data.push_back(0);
            chunk.data.insert(chunk.data.end(), value.begin(), value.end());
            return chunk;
        };
        thumbnail.metadata().pngText = {text("Thumb::URI", uri), text("Thumb::MTime", mtime)};
        gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, thumbnailUri(path).c_str(), -1);
        const std::string folder = cache + "/thumbnails/" + c.folder;
        std::filesystem::create_directories(folder);
        saveImage(thumbnail, folder + "/" + md5 + ".png", {});
        g_free(md5);

        const Image made = decodeThumbnail(path, {c.box, c.box, Filter::Lanczos3, false});
        EXPECT_EQ(made.width(), c.box);
        const std::uint8_t* centre = made.pixel(made.width() / 2, made.height() / 2);
        EXPECT_EQ(centre[2] > centre[0], c.expectShared);
    }
    if (before)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace vistorn::imaging
