/*
 * Builds ICC profiles in memory with Little CMS and converts pixels with Little CMS, giving
 * reference results for the engine's colour tests. Matrix-and-curve profiles go through withCurve,
 * then rgbProfile, then saveAndClose, which serialises the profile and closes its handle. Table
 * profiles come from tableProfile, which fills a Lab grid by calling a sampler through a transform
 * made by toLabFrom. Conversions reopen the bytes with open, where empty bytes mean Little CMS's
 * built-in sRGB, and use a perceptual transform with black-point compensation.
 */
#include "ColourFixtures.h"

#include <array>
#include <cmath>
#include <lcms2.h>
#include <stdexcept>

namespace vistorn::imaging::testing {

namespace {

// The first save call passes a null buffer to learn the size, and the second writes into a buffer
// of that size. Past the null check, the handle is closed on every path, so callers must not use
// it afterwards.
ProfileBytes saveAndClose(cmsHPROFILE profile) {
    if (!profile)
        throw std::runtime_error("Little CMS made no profile");
    cmsUInt32Number size = 0;
    ProfileBytes bytes;
    // If sizing fails or reports zero, the bytes stay empty and the throw below fires only after
    // the profile is closed.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    if (bytes.empty())
        throw std::runtime_error("Little CMS could not save the profile");
    return bytes;
}

// Writes an ASCII en-US description tag. The MLU is freed right away because cmsWriteTag stores
// its own copy.
void describe(cmsHPROFILE profile, const char* text) {
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", text);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
}

// A positive gamma gives a pure power curve. Zero or below gives the parametric type-4 sRGB curve,
// which is what rgbProfileOf's 0 selects.
cmsToneCurve* curve(double gamma) {
    if (gamma > 0)
        return cmsBuildGamma(nullptr, gamma);
    // In type-4 order these are gamma, a, b, c and d: Y = (aX + b)^gamma for X ≥ d, otherwise Y =
    // cX.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, srgb);
}

// xy holds the white point in its first pair, then the red, green and blue chromaticities, all
// with Y set to 1. The caller keeps ownership of the curves and frees them.
ProfileBytes rgbProfile(const double (&xy)[8], cmsToneCurve* curves[3], const char* name) {
    const cmsCIExyY white{xy[0], xy[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    describe(profile, name);
    return saveAndClose(profile);
}

// One curve serves all three channels and is freed only after the profile has been serialised.
ProfileBytes withCurve(const double (&xy)[8], double gamma, const char* name) {
    cmsToneCurve* shared = curve(gamma);
    cmsToneCurve* curves[3] = {shared, shared, shared};
    ProfileBytes bytes = rgbProfile(xy, curves, name);
    cmsFreeToneCurve(shared);
    return bytes;
}

// All three sets share one white point, and the Adobe and sRGB sets differ only in their green
// pair.
constexpr double kAdobe[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
constexpr double kP3[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// Empty bytes stand for sRGB, so callers can pass {} for either side of a conversion.
cmsHPROFILE open(const ProfileBytes& bytes) {
    return bytes.empty() ? cmsCreate_sRGBProfile()
                         : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
}

// Both profiles are closed as soon as the transform exists, because a Little CMS transform no
// longer needs them. Black-point compensation is always on, and flags only adds to it, for example
// to copy alpha.
cmsHTRANSFORM transform(const ProfileBytes& from, cmsUInt32Number in, const ProfileBytes& to,
                        cmsUInt32Number out, cmsUInt32Number flags = 0) {
    cmsHPROFILE a = open(from), b = open(to);
    cmsHTRANSFORM made = cmsCreateTransform(a, in, b, out, INTENT_PERCEPTUAL,
                                            cmsFLAGS_BLACKPOINTCOMPENSATION | flags);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
    if (!made)
        throw std::runtime_error("Little CMS made no transform");
    return made;
}

// Decides whether grey pixels enter a conversion as grey or as R = G = B.
bool isGreyProfile(const ProfileBytes& bytes) {
    cmsHPROFILE profile = open(bytes);
    const bool grey = cmsGetColorSpace(profile) == cmsSigGrayData;
    cmsCloseProfile(profile);
    return grey;
}

// Subtractive mixing with a warm black, as Lab for the CMYK profile's table.
cmsInt32Number sampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    // Ink amounts are scaled to 0–1, and each channel is the complement of its ink darkened by
    // black at a slightly different strength. Pure black (c = m = y = 0, k = 1) gives RGB (0.08,
    // 0.05, 0.01), which is a warm black.
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double rgb[3] = {(1 - c) * (1 - 0.92 * k), (1 - m) * (1 - 0.95 * k),
                           (1 - y) * (1 - 0.99 * k)};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A nonzero return tells Little CMS to go on sampling the next grid node.
    return 1;
}

// Adobe RGB as Lab, for the table profile.
cmsInt32Number sampleAdobe(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    // Grid node values are scaled to the 0–1 range that the double RGB input format of toLabFrom's
    // transform takes.
    const double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

// A v4 profile of `space` whose A2B0 is curves, a grid sampled by `sampler`, curves.
ProfileBytes tableProfile(cmsColorSpaceSignature space, cmsProfileClassSignature kind,
                          cmsUInt32Number channels, int points, cmsSAMPLER16 sampler,
                          cmsHTRANSFORM toLab, const char* name) {
    // The profile is assembled by hand: version, device class, colour space, Lab connection space,
    // description and D50 media white.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, kind);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    describe(profile, name);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // lutAtoBType: curves, a grid, curves; the curves here change nothing.
    cmsPipeline* table = cmsPipelineAlloc(nullptr, channels, 3);
    // The grid has points^channels nodes with three outputs each, for example 17³ = 4913 for RGB
    // or 9⁴ = 6561 for CMYK.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), channels, 3, nullptr);
    // The sampler runs once for each node and receives toLab as its cargo.
    cmsStageSampleCLut16bit(grid, sampler, toLab, 0);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, channels, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    // The tag now holds its own copy, so the local pipeline and the stages it owns are freed.
    cmsPipelineFree(table);
    return saveAndClose(profile);
}

// Takes ownership of source and closes it, so callers pass a freshly opened profile. Callers must
// delete the returned transform.
cmsHTRANSFORM toLabFrom(cmsHPROFILE source) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM made = cmsCreateTransform(source, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(lab);
    cmsCloseProfile(source);
    return made;
}

} // namespace

ProfileBytes adobeRgbProfile() {
    // 563/256 ≈ 2.199, the Adobe RGB exponent.
    return withCurve(kAdobe, 563.0 / 256.0, "Adobe RGB (1998) made in the test");
}

ProfileBytes displayP3Profile() {
    return withCurve(kP3, 0, "Display P3 made in the test");
}

ProfileBytes largeAdobeRgbProfile() {
    // Little CMS reads curves of up to 32767 entries; three of 20000 fill two JPEG markers.
    std::vector<cmsUInt16Number> table(20000);
    // Entry i is 65535·(i/19999)^(563/256), rounded, so entry 0 is 0 and entry 19999 is 65535.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(
            std::lround(65535 * std::pow(double(i) / double(table.size() - 1), 563.0 / 256.0)));
    cmsToneCurve* curves[3];
    // Each channel gets its own curve built from the same table, and all three are freed once the
    // bytes are saved.
    for (auto& c : curves)
        c = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    ProfileBytes bytes = rgbProfile(kAdobe, curves, "Adobe RGB (1998) with large tables");
    for (auto& c : curves)
        cmsFreeToneCurve(c);
    return bytes;
}

ProfileBytes linearSrgbProfile() {
    return withCurve(kSrgb, 1.0, "sRGB linear");
}

ProfileBytes lcmsSrgbProfile() {
    // Serialises Little CMS's built-in sRGB, the same profile that open substitutes for empty
    // bytes.
    return saveAndClose(cmsCreate_sRGBProfile());
}

ProfileBytes rgbProfileOf(const double (&xy)[8], double gamma) {
    return withCurve(xy, gamma, "RGB made in the test");
}

ProfileBytes greyProfileOf(double gamma) {
    cmsToneCurve* c = curve(gamma);
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, c);
    cmsFreeToneCurve(c);
    describe(profile, "Grey made in the test");
    return saveAndClose(profile);
}

ProfileBytes tableRgbProfile() {
    // The Adobe profile is serialised and then reopened, so toLabFrom can own and close that
    // handle.
    const ProfileBytes adobe = adobeRgbProfile();
    cmsHTRANSFORM toLab = toLabFrom(open(adobe));
    // A three-channel input-class profile with 17 grid points per axis.
    ProfileBytes bytes = tableProfile(cmsSigRgbData, cmsSigInputClass, 3, 17, sampleAdobe, toLab,
                                      "Adobe RGB as a table");
    cmsDeleteTransform(toLab);
    return bytes;
}

ProfileBytes cmykProfile() {
    // sampleCmyk's RGB is read as sRGB, so its Lab comes from the built-in sRGB profile.
    cmsHTRANSFORM toLab = toLabFrom(cmsCreate_sRGBProfile());
    // A four-channel output-class profile with 9 grid points per axis.
    ProfileBytes bytes = tableProfile(cmsSigCmykData, cmsSigOutputClass, 4, 9, sampleCmyk, toLab,
                                      "Plain CMYK made in the test");
    cmsDeleteTransform(toLab);
    return bytes;
}

Image lcmsConvert(const Image& pixels, const ProfileBytes& from, const ProfileBytes& to) {
    Image result = pixels.withSameMetadata(pixels.width(), pixels.height(), pixels.channels());
    if (pixels.isGrey()) {
        // Grey through the profiles' own spaces: a grey profile takes grey, a colour one R = G = B.
        const bool greyFrom = !from.empty() && isGreyProfile(from);
        // The output is always 8-bit RGB, even for grey pixels, and it is folded back to one
        // channel below.
        cmsHTRANSFORM t = transform(from, greyFrom ? TYPE_GRAY_8 : TYPE_RGB_8, to, TYPE_RGB_8);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const std::uint8_t* p = pixels.pixel(x, y);
                const std::uint8_t in[3] = {p[0], p[0], p[0]};
                std::uint8_t out[3];
                cmsDoTransform(t, in, out, 1);
                std::uint8_t* q = result.pixel(x, y);
                // Rec. 601 luma in thousandths, with +500 for rounding: out (200, 100, 50) gives
                // (59800 + 58700 + 5700 + 500) / 1000 = 124.
                q[0] = std::uint8_t((299 * out[0] + 587 * out[1] + 114 * out[2] + 500) / 1000);
                // For grey with alpha, channel 1 is copied as it is, untouched by the profiles.
                if (pixels.hasAlpha())
                    q[1] = p[1];
            }
        cmsDeleteTransform(t);
        return result;
    }
    const cmsUInt32Number format = pixels.hasAlpha() ? TYPE_RGBA_8 : TYPE_RGB_8;
    // RGBA alpha is carried through by Little CMS's copy-alpha flag instead of by hand.
    cmsHTRANSFORM t =
        transform(from, format, to, format, pixels.hasAlpha() ? cmsFLAGS_COPY_ALPHA : 0);
    for (int y = 0; y < pixels.height(); ++y)
        cmsDoTransform(t, pixels.row(y), result.row(y), cmsUInt32Number(pixels.width()));
    cmsDeleteTransform(t);
    return result;
}

Image lcmsCmykToSrgb(const std::vector<std::uint8_t>& cmyk, int width, int height,
                     const ProfileBytes& profile) {
    Image result(width, height, 3);
    cmsHTRANSFORM t = transform(profile, TYPE_CMYK_8, {}, TYPE_RGB_8);
    for (int y = 0; y < height; ++y)
        cmsDoTransform(t, &cmyk[std::size_t(y) * std::size_t(width) * 4], result.row(y),
                       cmsUInt32Number(width));
    cmsDeleteTransform(t);
    return result;
}

Image colourPatches() {
    static constexpr std::array<std::array<std::uint8_t, 3>, 16> kColours{{
        {255, 0, 0},
        {0, 255, 0},
        {0, 0, 255},
        {255, 255, 0},
        {0, 255, 255},
        {255, 0, 255},
        {128, 128, 128},
        {200, 150, 100},
        {30, 60, 90},
        {250, 250, 250},
        {12, 12, 12},
        {180, 40, 200},
        {90, 200, 60},
        {255, 128, 0},
        {64, 0, 128},
        {0, 0, 0},
    }};
    Image image(64, 64, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The patches form a 4 × 4 grid in row order, so pixel (20, 40) takes entry (40/16)·4
            // + 20/16 = 9, which is {250, 250, 250}.
            const auto& colour = kColours[std::size_t((y / 16) * 4 + x / 16)];
            std::uint8_t* p = image.pixel(x, y);
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    return image;
}

} // namespace vistorn::imaging::testing
