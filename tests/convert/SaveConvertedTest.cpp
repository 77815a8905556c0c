/*
 * Checks SaveConverted end to end: each test saves the picture held by a KvImageEn viewer through
 * SaveConverted, then reads the written file back with the imaging library to check its size,
 * stored depth, colour count, greyness, pixels, profile or bytes. Before every test the fixture
 * writes a 64 x 48 PNG into a temporary folder and loads it into the viewer, so source is both the
 * viewer's picture and the reference the files are compared with. SaveConverted takes width and
 * height by reference and may write back into them; the size tests check those values apart from
 * the file. Other tests confirm that the viewer is left as it was, and that the failing saves
 * shown throw without leaving a file.
 */
#include "convert/SaveConverted.h"

#include "TempFolder.h"
#include "convert/SaveFormats.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/NativeNames.h"
#include "widgets/ImageView.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vistorn;

namespace {

// Over a thousand colours, a colourful left half and a greyish right half, so that
// every reduction, grey conversion and resize shows in the file.
imaging::Image Fixture() {
    // Channel 0 steps with x and channel 1 with y, so each of the 64 x 48 = 3072 pixels has its
    // own colour, well past the 1000 asserted below; no value wraps, the largest being 63 * 4 =
    // 252.
    imaging::Image image(64, 48, 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 5);
            p[2] = std::uint8_t(x < 32 ? 250 - x * 3 : x * 4);
        }
    return image;
}

class SaveConvertedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing the fixture and loading it back makes the viewer's picture hold the same pixels
        // as source. The assertion stops the test here if the load changes them, since every later
        // comparison against source depends on it.
        imaging::saveImage(source, folder.file("source.png").toStdString());
        viewer.Load(folder.file("source.png"));
        ASSERT_TRUE(viewer.Picture().samePixels(source));
    }
    // Saves with the dialog's flags unless told otherwise; returns the file written.
    std::string save(const QString& name, int colors, int width = 64, int height = 48,
                     int flags = SaveNoResize | SaveLanczos, int quality = 85, int smoothing = 0) {
        // width and height are this helper's own copies, so whatever SaveConverted writes back
        // into them is dropped; tests that check those values call SaveConverted directly.
        SaveConverted(viewer, folder.file(name), width, height, colors, quality, smoothing, flags);
        return folder.file(name).toStdString();
    }

    test::TempFolder folder;
    // view is declared before viewer, so it is built first and destroyed last, since viewer is
    // handed its address.
    widgets::ImageView view;
    KvImageEn viewer{&view};
    // source is built when the fixture is constructed, before SetUp writes it out.
    const imaging::Image source = Fixture();
};

// Takes the image's own isGrey answer first; otherwise every pixel must hold three equal channel
// values, and the first unequal pixel gives false.
bool GreyPixels(const imaging::Image& image) {
    if (image.isGrey())
        return true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            if (p[0] != p[1] || p[1] != p[2])
                return false;
        }
    return true;
}

// What a file written for a colour choice holds.
struct Expected {
    int depth;          // bits per pixel as stored
    std::size_t fewest; // colours read back, at least
    std::size_t most;   // and at most
    bool grey;
};

struct FileCase {
    const char* format;
    const char* choice;
    Expected expected;
};

// 2^24, the count of all 24-bit colours, used as an upper bound that places no real limit on the
// lossy JPEG case.
constexpr std::size_t Many = 1u << 24;

TEST_F(SaveConvertedTest, EveryFormatAndColourChoiceWritesWhatWasChosen) {
    const std::size_t sourceColors = imaging::countColors(source);
    ASSERT_GT(sourceColors, 1000u);
    // One expectation for each format and colour choice offered. TGA stores even the two-colour
    // and 16-colour choices at 8 bits. The 16-bit choice is stored as 24 bits with every source
    // colour kept. The JPEG true colour file only has to hold more than 256 colours, because lossy
    // coding changes their number.
    const FileCase cases[] = {
        {"BMP", "Black and White", {1, 2, 2, true}},
        {"BMP", "16 Colors", {4, 9, 16, false}},
        {"BMP", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"BMP", "256 Colors", {8, 17, 256, false}},
        {"BMP", "High Color (16 Bit)", {24, sourceColors, sourceColors, false}},
        {"BMP", "True Color (24 Bit)", {24, sourceColors, sourceColors, false}},
        {"GIF", "16 Colors (Optimized)", {4, 9, 16, false}},
        {"GIF", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"GIF", "256 Colors", {8, 17, 256, false}},
        {"JPG", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"JPG", "True Color (24 Bit)", {24, 257, Many, false}},
        {"PCX", "Black and White", {1, 2, 2, true}},
        {"PCX", "16 Colors", {4, 9, 16, false}},
        {"PCX", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"PCX", "256 Colors", {8, 17, 256, false}},
        {"PNG", "Black and White", {1, 2, 2, true}},
        {"PNG", "16 Colors", {4, 9, 16, false}},
        {"PNG", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"PNG", "256 Colors", {8, 17, 256, false}},
        {"PNG", "High Color (16 Bit)", {24, sourceColors, sourceColors, false}},
        {"PNG", "True Color (24 Bit)", {24, sourceColors, sourceColors, false}},
        {"TGA", "Black and White", {8, 2, 2, true}},
        {"TGA", "16 Colors", {8, 9, 16, false}},
        {"TGA", "256 Colors (Grayscale)", {8, 17, 256, true}},
        {"TGA", "256 Colors", {8, 17, 256, false}},
        {"TGA", "High Color (16 Bit)", {24, sourceColors, sourceColors, false}},
        {"TGA", "True Color (24 Bit)", {24, sourceColors, sourceColors, false}},
    };
    // covered counts the pairs saved and also numbers the files, so no save overwrites an earlier
    // one. Comparing it with the table size at the end catches expectations that no offered choice
    // reached, just as the lookup catches choices that have no expectation.
    int covered = 0;
    for (const SaveFormat& format : SaveFormats()) {
        // Only the offered choices and the extension are used here; the preselected choice is not.
        const ColorList list = ColorChoices(format.name, 24, ".png");
        for (const QString& choice : list.choices) {
            SCOPED_TRACE((format.name + " " + choice).toStdString());
            const auto known = std::find_if(std::begin(cases), std::end(cases), [&](auto& c) {
                return format.name == c.format && choice == c.choice;
            });
            ASSERT_NE(known, std::end(cases)) << "no expectation for this choice";
            // The name, e.g. "out 0 BMP.bmp", joins the running count, the format name and the
            // extension the list gives. The 0 is only the fallback ColorCodeFor returns for a text
            // it does not know.
            const std::string path =
                save(QString("out %1 %2%3").arg(covered).arg(format.name, list.extension),
                     ColorCodeFor(choice, 0));
            // depth comes from the file's header information; the colour count and greyness come
            // from the decoded pixels.
            const imaging::ImageInfo info = imaging::readImageInfo(path);
            const imaging::Image written = imaging::loadImage(path);
            const std::size_t colors = imaging::countColors(written);
            EXPECT_EQ(written.width(), 64);
            EXPECT_EQ(written.height(), 48);
            EXPECT_EQ(info.depth, known->expected.depth);
            EXPECT_GE(colors, known->expected.fewest);
            EXPECT_LE(colors, known->expected.most);
            EXPECT_EQ(GreyPixels(written), known->expected.grey);
            ++covered;
        }
    }
    EXPECT_EQ(covered, int(std::size(cases)));
}

TEST_F(SaveConvertedTest, BlackAndWhiteFilesHoldOnlyBlackAndWhite) {
    // ASSERT stops at the first pixel that is neither black nor white and names the file, rather
    // than reporting every pixel.
    for (const char* name : {"bw.bmp", "bw.pcx", "bw.png"}) {
        const imaging::Image written =
            imaging::loadImage(save(name, ColorCodeFor("Black and White", 0)));
        // toGrey folds whatever channel layout the format decodes to into one channel, so each
        // pixel is a single value.
        const imaging::Image grey = imaging::toGrey(written);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                ASSERT_TRUE(*grey.pixel(x, y) == 0 || *grey.pixel(x, y) == 255) << name;
    }
}

TEST_F(SaveConvertedTest, LosslessFilesWithoutAColourChangeKeepThePixels) {
    // The 16-bit choice must keep every pixel too, matching the first test's table, which expects
    // it stored at 24 bits with all source colours.
    for (const char* choice : {"High Color (16 Bit)", "True Color (24 Bit)"})
        for (const char* name : {"same.bmp", "same.png", "same.tga"}) {
            const imaging::Image written = imaging::loadImage(save(name, ColorCodeFor(choice, 0)));
            // toRgb puts the decoded file into the three-channel layout of source, so only the
            // values are compared.
            EXPECT_TRUE(imaging::toRgb(written).samePixels(source)) << choice << " " << name;
        }
}

TEST_F(SaveConvertedTest, JpegCarriesTheChosenQualityAndSmoothing) {
    // Each pair is quality then smoothing; both files are rewritten on every pass.
    const std::pair<int, int> settings[] = {{20, 0}, {40, 60}, {95, 0}};
    QList<qint64> sizes;
    for (const auto& [quality, smoothing] : settings) {
        save("q.jpg", ColorsTrueColor24, 64, 48, SaveNoResize | SaveLanczos, quality, smoothing);
        // A reference written by the imaging library with the same settings; identical bytes show
        // that SaveConverted hands quality and smoothing to the encoder unchanged.
        imaging::saveImage(source, folder.file("ref.jpg").toStdString(),
                           imaging::SaveOptions{quality, smoothing});
        const QByteArray written = folder.read("q.jpg");
        EXPECT_EQ(written, folder.read("ref.jpg")) << quality << "/" << smoothing;
        sizes << written.size();
    }
    // Quality 20 must give a smaller file than quality 95. Without this, byte equality alone would
    // also pass if both writers ignored the settings.
    EXPECT_LT(sizes[0], sizes[2]);
}

struct SizeCase {
    int width, height, flags;
    int savedWidth, savedHeight; // the file
    int backWidth, backHeight;   // what comes back in the in/out arguments
};

TEST_F(SaveConvertedTest, SizesFollowTheResizeModeAndTurn) {
    // Flag 8 is a quarter turn, so the last case fits the turned 48 x 64 picture into 24 x 24: the
    // scale min(24/48, 24/64) = 0.375 gives 18 x 24. Likewise, 64 x 48 in a 300 x 300 box scales
    // by 300/64 to 300 x 225. A 0 side in a proportional box leaves that side free, while
    // SaveExact with a 0 width saves 64 wide and hands back 0.
    const SizeCase cases[] = {
        {64, 48, SaveNoResize, 64, 48, 64, 48},
        {30, 20, SaveNoResize, 30, 20, 30, 20}, // the boxes still apply
        {100, 25, SaveExact, 100, 25, 100, 25},
        {32, 32, SaveProportional, 32, 24, 32, 24},
        {300, 300, SaveProportional, 300, 225, 300, 225},
        {32, 0, SaveProportional, 32, 24, 32, 24},
        {0, 0, SaveProportional, 64, 48, 64, 48},
        {0, 20, SaveExact, 64, 20, 0, 20}, // an empty box keeps that side
        {48, 64, SaveNoResize | 8, 48, 64, 48, 64},
        {64, 48, SaveNoResize | 8, 64, 48, 64, 48}, // the boxes apply after the turn
        {64, 48, SaveNoResize | 16, 64, 48, 64, 48},
        {48, 64, SaveNoResize | 24, 48, 64, 48, 64},
        {24, 24, SaveProportional | 8, 18, 24, 18, 24}, // fitted by the turned size
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " flags " +
                     std::to_string(c.flags));
        // Fresh copies on each pass, since SaveConverted may write the fitted size back into them.
        int width = c.width, height = c.height;
        SaveConverted(viewer, folder.file("size.png"), width, height, ColorsTrueColor24, 85, 0,
                      c.flags | SaveLanczos);
        const imaging::ImageInfo info =
            imaging::readImageInfo(folder.file("size.png").toStdString());
        EXPECT_EQ(info.width, c.savedWidth);
        EXPECT_EQ(info.height, c.savedHeight);
        EXPECT_EQ(width, c.backWidth);
        EXPECT_EQ(height, c.backHeight);
    }
}

TEST_F(SaveConvertedTest, TurnsCounterClockwiseAndResamplesWithTheChosenFilter) {
    struct Case {
        int flags;
        imaging::Image expected;
    };
    // rotateClockwise counts clockwise quarter turns. Flag 8 matching three of them means one
    // counter-clockwise quarter turn, and 24 matches one clockwise turn.
    const Case cases[] = {
        {8, imaging::rotateClockwise(source, 3)},
        {16, imaging::rotateClockwise(source, 2)},
        {24, imaging::rotateClockwise(source, 1)},
        {SaveExact | SaveLanczos, imaging::resample(source, 40, 30, imaging::Filter::Lanczos3)},
        {SaveExact, imaging::resample(source, 40, 30, imaging::Filter::None)},
    };
    for (const Case& c : cases) {
        // The box is the expected size: the turned size for the rotations and 40 x 30 for the
        // resamples.
        int width = c.expected.width(), height = c.expected.height();
        SaveConverted(viewer, folder.file("turn.png"), width, height, ColorsTrueColor24, 85, 0,
                      c.flags);
        const imaging::Image written = imaging::loadImage(folder.file("turn.png").toStdString());
        EXPECT_TRUE(imaging::toRgb(written).samePixels(c.expected)) << c.flags;
    }
    // If both filters gave the same 40 x 30 pixels, the last two cases could not tell whether the
    // filter flag was honoured.
    EXPECT_FALSE(cases[3].expected.samePixels(cases[4].expected));
}

TEST_F(SaveConvertedTest, TheViewerKeepsItsPictureEditsAndJpegOptions) {
    // These options differ from the quality 30 and smoothing 50 passed to the save, so a save that
    // changed the viewer's options would show below.
    viewer.SetJpegOptions(70, 10);
    int width = 20, height = 20;
    // A colour change, a proportional fit and a quarter turn together, so any of them leaking back
    // into the viewer fails one of the checks below.
    SaveConverted(viewer, folder.file("copy.gif"), width, height, ColorsBlackAndWhite, 30, 50,
                  SaveProportional | SaveLanczos | 8);
    EXPECT_TRUE(viewer.Picture().samePixels(source));
    EXPECT_FALSE(viewer.Modified());
    EXPECT_EQ(viewer.Rotation(), 0);
    EXPECT_TRUE(viewer.LosslessJpeg());
    EXPECT_TRUE(viewer.ContentKept());
    int quality = 0, smoothing = 0;
    viewer.GetJpegOptions(quality, smoothing);
    EXPECT_EQ(quality, 70);
    EXPECT_EQ(smoothing, 10);
}

// A folder named in Latin-1 bytes, as old archives and cameras' cards have them: the file
// lands in that folder under the name chosen, not beside it under a mangled one.
TEST_F(SaveConvertedTest, AFolderWhoseNameIsNotUtf8GetsTheFile) {
    // The folder is created from raw bytes, so its name never passes through text conversion; the
    // target file name is then built from the same bytes.
    const QByteArray folderBytes = platform::nativeName(folder.path()) + "caf\xe9/";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    const QString target = platform::nameFromNative(folderBytes + "out.png");
    // If the name built from those bytes were not of this kind, the test would not cover the case
    // in its title, so it stops here.
    ASSERT_TRUE(platform::holdsRawBytes(target));
    int width = 64, height = 48;
    SaveConverted(viewer, target, width, height, ColorCodeFor("True Color (24 Bit)", 0), 85, 0,
                  SaveNoResize | SaveLanczos);
    // The file is looked for under the byte path, so a file written elsewhere under a converted
    // name does not count.
    const std::string written = (folderBytes + "out.png").toStdString();
    EXPECT_TRUE(imaging::toRgb(imaging::loadImage(written)).samePixels(source));
}

TEST_F(SaveConvertedTest, ErrorsReachTheCallerAndWriteNothing) {
    int width = 64, height = 48;
    // 260 is 256 + 4, which holds neither turn bit 8 nor 16; the throwing save must leave nothing
    // at the target path.
    EXPECT_THROW(SaveConverted(viewer, folder.file("out.wmf"), width, height, 256, 85, 0, 260),
                 imaging::ImagingError);
    EXPECT_FALSE(QFile::exists(folder.file("out.wmf")));
    // After Blank, even a PNG save, which works in the other tests, must throw and write nothing.
    viewer.Blank();
    EXPECT_THROW(SaveConverted(viewer, folder.file("none.png"), width, height, 256, 85, 0, 260),
                 imaging::ImagingError);
    EXPECT_FALSE(QFile::exists(folder.file("none.png")));
}

// Largest difference of any channel value at the centres of the four 16 x 16 blocks;
// -1 when the shapes differ.
int LargestDifference(const imaging::Image& a, const imaging::Image& b) {
    // The four points are the centres of the 16 x 16 blocks of a 32 x 32 image, so both images
    // must be at least 25 x 25.
    if (a.width() != b.width() || a.height() != b.height() || a.channels() != b.channels())
        return -1;
    int largest = 0;
    for (const auto& [x, y] : {std::pair{8, 8}, {24, 8}, {8, 24}, {24, 24}})
        for (int channel = 0; channel < a.channels(); ++channel)
            largest = std::max(largest,
                               std::abs(int(a.pixel(x, y)[channel]) - int(b.pixel(x, y)[channel])));
    return largest;
}

// A Display P3 photo: formats that keep the profile keep its numbers; the others cannot
// say what the numbers mean, so they get the sRGB numbers of the same colours.
TEST_F(SaveConvertedTest, AColourProfileIsKeptOrItsColoursConvertedToSRgb) {
    imaging::Image p3(32, 32, 3);
    // Block colours are indexed (y / 16) * 2 + x / 16: the upper row of blocks takes colours 0 and
    // 1, the lower row 2 and 3.
    const std::uint8_t colours[4][3] = {
        {200, 80, 60}, {60, 160, 90}, {90, 90, 200}, {240, 240, 240}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            std::copy_n(colours[(y / 16) * 2 + x / 16], 3, p3.pixel(x, y));
    p3.metadata().icc = imaging::builtInProfile("p3");
    // Without a profile, the later keep-or-convert checks would have nothing to tell apart.
    ASSERT_FALSE(p3.metadata().icc.empty());
    imaging::saveImage(p3, folder.file("p3.png").toStdString());
    viewer.Load(folder.file("p3.png"));
    ASSERT_EQ(viewer.Picture().metadata().icc, p3.metadata().icc);
    const imaging::Image srgb = imaging::convertToSrgb(p3);
    // A shift above 10 keeps the kept and the converted numbers well apart, beyond the JPEG
    // tolerance of 3.
    ASSERT_GT(LargestDifference(srgb, p3), 10); // the colours do shift

    struct Case {
        const char* name;
        int colours;
        bool keepsProfile;
        int tolerance; // of the numbers expected
    };
    // GIF and PCX at 256 colours lose nothing, because the picture has only four colours, hence a
    // tolerance of 0. JPEG keeps the profile, but its lossy coding moves values by up to 3.
    const Case cases[] = {
        {"out.bmp", ColorsTrueColor24, false, 0},
        {"out.gif", 256, false, 0},
        {"out.pcx", 256, false, 0},
        {"out.tga", ColorsTrueColor24, false, 0},
        {"out.png", ColorsTrueColor24, true, 0},
        {"out.jpg", ColorsTrueColor24, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 32 x 32 box with the default no-resize flags keeps the picture's size, so the block
        // centres line up.
        const imaging::Image loaded = imaging::loadImage(save(c.name, c.colours, 32, 32));
        const imaging::Image written = imaging::toRgb(loaded);
        const imaging::Image& expected = c.keepsProfile ? p3 : srgb;
        EXPECT_LE(LargestDifference(written, expected), c.tolerance);
        // LargestDifference gives -1 for a shape mismatch, which the upper bound alone would let
        // pass.
        EXPECT_GE(LargestDifference(written, expected), 0);
        // A file carries a profile exactly when its numbers were kept; the converted files carry
        // none.
        EXPECT_EQ(loaded.metadata().icc.empty(), !c.keepsProfile);
    }
    // The viewer's own picture keeps its numbers and its profile.
    EXPECT_TRUE(viewer.Picture().samePixels(p3));
    EXPECT_EQ(viewer.Picture().metadata().icc, p3.metadata().icc);
}

} // namespace
