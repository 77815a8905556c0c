/*
 * Judges each distinct ICC profile once and shares the verdict among callers. profileFacts either
 * copies a span into new shared bytes or passes on the caller's shared bytes. remember looks them
 * up by content hash under the registry mutex, and only on a miss does judge open the profile in
 * the shared Little CMS context; for a device profile it also builds a trial transform to sRGB.
 * The registry keeps two maps: one by hash, with a list per hash for colliding contents, and one
 * by the address of the held bytes, so bytes seen before need no hashing. Both maps are dropped
 * together once kMaxProfiles are stored.
 */
#include "imaging/ProfileRegistry.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vistorn::imaging {

namespace {

// Distinct profiles remembered before the memory starts again: pictures bring a handful.
constexpr std::size_t kMaxProfiles = 64;

// The levels the sRGB check converts, denser near black where curves part first.
constexpr std::array<std::uint8_t, 11> kProbeLevels{0, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255};

// All three members are read and written only with `mutex` held; count is the number of profiles
// stored since the last clear.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::size_t, std::vector<std::shared_ptr<const ProfileFacts>>> byContent;
    // Bytes the registry holds, by address: a picture's profile is found without hashing it.
    std::unordered_map<const void*, std::shared_ptr<const ProfileFacts>> byAddress;
    std::size_t count = 0;
};

// A function-local static, built on first use with the thread-safe initialisation C++ guarantees,
// and shared by every thread for the life of the program.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Reuses the standard string hash over the raw bytes; equal bytes always hash alike, but different
// bytes may collide, which is why lookUp still compares contents.
std::size_t hashOf(std::span<const std::uint8_t> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Only these four classes describe a device's own colours; links, abstract and named-colour
// profiles fall to the default and are never marked usable.
bool isDeviceProfile(cmsHPROFILE profile) {
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        return true;
    default:
        return false;
    }
}

// The largest difference between converting the probe colours to sRGB and leaving them;
// -1 when no transform could be made.
int deviationFromSrgb(const ProfileFacts& facts) {
    // Grey profiles are probed with all 256 levels, RGB ones with the 11³ = 1331 combinations of
    // kProbeLevels; the output is always RGB, three bytes a pixel.
    const bool grey = facts.space == cmsSigGrayData;
    cmsHTRANSFORM transform =
        createTransform(&facts, grey ? TYPE_GRAY_8 : TYPE_RGB_8, nullptr, TYPE_RGB_8);
    if (!transform)
        return -1;
    std::vector<std::uint8_t> in, out;
    if (grey) {
        for (int v = 0; v < 256; ++v)
            in.push_back(std::uint8_t(v));
    } else {
        for (std::uint8_t r : kProbeLevels)
            for (std::uint8_t g : kProbeLevels)
                for (std::uint8_t b : kProbeLevels)
                    in.insert(in.end(), {r, g, b});
    }
    const std::size_t pixels = grey ? in.size() : in.size() / 3;
    out.resize(pixels * 3);
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(transform);
    int worst = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // For grey, output bytes 3i to 3i+2 all belong to input level i; for example, bytes 3, 4
        // and 5 are compared with level 1.
        const int expected = grey ? in[i / 3] : in[i];
        worst = std::max(worst, std::abs(int(out[i]) - expected));
    }
    return worst;
}

// A profile that does not open, or is not a device profile, returns with srgb true and usable
// false; space stays at its RGB default when the profile does not open.
ProfileFacts judge(IccProfile bytes) {
    ProfileFacts facts;
    facts.bytes = std::move(bytes);
    facts.srgb = true; // until the profile shows it is something else
    cmsHPROFILE profile = openProfile(&facts);
    if (!profile)
        return facts;
    facts.space = cmsGetColorSpace(profile);
    const bool device = isDeviceProfile(profile);
    cmsCloseProfile(profile);
    if (!device)
        return facts;
    // A deviation of 0 or 1 counts as sRGB, so a profile that moves some channel by 2 levels is
    // usable but not srgb.
    if (facts.space == cmsSigRgbData || facts.space == cmsSigGrayData) {
        const int deviation = deviationFromSrgb(facts);
        facts.usable = deviation >= 0;
        facts.srgb = deviation <= 1; // or not usable
    } else if (facts.space == cmsSigCmykData) {
        cmsHTRANSFORM transform = createTransform(&facts, TYPE_CMYK_8, nullptr, TYPE_RGB_8);
        facts.usable = transform != nullptr;
        facts.srgb = false;
        if (transform)
            cmsDeleteTransform(transform);
    }
    return facts;
}

// The caller must hold the registry mutex. Returns the first stored facts in the hash's bucket
// whose bytes equal `icc` exactly, or null.
std::shared_ptr<const ProfileFacts> lookUp(std::span<const std::uint8_t> icc, std::size_t hash) {
    Registry& known = registry();
    const auto found = known.byContent.find(hash);
    if (found == known.byContent.end())
        return nullptr;
    for (const auto& facts : found->second)
        if (std::equal(icc.begin(), icc.end(), facts->bytes->begin(), facts->bytes->end()))
            return facts;
    return nullptr;
}

// A lookup under the lock, judging without it, and a second lookup before storing: two threads
// judging equal bytes at once end with one stored object, which both return.
std::shared_ptr<const ProfileFacts> remember(IccProfile bytes) {
    const std::size_t hash = hashOf(*bytes);
    {
        std::lock_guard lock(registry().mutex);
        if (auto facts = lookUp(*bytes, hash))
            return facts;
    }
    // Judged outside the lock: it builds a transform, and other threads go on meanwhile.
    auto judged = std::make_shared<const ProfileFacts>(judge(std::move(bytes)));
    Registry& known = registry();
    std::lock_guard lock(known.mutex);
    if (auto facts = lookUp(*judged->bytes, hash))
        return facts; // another thread was first
    // A full registry forgets everything rather than one entry; facts already handed out stay
    // alive through their shared pointers, and equal bytes seen later are judged afresh.
    if (known.count >= kMaxProfiles) {
        known.byContent.clear();
        known.byAddress.clear();
        known.count = 0;
    }
    known.byContent[hash].push_back(judged);
    // Keyed by the address of the stored vector, which is the very shared vector the caller passed
    // in, so profileFacts(const IccProfile&) finds it again by pointer.
    known.byAddress[judged->bytes.get()] = judged;
    ++known.count;
    return judged;
}

// One object for every empty profile; its bytes are null, so openProfile gives it the built-in
// sRGB profile.
const std::shared_ptr<const ProfileFacts>& srgbFacts() {
    static const auto facts = [] {
        auto made = std::make_shared<ProfileFacts>();
        made->usable = true;
        made->srgb = true;
        return std::shared_ptr<const ProfileFacts>(std::move(made));
    }();
    return facts;
}

} // namespace

// Created on the first call and never deleted, so it outlives every profile and transform made in
// it.
cmsContext lcmsContext() {
    static const cmsContext context = [] {
        cmsContext made = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(made, [](cmsContext, cmsUInt32Number, const char*) {});
        return made;
    }();
    return context;
}

std::shared_ptr<const ProfileFacts> profileFacts(std::span<const std::uint8_t> icc) {
    if (icc.empty())
        return srgbFacts();
    // The span is copied, so the registry owns bytes that outlive the caller's buffer.
    return remember(std::make_shared<const std::vector<std::uint8_t>>(icc.begin(), icc.end()));
}

std::shared_ptr<const ProfileFacts> profileFacts(const IccProfile& icc) {
    if (!icc || icc->empty())
        return srgbFacts();
    {
        Registry& known = registry();
        std::lock_guard lock(known.mutex);
        // This only finds bytes that remember stored, that is, the same shared vector as an
        // earlier call; equal bytes in another vector go on to the hashed lookup.
        const auto found = known.byAddress.find(icc.get());
        if (found != known.byAddress.end())
            return found->second;
    }
    return remember(icc);
}

cmsHPROFILE openProfile(const ProfileFacts* facts) {
    // Null facts, null bytes and empty bytes all mean sRGB.
    if (!facts || !facts->bytes || facts->bytes->empty())
        return cmsCreate_sRGBProfileTHR(lcmsContext());
    return cmsOpenProfileFromMemTHR(lcmsContext(), facts->bytes->data(),
                                    cmsUInt32Number(facts->bytes->size()));
}

cmsHTRANSFORM createTransform(const ProfileFacts* from, cmsUInt32Number inputFormat,
                              const ProfileFacts* to, cmsUInt32Number outputFormat,
                              cmsUInt32Number extraFlags) {
    cmsHPROFILE source = openProfile(from);
    cmsHPROFILE target = openProfile(to);
    cmsHTRANSFORM transform = nullptr;
    if (source && target)
        // Each call copies the one-pixel cache, so one transform serves every thread; without
        // the cache the 8-bit path goes straight to its precalculated tables.
        transform = cmsCreateTransformTHR(
            lcmsContext(), source, inputFormat, target, outputFormat, INTENT_PERCEPTUAL,
            cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE | extraFlags);
    // The profiles are closed whether or not the transform was made; Little CMS keeps what it
    // needs inside the transform.
    if (source)
        cmsCloseProfile(source);
    if (target)
        cmsCloseProfile(target);
    return transform;
}

} // namespace vistorn::imaging
