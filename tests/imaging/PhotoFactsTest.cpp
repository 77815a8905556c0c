// The Image Information panel's facts of a file, read back from files written here: the
// camera's record from EXIF blocks exiv2 writes, the picture's facts for several formats, and
// damaged or hostile camera data, which must cost its lines and nothing else.

#include "imaging/PhotoFacts.h"

#include "AnimationFixtures.h"
#include "ColourFixtures.h"
#include "ExifFixtures.h"
#include "FixtureImages.h"
#include "imaging/ExivLock.h"
#include "imaging/Imaging.h"

#include <cstdlib>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

namespace vistorn::imaging {

// Google Test prints values in failure messages through a PrintTo found by argument-dependent
// lookup, so it sits in FactLine's own namespace and not in the unnamed one below.
void PrintTo(const FactLine& line, std::ostream* out) {
    *out << '{' << line.label << ": " << line.value << '}';
}

namespace {

using testing::ExifTags;

// A small JPEG carrying `exif` as its APP1 block, as a camera writes it.
std::string jpegWithExif(const testing::TempDir& folder, const std::string& name,
                         std::vector<std::uint8_t> exif) {
    // The picture is always 96 × 64, which lets the tests check the Pixels line whatever the EXIF
    // block holds.
    Image image = testing::gradient(96, 64);
    image.metadata().exif = std::move(exif);
    const std::string path = folder.file(name);
    // The EXIF reaches the file through saveImage, so the file holds the block as the saver writes
    // it.
    saveImage(image, path);
    return path;
}

const FactGroup* groupOf(const std::vector<FactGroup>& groups, const std::string& title) {
    // Returns the first group with that title, or null. The pointer stays valid only while groups
    // lives.
    for (const FactGroup& group : groups)
        if (group.title == title)
            return &group;
    return nullptr;
}

std::vector<FactLine> linesOf(const std::vector<FactGroup>& groups, const std::string& title) {
    const FactGroup* group = groupOf(groups, title);
    // A missing group gives an empty list, the same as a group with no lines; callers that must
    // tell the two apart check groupOf as well.
    return group ? group->lines : std::vector<FactLine>();
}

std::vector<FactGroup> describeFile(const std::string& path) {
    // Name and folder are fixed strings, since the callers look only at the Image and Camera
    // groups.
    return describePhotoFacts(readPhotoFacts(path), "name", "folder");
}

struct CameraCase {
    // Also used as the test name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    ExifTags tags;
    std::vector<FactLine> camera; // the camera group's lines; none for no group
};

class CameraLines : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraLines, AreReadFromTheExifBlockOfAJpeg) {
    testing::TempDir folder;
    const std::string path =
        jpegWithExif(folder, "camera.jpg", testing::exifBlock(GetParam().tags));
    const std::vector<FactGroup> groups = describeFile(path);
    EXPECT_EQ(linesOf(groups, "Camera"), GetParam().camera);
    // Tells a missing camera group from one that is present but empty, which linesOf alone cannot
    // do.
    EXPECT_EQ(groupOf(groups, "Camera") != nullptr, !GetParam().camera.empty());
    // The picture's own facts do not depend on the camera's.
    EXPECT_EQ(linesOf(groups, "Image").at(1), (FactLine{"Pixels", "96 × 64"}));
}

// Exposures of a second or more show as decimals (13/10 gives 1.3 s) and shorter ones as a reduced
// fraction (4/1000 gives 1/250 s). f-numbers drop a zero tenth (8/1 gives f/8). A position turns
// degrees, minutes and seconds into degrees with the letter kept: 33 + 51/60 + 35.4/3600 =
// 33.8598° S. In the nonsense case a single bad latitude removes the whole Position line, although
// the longitude is fine.
const CameraCase cameraCases[] = {
    {"FullRecord",
     testing::cameraTags(),
     {{"Make", "FUJIFILM"},
      {"Model", "X100V"},
      {"Lens", "23mm F2"},
      {"Exposure", "1/250 s"},
      {"Aperture", "f/2.8"},
      {"ISO", "400"},
      {"Focal length", "23 mm (35 mm equivalent: 35 mm)"},
      {"Flash", "Did not fire"},
      {"Taken", "2023-06-01 14:30:05"},
      {"Position", "48.8584° N, 2.2945° E"}}},
    {"LongExposureWithoutFlash",
     {{"Exif.Photo.ExposureTime", "13/10"},
      {"Exif.Photo.FNumber", "8/1"},
      {"Exif.Photo.Flash", "32"}},
     {{"Exposure", "1.3 s"}, {"Aperture", "f/8"}, {"Flash", "No flash"}}},
    {"FastShutterAndFlashFired",
     {{"Exif.Photo.ExposureTime", "1/8000"},
      {"Exif.Photo.FNumber", "56/10"},
      {"Exif.Photo.Flash", "25"}},
     {{"Exposure", "1/8000 s"}, {"Aperture", "f/5.6"}, {"Flash", "Fired"}}},
    {"ExposureNotInItsLowestTerms",
     {{"Exif.Photo.ExposureTime", "4/1000"}, {"Exif.Photo.ISOSpeedRatings", "12800"}},
     {{"Exposure", "1/250 s"}, {"ISO", "12800"}}},
    {"WholeSeconds", {{"Exif.Photo.ExposureTime", "30/1"}}, {{"Exposure", "30 s"}}},
    {"SouthAndWest",
     {{"Exif.GPSInfo.GPSLatitudeRef", "S"},
      {"Exif.GPSInfo.GPSLatitude", "33/1 51/1 3540/100"},
      {"Exif.GPSInfo.GPSLongitudeRef", "W"},
      {"Exif.GPSInfo.GPSLongitude", "70/1 40/1 0/1"}},
     {{"Position", "33.8598° S, 70.6667° W"}}},
    {"OnlyTheEquivalentFocalLength",
     {{"Exif.Photo.FocalLengthIn35mmFilm", "28"}},
     {{"Focal length", "28 mm (35 mm equivalent)"}}},
    {"TextsTrimmed",
     {{"Exif.Image.Make", "  Canon  "}, {"Exif.Image.Model", "Canon EOS R5 "}},
     {{"Make", "Canon"}, {"Model", "Canon EOS R5"}}},
    // Values no camera records: a zero exposure, a zero denominator, no ISO, a latitude past
    // the pole. Each is left out rather than shown as nonsense.
    {"NonsenseLeftOut",
     {{"Exif.Image.Make", "Canon"},
      {"Exif.Photo.ExposureTime", "0/1"},
      {"Exif.Photo.FNumber", "28/0"},
      {"Exif.Photo.ISOSpeedRatings", "0"},
      {"Exif.GPSInfo.GPSLatitudeRef", "N"},
      {"Exif.GPSInfo.GPSLatitude", "95/1 0/1 0/1"},
      {"Exif.GPSInfo.GPSLongitudeRef", "E"},
      {"Exif.GPSInfo.GPSLongitude", "2/1 0/1 0/1"}},
     {{"Make", "Canon"}}},
    // An orientation is no camera data: the file shows no camera group.
    {"OrientationOnly", {{"Exif.Image.Orientation", "1"}}, {}},
};

// Names each instance after its case, for example
// PhotoFacts/CameraLines.AreReadFromTheExifBlockOfAJpeg/SouthAndWest.
INSTANTIATE_TEST_SUITE_P(PhotoFacts, CameraLines, ::testing::ValuesIn(cameraCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The timestamps are checked in UTC, whatever zone the machine runs in.
class InUtc {
public:
    InUtc() {
        // Keeps the current zone so the destructor can put it back; tzset makes the C library read
        // TZ again for later local-time conversions.
        if (const char* zone = std::getenv("TZ"))
            saved = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~InUtc() {
        // A zone that was unset before is restored by unsetting TZ, not by setting it to an empty
        // string.
        if (saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved.c_str(), 1);
        tzset();
    }

private:
    std::string saved;
};

void setModified(const std::string& path, std::time_t seconds) {
    // The first time is the access time and the second the modification time; both get the same
    // whole second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // An ASSERT inside a void helper ends only the helper, so the test goes on after a failure
    // here.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PhotoFacts, AFileWithoutExifHasFileAndImageLinesAndNoCameraGroup) {
    // Declared first, so UTC holds for every read and describe below and the zone goes back when
    // the test ends.
    const InUtc utc;
    testing::TempDir folder;
    const std::string path = folder.file("plain.jpg");
    saveImage(testing::gradient(300, 200), path);
    setModified(path, 1614834367); // 2021-03-04 05:06:07 UTC
    // Read after the save, so the expected Size line uses the real size of the file.
    const auto size = std::filesystem::file_size(path);
    const std::vector<FactGroup> groups =
        describePhotoFacts(readPhotoFacts(path), "plain.jpg", "/pictures/2021");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, "File");
    // Size shows the count with grouping and the kilobytes rounded to nearest: 5,000 bytes give
    // (5000 + 512) / 1024 = 5 KB.
    EXPECT_EQ(groups[0].lines,
              (std::vector<FactLine>{{"Name", "plain.jpg"},
                                     {"Folder", "/pictures/2021"},
                                     {"Size", groupedNumber(size) + " bytes (" +
                                                  std::to_string((size + 512) / 1024) + " KB)"},
                                     {"Modified", "2021-03-04 05:06:07"}}));
    EXPECT_EQ(groups[1].title, "Image");
    // 300 × 200 = 60,000 pixels show with one decimal as 0.1 megapixels, and three 8-bit channels
    // give 24 bits a pixel. A file with no profile says sRGB (assumed).
    EXPECT_EQ(groups[1].lines, (std::vector<FactLine>{{"Format", "JPEG"},
                                                      {"Pixels", "300 × 200"},
                                                      {"Megapixels", "0.1"},
                                                      {"Bits per sample", "8 (24 per pixel)"},
                                                      {"Colour profile", "sRGB (assumed)"}}));
}

// A PPM of 65535 levels: 16 bits a sample, as the file stores them.
std::vector<std::uint8_t> sixteenBitPpm(int width, int height) {
    // A largest value of 65535 makes every sample two bytes, so an RGB pixel takes six.
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    // The pixel data follows the header and is filled with 0x7f; 40 × 30 pixels need 7,200 bytes.
    bytes.resize(bytes.size() + std::size_t(width) * height * 6, 0x7f);
    return bytes;
}

std::vector<std::uint8_t> threeFrameGif() {
    testing::GifAnimation animation;
    animation.screenWidth = 20;
    animation.screenHeight = 10;
    // Two palette colours; the three frames cover the whole screen and alternate between index 0
    // and index 1.
    animation.palette = {{0, 0, 0}, {255, 0, 0}};
    for (int i = 0; i < 3; ++i)
        animation.frames.push_back(testing::gifFrame(0, 0, 20, 10, std::uint8_t(i % 2)));
    return testing::writeGif(animation);
}

TEST(PhotoFacts, ThePictureIsDescribedAsItsFileStoresItAndAsItIsShown) {
    testing::TempDir folder;
    const std::string turned = folder.file("turned.jpg");
    {
        Image image = testing::gradient(300, 200);
        // Stored as 300 × 200 with orientation 6, so the Pixels line must give the picture as
        // shown, 200 × 300.
        image.metadata().exif = testing::exifWithOrientation(6);
        image.setOrientation(6);
        saveImage(image, turned);
    }
    const std::string tagged = folder.file("tagged.jpg");
    {
        // Too large for one JPEG marker: the name comes from the profile put together again.
        Image image = testing::gradient(64, 64);
        image.metadata().icc = testing::largeAdobeRgbProfile();
        saveImage(image, tagged);
    }
    const std::string taggedPng = folder.file("tagged.png");
    {
        Image image = testing::gradient(64, 64);
        image.metadata().icc = testing::displayP3Profile();
        saveImage(image, taggedPng);
    }
    const std::string grey = folder.file("grey.png");
    saveImage(testing::gradient(50, 40, 1), grey);
    const std::string deep = folder.file("deep.ppm");
    testing::writeBytes(deep, sixteenBitPpm(40, 30));
    const std::string frames = folder.file("frames.gif");
    testing::writeBytes(frames, threeFrameGif());

    // None of these files carries camera tags (the turned JPEG's EXIF holds only an orientation),
    // so each case also expects no camera group. 64 × 64 = 4,096 pixels round to 0.0 megapixels,
    // and only the GIF has a Frames line.
    const struct {
        std::string path;
        std::vector<FactLine> image;
    } cases[] = {
        {turned,
         {{"Format", "JPEG"},
          {"Pixels", "200 × 300"},
          {"Megapixels", "0.1"},
          {"Bits per sample", "8 (24 per pixel)"},
          {"Colour profile", "sRGB (assumed)"}}},
        {tagged,
         {{"Format", "JPEG"},
          {"Pixels", "64 × 64"},
          {"Megapixels", "0.0"},
          {"Bits per sample", "8 (24 per pixel)"},
          {"Colour profile", "Adobe RGB (1998) with large tables"}}},
        {taggedPng,
         {{"Format", "PNG"},
          {"Pixels", "64 × 64"},
          {"Megapixels", "0.0"},
          {"Bits per sample", "8 (24 per pixel)"},
          {"Colour profile", "Display P3 made in the test"}}},
        {grey,
         {{"Format", "PNG"},
          {"Pixels", "50 × 40"},
          {"Megapixels", "0.0"},
          {"Bits per sample", "8 (8 per pixel)"},
          {"Colour profile", "sRGB (assumed)"}}},
        {deep,
         {{"Format", "PNM"},
          {"Pixels", "40 × 30"},
          {"Megapixels", "0.0"},
          {"Bits per sample", "16 (48 per pixel)"},
          {"Colour profile", "sRGB (assumed)"}}},
        {frames,
         {{"Format", "GIF"},
          {"Pixels", "20 × 10"},
          {"Megapixels", "0.0"},
          {"Bits per sample", "1 (1 per pixel)"},
          {"Colour profile", "sRGB (assumed)"},
          {"Frames", "3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<FactGroup> groups = describeFile(c.path);
        EXPECT_EQ(linesOf(groups, "Image"), c.image);
        EXPECT_EQ(groupOf(groups, "Camera"), nullptr);
    }
}

TEST(PhotoFacts, AFileThatIsNoImageKeepsItsFileLinesAndSaysWhy) {
    testing::TempDir folder;
    const std::string path = folder.file("notes.jpg");
    // 5,000 bytes of text under a .jpg name, so the read must fail on the content.
    testing::writeBytes(path, std::vector<std::uint8_t>(5000, 'x'));
    const PhotoFacts facts = readPhotoFacts(path);
    EXPECT_FALSE(facts.error.empty());
    const std::vector<FactGroup> groups = describePhotoFacts(facts, "notes.jpg", "/tmp");
    // The File lines come from the file system and stay. Size is the third line, after Name and
    // Folder.
    EXPECT_EQ(linesOf(groups, "File").at(2), (FactLine{"Size", "5,000 bytes (5 KB)"}));
    const std::vector<FactLine> image = linesOf(groups, "Image");
    ASSERT_EQ(image.size(), 1u);
    // The Image group shrinks to one Problem line.
    EXPECT_EQ(image[0].label, "Problem");

    // A file that does not exist also gives an error, and no camera group.
    const PhotoFacts gone = readPhotoFacts(folder.file("gone.jpg"));
    EXPECT_FALSE(gone.error.empty());
    EXPECT_EQ(groupOf(describePhotoFacts(gone, "gone.jpg", "/tmp"), "Camera"), nullptr);
}

// exiv2 reports what it cannot read on stderr; the hostile blocks would fill the log.
class QuietExiv2 {
public:
    // Stores the current log level, then mutes. The level is process-wide, so the destructor puts
    // it back for the tests that follow.
    QuietExiv2() : level(Exiv2::LogMsg::level()) { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
    ~QuietExiv2() { Exiv2::LogMsg::setLevel(level); }

private:
    Exiv2::LogMsg::Level level;
};

// Every cut of a real camera block, and blocks of garbage behind a valid TIFF header: read
// without a crash (AddressSanitizer watches the reads) and shown without camera lines.
TEST(PhotoFacts, HostileExifGivesNoCameraLines) {
    const QuietExiv2 quiet;
    const std::vector<std::uint8_t> real = testing::exifBlock(testing::cameraTags());
    // Every prefix of the real block, from empty to one byte short. The results are not checked;
    // the reads only have to stay in bounds.
    for (std::size_t size = 0; size < real.size(); ++size)
        (void)readCameraFacts(std::span(real).first(size));
    // Cut inside the first directory, before any value it points at.
    for (const std::size_t size : {6u, 10u, 14u, 20u, 30u})
        EXPECT_TRUE(readCameraFacts(std::span(real).first(size)).empty()) << size;

    std::vector<std::vector<std::uint8_t>> hostile;
    // A fixed seed, so the garbage is the same on every run and a failure can be reproduced.
    std::uint32_t state = 12345;
    for (int i = 0; i < 40; ++i) {
        // A valid little-endian TIFF header whose first directory is at offset 8, right after it,
        // so the garbage is read as directory entries.
        std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
        // Block sizes grow from 200 to 200 + 39 · 37 = 1,643 bytes over the 40 blocks.
        for (int b = 0; b < 200 + i * 37; ++b) {
            // A linear congruential step. The top byte is used because the low bits of such a
            // generator repeat over short cycles.
            state = state * 1664525u + 1013904223u;
            block.push_back(std::uint8_t(state >> 24));
        }
        hostile.push_back(std::move(block));
    }
    // A directory claiming 65535 entries, and one whose offset points past the end.
    hostile.push_back({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0xff, 0xff, 1, 2});
    hostile.push_back({'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0x7f, 0xff, 0xff, 0xf0});
    testing::TempDir folder;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        // The block alone must give no camera facts.
        EXPECT_TRUE(readCameraFacts(hostile[i]).empty());
        const std::string path = jpegWithExif(folder, "hostile.jpg", hostile[i]);
        const PhotoFacts facts = readPhotoFacts(path);
        // Inside a JPEG the block must spoil nothing else: the read reports no error and still
        // finds the width of 96.
        EXPECT_TRUE(facts.error.empty()) << facts.error;
        EXPECT_EQ(facts.width, 96);
        EXPECT_EQ(groupOf(describePhotoFacts(facts, "hostile.jpg", "/"), "Camera"), nullptr);
    }
}

// Tags of the wrong type are nonsense for their field and cost only their own line.
TEST(PhotoFacts, ATagOfTheWrongTypeLosesOnlyItsLine) {
    const std::vector<std::uint8_t> exif = [] {
        // The lock is released when the lambda returns, so readCameraFacts below runs without it
        // held.
        std::lock_guard lock(exivMutex());
        Exiv2::ExifData data;
        data["Exif.Image.Model"] = "X100V";
        data["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
        // A number where text belongs, and text where a rational or a count belongs.
        const Exiv2::ULongValue number(77);
        const Exiv2::AsciiValue aperture("f/2.8");
        const Exiv2::AsciiValue speed("fast");
        data.add(Exiv2::ExifKey("Exif.Image.Make"), &number);
        data.add(Exiv2::ExifKey("Exif.Photo.FNumber"), &aperture);
        data.add(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"), &speed);
        Exiv2::Blob blob;
        // Encoded big-endian, then put behind the six bytes that start an APP1 EXIF block.
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, data);
        std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), blob.begin(), blob.end());
        return block;
    }();
    const CameraFacts camera = readCameraFacts(exif);
    // The well-typed tags are read as usual beside the broken ones.
    EXPECT_EQ(camera.model, "X100V");
    EXPECT_EQ(camera.exposureSeconds, 1.0 / 60);
    // Each wrongly typed tag leaves its own field empty rather than showing 77 or a text as its
    // value.
    EXPECT_TRUE(camera.make.empty());
    EXPECT_FALSE(camera.fNumber);
    EXPECT_FALSE(camera.iso);
}

} // namespace
} // namespace vistorn::imaging
