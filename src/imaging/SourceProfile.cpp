/*
 * Builds the ICC profiles that describe a decoded picture's colours, and converts CMYK rows to
 * RGB, all through Little CMS. A profile comes from an embedded ICC blob, or is built from PNG
 * gAMA and cHRM chunks out of chromaticities and a tone curve. Every result passes through
 * sourceProfileFrom, so null means sRGB, unusable, or neither RGB nor grey. CmykToSrgb shares one
 * cached transform per CMYK profile across converters, and falls back to a plain ink formula when
 * no transform can be made.
 */
#include "imaging/SourceProfile.h"

#include "imaging/ColourProfile.h"
#include "imaging/PngChunks.h"
#include "imaging/ProfileRegistry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vistorn::imaging {

namespace {

// A positive gamma gives a pure power curve; zero gives the sRGB parametric curve. The caller
// frees the curve.
cmsToneCurve* curveFor(double gamma) {
    if (gamma > 0)
        return cmsBuildGamma(lcmsContext(), gamma);
    // IEC 61966-2-1: a straight segment near black, then an offset power of 2.4.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(lcmsContext(), 4, srgb);
}

// Always closes the profile. The first save call, made with a null buffer, only reports the size.
// Returns null when the save fails.
IccProfile savedAndClosed(cmsHPROFILE profile) {
    if (!profile)
        return nullptr;
    cmsUInt32Number size = 0;
    std::vector<std::uint8_t> bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    if (bytes.empty())
        return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// The negated test also rejects NaN. Every y must be positive, because turning xyY into XYZ
// divides by y.
bool validChromaticities(const Chromaticities& c) {
    for (double v : {c.whiteX, c.whiteY, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY})
        if (!(v >= 0 && v <= 1))
            return false;
    return c.whiteY > 0 && c.redY > 0 && c.greenY > 0 && c.blueY > 0;
}

// The CMYK profile of files that bring none.
const std::shared_ptr<const ProfileFacts>& builtInCmykFacts() {
    // A function-local static, built once on first use and shared by every converter after that.
    static const auto facts = profileFacts(builtInProfile("cmyk"));
    return facts;
}

// One transform per CMYK profile, kept while any converter holds it: a folder of CMYK files
// shares a few profiles.
std::shared_ptr<const void> cmykTransform(const std::shared_ptr<const ProfileFacts>& facts) {
    // Keyed by the facts' address and holding weak_ptrs, so a transform lives only as long as some
    // converter holds it.
    static std::mutex mutex;
    static std::map<const ProfileFacts*, std::weak_ptr<const void>> held;
    std::lock_guard lock(mutex);
    // Once more than 64 entries build up, expired ones are swept so the map does not grow with
    // every profile seen. Live entries stay.
    if (held.size() > 64)
        std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = held[facts.get()];
    if (auto transform = slot.lock())
        return transform;
    cmsHTRANSFORM made = createTransform(facts.get(), TYPE_CMYK_8, nullptr, TYPE_RGB_8);
    // A failed transform is not cached, so the slot stays empty and the next caller tries again.
    // Converters without one use naiveCmyk.
    if (!made)
        return nullptr;
    // The deleter holds the facts, so their address is not reused while the slot names them.
    std::shared_ptr<const void> transform(
        made, [facts](const void* t) { cmsDeleteTransform(const_cast<void*>(t)); });
    slot = transform;
    return transform;
}

// Without any usable profile: ink taken away from white.
void naiveCmyk(const std::uint8_t* cmyk, std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // With K=0 and C=255, red is (0 × 255 + 127) / 255 = 0. All-zero ink gives 255 on every
        // channel. Adding 127 rounds to nearest.
        const int white = 255 - cmyk[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = std::uint8_t(((255 - cmyk[c]) * white + 127) / 255);
    }
}

} // namespace

IccProfile sourceProfileFrom(std::span<const std::uint8_t> icc) {
    if (icc.empty())
        return nullptr;
    const auto facts = profileFacts(icc);
    if (!facts->usable || facts->srgb ||
        (facts->space != cmsSigRgbData && facts->space != cmsSigGrayData))
        return nullptr;
    return facts->bytes;
}

IccProfile pngSourceProfile(std::span<const std::uint8_t> png, bool grey) {
    const PngColourChunks chunks = readPngColourChunks(png);
    // When iCCP or sRGB is present, gAMA and cHRM are ignored.
    if (chunks.iccp || chunks.srgb)
        return nullptr;
    // gAMA holds the encoding exponent; the profile's curve is its inverse. Values past any
    // real encoding are damage, and are left out as if absent.
    double gamma = chunks.gamma > 0 ? 100000.0 / chunks.gamma : 0;
    if (gamma < 0.2 || gamma > 5)
        gamma = 0;
    IccProfile built;
    // Grey needs a gamma, and cHRM alone builds nothing. For RGB with only cHRM, gamma stays 0, so
    // the curve is the sRGB one.
    if (grey) {
        if (gamma > 0)
            built = greyProfile(gamma);
    } else if (gamma > 0 || chunks.hasChromaticities) {
        Chromaticities chromaticities = kSrgbChromaticities;
        if (chunks.hasChromaticities) {
            const auto& v = chunks.chromaticities;
            // cHRM stores each value times 100000, in white, red, green, blue order. Invalid
            // values leave the sRGB primaries in place.
            const Chromaticities stated{v[0] / 1e5, v[1] / 1e5, v[2] / 1e5, v[3] / 1e5,
                                        v[4] / 1e5, v[5] / 1e5, v[6] / 1e5, v[7] / 1e5};
            if (validChromaticities(stated))
                chromaticities = stated;
        }
        built = rgbProfile(chromaticities, gamma);
    }
    // A built profile that profileFacts counts as sRGB comes back null, as an embedded one would.
    return built ? sourceProfileFrom(*built) : nullptr;
}

IccProfile rgbProfile(const Chromaticities& c, double gamma) {
    if (!validChromaticities(c))
        return nullptr;
    const cmsCIExyY white{c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    cmsToneCurve* curve = curveFor(gamma);
    if (!curve)
        return nullptr;
    // All three channels share one curve object, which is freed once after the profile is made.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(lcmsContext(), &white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return savedAndClosed(profile);
}

IccProfile greyProfile(double gamma) {
    // The white point is D65.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = curveFor(gamma);
    if (!curve)
        return nullptr;
    cmsHPROFILE profile = cmsCreateGrayProfileTHR(lcmsContext(), &white, curve);
    cmsFreeToneCurve(curve);
    return savedAndClosed(profile);
}

// The file's own profile is used only when it is usable CMYK, otherwise the built-in one. If
// neither gives a transform, transform_ stays null.
CmykToSrgb::CmykToSrgb(std::span<const std::uint8_t> icc) {
    auto facts = icc.empty() ? nullptr : profileFacts(icc);
    if (!facts || !facts->usable || facts->space != cmsSigCmykData)
        facts = builtInCmykFacts();
    if (facts->usable && facts->space == cmsSigCmykData)
        transform_ = cmykTransform(facts);
}

// Input is 4 (CMYK) or 5 channels, with alpha at index 4; output is 3 or 4 channels. The
// thread_local buffers keep concurrent calls apart and avoid an allocation per row.
void CmykToSrgb::convertRow(const std::uint8_t* in, int inChannels, int width, std::uint8_t* out,
                            int outChannels) const {
    // The colours go through packed rows when alpha rides along on either side.
    thread_local std::vector<std::uint8_t> packedIn, packedOut;
    const std::uint8_t* ink = in;
    if (inChannels != 4) {
        packedIn.resize(std::size_t(width) * 4);
        for (int x = 0; x < width; ++x)
            std::memcpy(&packedIn[4 * std::size_t(x)], in + std::size_t(x) * inChannels, 4);
        ink = packedIn.data();
    }
    std::uint8_t* rgb = out;
    if (outChannels != 3) {
        packedOut.resize(std::size_t(width) * 3);
        rgb = packedOut.data();
    }
    if (transform_)
        cmsDoTransform(const_cast<void*>(transform_.get()), ink, rgb, cmsUInt32Number(width));
    else
        naiveCmyk(ink, rgb, width);
    if (outChannels != 3)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = out + 4 * std::size_t(x);
            std::memcpy(pixel, &rgb[3 * std::size_t(x)], 3);
            // The alpha is carried over from a 5-channel input, and is opaque otherwise.
            pixel[3] = inChannels == 5 ? in[std::size_t(x) * 5 + 4] : 255;
        }
}

} // namespace vistorn::imaging
