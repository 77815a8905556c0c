// A picture converted for the monitor while it decodes comes out exactly as one converted
// after the decode, however many rows a helping thread took; a helper never outlives the
// decode nor waits on one that has not started or that failed.
#include "imaging/ConvertWhileDecoding.h"

#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/JpegCodec.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace vistorn::imaging {
namespace {

using testing::shared;

// A picture with detail and every colour region, large enough to come in many bands.
Image photo() {
    // At 1024 × 768 the decode arrives in many bands. The blend below takes three parts patch and
    // one part noise over four, so 200 with noise 40 gives (600 + 40) / 4 = 160, and no sum can
    // pass 255.
    Image picture = resample(testing::colourPatches(), 1024, 768, Filter::Linear);
    const Image grain = testing::noisy(1024, 768);
    // Each row is walked as width × 3 bytes, which holds only while both pictures have three
    // channels.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() * 3; ++x)
            picture.row(y)[x] = std::uint8_t((picture.row(y)[x] * 3 + grain.row(y)[x]) / 4);
    return picture;
}

// Each case sets whether an Adobe RGB profile is embedded, which EXIF orientation is written (1
// writes none), and whether the file is cut to two thirds of its bytes.
struct DecodeCase {
    const char* name;
    bool tagged;
    int orientation;
    bool cutShort;
};

constexpr DecodeCase kDecodes[] = {
    {"tagged Adobe RGB", true, 1, false},
    {"tagged and turned sideways", true, 6, false},
    {"untagged, for a wide-gamut monitor", false, 1, false},
    {"tagged and cut short", true, 1, true},
};

TEST(ConvertWhileDecoding, GivesWhatConvertingAfterTheDecodeGives) {
    const testing::TempDir dir;
    const IccProfile monitor = shared(testing::displayP3Profile());
    for (const DecodeCase& c : kDecodes) {
        SCOPED_TRACE(c.name);
        Image picture = photo();
        if (c.tagged)
            picture.metadata().icc = testing::adobeRgbProfile();
        if (c.orientation != 1)
            picture.metadata().exif = testing::exifWithOrientation(c.orientation);
        const std::string path = dir.file("photo.jpg");
        saveImage(picture, path, {});
        if (c.cutShort) {
            std::vector<std::uint8_t> bytes = testing::readBytes(path);
            // Two thirds of the bytes, so 300000 becomes 200000. The loads still succeed here but
            // report truncated, as the check below requires.
            bytes.resize(bytes.size() * 2 / 3);
            testing::writeBytes(path, bytes);
        }

        ConvertWhileDecoding converter(monitor);
        // started() must come before the helper thread runs, so help() has a decode to wait for.
        // Without it help() returns at once, as the last test shows.
        converter.started();
        std::thread helper([&converter] { converter.help(); });
        bool truncated = false;
        LoadOptions options;
        options.truncated = &truncated;
        options.rowListener = &converter;
        auto decoded = std::make_shared<const Image>(loadImage(path, options));
        // The helper is joined only after finish, so finish must be what lets help() return.
        // Otherwise the join would block.
        const auto shown = converter.finish(decoded, 2);
        helper.join();

        LoadOptions plain;
        // Reusing the same truncated flag means the check below sees the plain load's answer,
        // which must match the case.
        plain.truncated = &truncated;
        const auto expected =
            toProfile(std::make_shared<const Image>(loadImage(path, plain)), monitor);
        EXPECT_EQ(truncated, c.cutShort);
        // Listening to the rows must leave the decoded pixels as a plain load gives them.
        EXPECT_TRUE(decoded->samePixels(*std::make_shared<const Image>(loadImage(path, plain))));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->samePixels(*expected));
        EXPECT_EQ(shown->sourceProfile() == nullptr, expected->sourceProfile() == nullptr);
        // The metadata keeps the file's embedded profile bytes, although the pixels are now in the
        // monitor's profile.
        EXPECT_EQ(shown->metadata().icc, decoded->metadata().icc);
    }
}

// The listener driven by hand, so the helper's share is known: it converts exactly the rows
// said to be done, and finish() converts the rest.
TEST(ConvertWhileDecoding, HelperConvertsTheRowsDoneAndFinishTheRest) {
    Image picture = photo();
    picture.setSourceProfile(shared(testing::adobeRgbProfile()));
    const IccProfile monitor; // sRGB
    ConvertWhileDecoding converter(monitor);
    converter.started();
    // begin is called by hand in place of the decoder, handing over the picture whose rows will be
    // reported.
    converter.begin(picture);
    std::thread helper([&converter] { converter.help(); });
    converter.rowsDone(100);
    // The loop waits until the helper has converted all 100 rows, so the count checked after end()
    // is exactly 100 and not a race.
    while (converter.rowsConvertedAlongside() < 100)
        std::this_thread::yield();
    // end() marks the decode as over, which lets help() return so the join finishes.
    converter.end();
    helper.join();
    EXPECT_EQ(converter.rowsConvertedAlongside(), 100);

    const auto decoded = std::make_shared<const Image>(std::move(picture));
    // finish converts rows 100 onward itself. Because the source is not sRGB, the result is a new
    // picture and not the decoded one.
    const auto shown = converter.finish(decoded, 3);
    const auto expected = toProfile(decoded, monitor);
    ASSERT_NE(shown.get(), decoded.get());
    EXPECT_TRUE(shown->samePixels(*expected));
    // Once converted into sRGB, the shown picture no longer carries a source profile.
    EXPECT_FALSE(shown->sourceProfile());
}

TEST(ConvertWhileDecoding, HelperDoesNotWaitForADecodeThatIsNotThere) {
    const testing::TempDir dir;
    const IccProfile monitor;
    {
        SCOPED_TRACE("not started");
        ConvertWhileDecoding converter(monitor);
        converter.help(); // returns at once
    }
    {
        SCOPED_TRACE("a decode that fails");
        const std::string path = dir.file("broken.jpg");
        std::vector<std::uint8_t> bytes = encodeJpeg(photo(), {});
        // Cut to half its bytes, this file makes loadImage throw ImagingError, as checked below.
        bytes.resize(bytes.size() / 2);
        testing::writeBytes(path, bytes);
        ConvertWhileDecoding converter(shared(testing::adobeRgbProfile()));
        converter.started();
        std::thread helper([&converter] { converter.help(); });
        {
            // The thrown exception destroys ending before the join. That is how the helper learns
            // that this failed decode is over.
            const RowListenerEnd ending(&converter);
            LoadOptions options;
            options.rowListener = &converter;
            EXPECT_THROW(loadImage(path, options), ImagingError);
        }
        helper.join();
    }
    {
        SCOPED_TRACE("a format that tells no rows");
        const std::string path = dir.file("photo.png");
        Image picture = photo();
        picture.metadata().icc = testing::adobeRgbProfile();
        saveImage(picture, path, {});
        ConvertWhileDecoding converter(monitor);
        converter.started();
        std::thread helper([&converter] { converter.help(); });
        LoadOptions options;
        options.rowListener = &converter;
        auto decoded = std::make_shared<const Image>(loadImage(path, options));
        const auto shown = converter.finish(decoded, 1);
        helper.join();
        // The PNG decode reported no rows to the listener, so the helper converted none and finish
        // did the whole picture.
        EXPECT_EQ(converter.rowsConvertedAlongside(), 0);
        EXPECT_TRUE(shown->samePixels(*toProfile(decoded, monitor)));
    }
}

} // namespace
} // namespace vistorn::imaging
