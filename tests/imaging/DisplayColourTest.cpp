// Pictures stored in other profiles than sRGB reach the screen as Little CMS converts them,
// whichever format carried the profile; sRGB pictures cost nothing; damaged profiles show as
// sRGB; the profile follows the pixels through the engine's operations.
#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"
#include "imaging/Thumbnail.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace vistorn::imaging {
namespace {

using testing::shared;

using testing::ProfileBytes;

struct FormatCase {
    const char* extension;
    bool writtenByVipsTool; // the engine reads it but does not write it
    int rawTolerance;       // how far the stored numbers may drift from the patches
};

constexpr FormatCase kFormats[] = {
    {"jpg", false, 8},  {"png", false, 0},  {"tif", false, 0}, {"webp", false, 0},
    {"avif", true, 12}, {"heic", true, 12}, {"jxl", true, 4},
};

struct ProfileCase {
    const char* name;
    ProfileBytes (*make)();
};

constexpr ProfileCase kProfiles[] = {
    {"Adobe RGB", testing::adobeRgbProfile},
    {"Display P3", testing::displayP3Profile},
    {"Adobe RGB split over JPEG markers", testing::largeAdobeRgbProfile},
};

// Writes the picture with `profile` embedded; false when this build cannot write the format.
bool writeWithProfile(Image picture, const ProfileBytes& profile, const FormatCase& format,
                      const testing::TempDir& dir, std::string& path) {
    picture.metadata().icc = profile;
    path = dir.file(std::string("patches.") + format.extension);
    SaveOptions options;
    options.jpegQuality = 95;
    options.lossless = true;
    if (!format.writtenByVipsTool) {
        saveImage(picture, path, options);
        return true;
    }
    if (!testing::haveTool("vips"))
        return false;
    const std::string png = dir.file("patches-source.png");
    saveImage(picture, png, options);
    return testing::run("vips copy '" + png + "' '" + path + "[lossless]' >/dev/null 2>&1") == 0;
}

// Each patch's centre in `decoded` against the patch as written.
int patchDrift(const Image& decoded, const Image& written) {
    int worst = 0;
    for (int y = 8; y < 64; y += 16)
        for (int x = 8; x < 64; x += 16)
            for (int c = 0; c < 3; ++c)
                worst = std::max(
                    worst, std::abs(int(decoded.pixel(x, y)[c]) - int(written.pixel(x, y)[c])));
    return worst;
}

TEST(DisplayColour, ProfiledFilesReachSrgbAsLittleCmsConvertsThem) {
    int checked = 0;
    for (const FormatCase& format : kFormats)
        for (const ProfileCase& profileCase : kProfiles) {
            const bool large = profileCase.make == testing::largeAdobeRgbProfile;
            if (large && std::string(format.extension) != "jpg" &&
                std::string(format.extension) != "png")
                continue;
            SCOPED_TRACE(std::string(format.extension) + ", " + profileCase.name);
            testing::TempDir dir;
            const ProfileBytes profile = profileCase.make();
            const Image patches = testing::colourPatches();
            std::string path;
            if (!writeWithProfile(patches, profile, format, dir, path))
                continue; // no encoder for it in this libvips
            const Image decoded = loadImage(path);
            ASSERT_EQ(decoded.channels(), 3);
            ASSERT_TRUE(decoded.sourceProfile())
                << "the decoder found no profile in " << decoded.metadata().icc.size() << " of "
                << profile.size() << " bytes; sRGB " << isSrgb(shared(decoded.metadata().icc));
            // The decode keeps the file's numbers; only the conversion changes them.
            EXPECT_LE(patchDrift(decoded, patches), format.rawTolerance);
            const Image expected = testing::lcmsConvert(decoded, profile);
            const Image shown = toProfile(decoded, nullptr);
            EXPECT_LE(testing::maxDifference(shown, expected), 2);
            EXPECT_GT(testing::maxDifference(shown, decoded), 10) << "nothing was converted";
            EXPECT_FALSE(shown.sourceProfile());
            EXPECT_EQ(shown.metadata().icc, decoded.metadata().icc) << "saving must not change";
            ++checked;
        }
    EXPECT_GE(checked, 8); // JPEG, PNG, TIFF and WebP at least
}

// The reduced decodes of the viewer's first paint and the show carry the profile; the strip's
// thumbnails arrive converted.
TEST(DisplayColour, ReducedDecodesCarryTheProfile) {
    testing::TempDir dir;
    const ProfileBytes adobe = testing::adobeRgbProfile();
    Image large = resample(testing::colourPatches(), 256, 256, Filter::None);
    large.metadata().icc = adobe;
    const std::function<Image(const std::string&)> paths[] = {
        [](const std::string& file) { return loadImage(file, {.maxWidth = 64, .maxHeight = 64}); },
        [](const std::string& file) {
            return loadImageShrunk(file, {.maxWidth = 64, .maxHeight = 64});
        },
    };
    for (const char* extension : {"jpg", "png", "tif"}) {
        const std::string file = dir.file(std::string("large.") + extension);
        saveImage(large, file, {.jpegQuality = 95});
        for (std::size_t i = 0; i < std::size(paths); ++i) {
            SCOPED_TRACE(std::string(extension) + " path " + std::to_string(i));
            const Image reduced = paths[i](file);
            ASSERT_EQ(reduced.width(), 64);
            ASSERT_TRUE(reduced.sourceProfile());
            EXPECT_LE(testing::maxDifference(toProfile(reduced, nullptr),
                                             testing::lcmsConvert(reduced, adobe)),
                      2);
        }
        // Thumbnails are cached as files without a profile, so they come in sRGB.
        SCOPED_TRACE(std::string(extension) + " thumbnail");
        const Image thumbnail = decodeThumbnail(file, {64, 64, Filter::Lanczos3});
        EXPECT_FALSE(thumbnail.sourceProfile());
        EXPECT_LE(testing::maxDifference(thumbnail, testing::lcmsConvert(paths[1](file), adobe)),
                  2);
    }
}

TEST(DisplayColour, OperationsCarryTheProfile) {
    Image picture = testing::colourPatches();
    picture.setSourceProfile(shared(testing::adobeRgbProfile()));
    const std::function<Image(const Image&)> operations[] = {
        [](const Image& p) { return Image(p); },
        [](const Image& p) { return crop(p, 3, 5, 20, 30); },
        [](const Image& p) { return rotateClockwise(p, 1); },
        [](const Image& p) { return mirrorHorizontally(p); },
        [](const Image& p) { return mirrorVertically(p); },
        [](const Image& p) { return applyOrientation(p, 6); },
        [](const Image& p) {
            return rotateBy(p, 12.5, {0, 0, 0, 255});
        },
        [](const Image& p) { return resample(p, 40, 30, Filter::Lanczos3); },
        [](const Image& p) { return resample(p, 40, 30, Filter::None); },
        [](const Image& p) { return resample(toRgb(p), 100, 90, Filter::Linear); },
        [](const Image& p) { return applyGamma(p, 1.4); },
        [](const Image& p) { return equalizeHistogram(p); },
        [](const Image& p) { return sharpen(p, 20, 2); },
        [](const Image& p) { return toGrey(p); },
        [](const Image& p) { return toRgb(toGrey(p)); },
        [](const Image& p) { return reduceColors(p, 8, false); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i));
        EXPECT_EQ(operations[i](picture).sourceProfile(), picture.sourceProfile());
    }
}

TEST(DisplayColour, SrgbPicturesAreNotConverted) {
    testing::TempDir dir;
    const ProfileBytes embedded[] = {{}, builtInProfile("srgb"), testing::lcmsSrgbProfile()};
    for (const ProfileBytes& profile : embedded) {
        SCOPED_TRACE("embedded profile of " + std::to_string(profile.size()) + " bytes");
        Image written = testing::gradient(64, 48);
        written.metadata().icc = profile;
        saveImage(written, dir.file("srgb.jpg"));
        auto decoded = std::make_shared<const Image>(loadImage(dir.file("srgb.jpg")));
        EXPECT_FALSE(decoded->sourceProfile());
        EXPECT_FALSE(needsConversion(*decoded, nullptr));
        EXPECT_EQ(toProfile(decoded, nullptr), decoded); // the very same picture
        Image owned = *decoded;
        const std::uint8_t* pixels = owned.data();
        const Image shown = toProfile(std::move(owned), shared(testing::lcmsSrgbProfile()));
        EXPECT_EQ(shown.data(), pixels); // the same buffer, untouched
        EXPECT_TRUE(shown.samePixels(*decoded));
    }
    EXPECT_TRUE(isSrgb(nullptr));
    EXPECT_TRUE(isSrgb(shared(builtInProfile("srgb"))));
    // Named sRGB, but linear: judged by what it does to colours, not by its name.
    EXPECT_FALSE(isSrgb(shared(testing::linearSrgbProfile())));
    EXPECT_FALSE(isSrgb(shared(testing::adobeRgbProfile())));
}

TEST(DisplayColour, UnusableProfilesShowAsSrgb) {
    testing::TempDir dir;
    ProfileBytes truncated = testing::adobeRgbProfile();
    truncated.resize(truncated.size() / 2);
    ProfileBytes garbage(600, 0x5A);
    const ProfileBytes unusable[] = {truncated, garbage, testing::cmykProfile()};
    const Image written = testing::colourPatches();
    for (const char* extension : {"jpg", "png", "tif"})
        for (const ProfileBytes& profile : unusable) {
            SCOPED_TRACE(std::string(extension) + ", profile of " + std::to_string(profile.size()) +
                         " bytes");
            Image withProfile = written;
            withProfile.metadata().icc = profile;
            const std::string file = dir.file(std::string("broken.") + extension);
            saveImage(withProfile, file, {.jpegQuality = 95});
            const Image decoded = loadImage(file);
            EXPECT_LE(patchDrift(decoded, written), 8);
            EXPECT_FALSE(decoded.sourceProfile());
            Image shown = decoded;
            toProfileInPlace(shown, nullptr);
            EXPECT_TRUE(shown.samePixels(decoded));
        }
    // A monitor profile that cannot be used is taken as sRGB.
    Image picture = testing::colourPatches();
    EXPECT_FALSE(needsConversion(picture, shared(garbage)));
}

TEST(DisplayColour, ConvertsIntoTheMonitorsProfile) {
    const ProfileBytes adobe = testing::adobeRgbProfile();
    const ProfileBytes p3 = testing::displayP3Profile();
    const IccProfile monitor = shared(p3);

    Image adobePicture = testing::colourPatches();
    adobePicture.setSourceProfile(shared(adobe));
    const Image onMonitor = toProfile(adobePicture, monitor);
    EXPECT_LE(testing::maxDifference(onMonitor, testing::lcmsConvert(adobePicture, adobe, p3)), 2);
    ASSERT_TRUE(onMonitor.sourceProfile());
    EXPECT_EQ(*onMonitor.sourceProfile(), p3);
    // Already in the monitor's profile: nothing more to do.
    EXPECT_FALSE(needsConversion(onMonitor, shared(p3)));

    const Image srgbPicture = testing::colourPatches();
    EXPECT_LE(testing::maxDifference(toProfile(srgbPicture, monitor),
                                     testing::lcmsConvert(srgbPicture, {}, p3)),
              2);

    // Alpha keeps its values; the colours convert as without it.
    Image withAlpha(64, 64, 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::copy_n(adobePicture.pixel(x, y), 3, withAlpha.pixel(x, y));
            withAlpha.pixel(x, y)[3] = std::uint8_t(x * 4);
        }
    withAlpha.setSourceProfile(shared(adobe));
    EXPECT_LE(testing::maxDifference(toProfile(withAlpha, monitor),
                                     testing::lcmsConvert(withAlpha, adobe, p3)),
              2);
    EXPECT_EQ(toProfile(withAlpha, monitor).pixel(63, 5)[3], 252);
}

// Profiles the fast path does not take (tables rather than curves and a matrix) convert the same.
TEST(DisplayColour, ProfilesOfTablesConvertThroughLittleCms) {
    const ProfileBytes table = testing::tableRgbProfile();
    const ProfileBytes p3 = testing::displayP3Profile();
    Image picture = testing::colourPatches();
    picture.setSourceProfile(shared(table));
    EXPECT_LE(
        testing::maxDifference(toProfile(picture, nullptr), testing::lcmsConvert(picture, table)),
        2);
    EXPECT_LE(testing::maxDifference(toProfile(picture, shared(p3)),
                                     testing::lcmsConvert(picture, table, p3)),
              2);
    // A table of Adobe RGB shows Adobe RGB: close to the curves and matrix it was sampled from.
    Image adobe = testing::colourPatches();
    adobe.setSourceProfile(shared(testing::adobeRgbProfile()));
    EXPECT_LE(testing::maxDifference(toProfile(picture, nullptr), toProfile(adobe, nullptr)), 6);
}

TEST(DisplayColour, GreyStaysGrey) {
    const ProfileBytes grey18 = testing::greyProfileOf(1.8);
    const ProfileBytes adobe = testing::adobeRgbProfile();
    const ProfileBytes p3 = testing::displayP3Profile();
    Image ramp(256, 4, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) {
            ramp.pixel(x, y)[0] = std::uint8_t(x);
            ramp.pixel(x, y)[1] = std::uint8_t(255 - x);
        }
    struct Case {
        ProfileBytes source; // of the grey picture
        ProfileBytes monitor;
    };
    // sRGB and Display P3 share their curve and white, so sRGB greys keep their numbers there.
    const Case cases[] = {{grey18, {}}, {grey18, p3}, {adobe, {}}, {{}, adobe}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.size()) + " → " + std::to_string(c.monitor.size()));
        Image picture = ramp;
        picture.setSourceProfile(c.source.empty() ? nullptr : shared(c.source));
        const Image shown = toProfile(picture, c.monitor.empty() ? nullptr : shared(c.monitor));
        ASSERT_EQ(shown.channels(), 2);
        EXPECT_LE(testing::maxDifference(shown, testing::lcmsConvert(picture, c.source, c.monitor)),
                  2);
        EXPECT_GT(testing::maxDifference(shown, picture), 3);
    }
}

// Many workers converting at once, each pair of profiles new to the engine, so profiles are
// judged and transforms made while others use them.
TEST(DisplayColour, ConvertsOnManyThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    std::vector<ProfileBytes> profiles;
    std::vector<Image> expected;
    Image picture = resample(testing::colourPatches(), 256, 256, Filter::Lanczos3);
    for (int round = 0; round < kRounds; ++round) {
        constexpr double adobe[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
        profiles.push_back(testing::rgbProfileOf(adobe, 1.9 + 0.1 * round));
        expected.push_back(testing::lcmsConvert(picture, profiles.back()));
    }
    // One picture split over threads comes out as on one.
    const Image large = resample(picture, 2000, 1500, Filter::Linear);
    Image split = large, whole = large;
    split.setSourceProfile(shared(profiles[0]));
    whole.setSourceProfile(shared(profiles[0]));
    toProfileInPlace(split, nullptr, 3);
    toProfileInPlace(whole, nullptr);
    EXPECT_TRUE(split.samePixels(whole));
    EXPECT_FALSE(split.sourceProfile());

    std::array<std::array<int, kRounds>, kThreads> worst{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Image mine = picture;
                mine.setSourceProfile(shared(profiles[std::size_t(round)]));
                toProfileInPlace(mine, nullptr);
                worst[std::size_t(t)][std::size_t(round)] =
                    testing::maxDifference(mine, expected[std::size_t(round)]);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& rounds : worst)
        for (int difference : rounds)
            EXPECT_LE(difference, 2);
}

} // namespace
} // namespace vistorn::imaging
