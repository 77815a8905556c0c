#include "imaging/DisplayColour.h"

#include "imaging/ColourConversion.h"
#include "imaging/MatrixShaper.h"
#include "imaging/ProfileRegistry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace vistorn::imaging {

// One way from a source profile to a monitor's for one layout of pixels: a Little CMS
// transform for colour, or a table of 256 levels for grey pixels and for colour pixels in a
// grey profile. Holds the facts it was made from, so their addresses stay unique as keys.
struct Conversion {
    std::shared_ptr<const ProfileFacts> from;
    std::shared_ptr<const ProfileFacts> to;
    std::unique_ptr<const MatrixShaper> fast; // or else
    cmsHTRANSFORM transform = nullptr;        // or else
    std::array<std::uint8_t, 256> ramp{};
    bool ready = false;
    Conversion() = default;
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    ~Conversion() {
        if (transform)
            cmsDeleteTransform(transform);
    }
};

namespace {

// Pairs of profiles whose conversions are kept before the memory starts again.
constexpr std::size_t kMaxConversions = 32;

enum class Layout { Rgb, Rgba, GreyRamp };

using Key = std::tuple<const ProfileFacts*, const ProfileFacts*, Layout>;

struct Conversions {
    std::mutex mutex;
    std::map<Key, std::shared_ptr<const Conversion>> byKey;
};

Conversions& conversions() {
    static Conversions instance;
    return instance;
}

// A facts object for sRGB is null below: Little CMS then gets its built-in sRGB.
const ProfileFacts* orNull(const std::shared_ptr<const ProfileFacts>& facts) {
    return facts->srgb ? nullptr : facts.get();
}

// Grey levels through the source profile to the monitor, each then read as the luma of the
// colour it became (the neutrals of a monitor need not have three equal numbers).
bool makeRamp(Conversion& made) {
    const bool greyProfile = made.from->space == cmsSigGrayData;
    cmsHTRANSFORM transform = createTransform(
        orNull(made.from), greyProfile ? TYPE_GRAY_8 : TYPE_RGB_8, orNull(made.to), TYPE_RGB_8);
    if (!transform)
        return false;
    std::array<std::uint8_t, 3 * 256> in{}, out{};
    for (int v = 0; v < 256; ++v) {
        if (greyProfile)
            in[std::size_t(v)] = std::uint8_t(v);
        else
            in[3 * std::size_t(v)] = in[3 * std::size_t(v) + 1] = in[3 * std::size_t(v) + 2] =
                std::uint8_t(v);
    }
    cmsDoTransform(transform, in.data(), out.data(), 256);
    cmsDeleteTransform(transform);
    for (std::size_t v = 0; v < 256; ++v)
        made.ramp[v] = std::uint8_t(
            (299 * out[3 * v] + 587 * out[3 * v + 1] + 114 * out[3 * v + 2] + 500) / 1000);
    return true;
}

std::shared_ptr<const Conversion> conversionFor(const std::shared_ptr<const ProfileFacts>& from,
                                                const std::shared_ptr<const ProfileFacts>& to,
                                                Layout layout) {
    const Key key{from.get(), to.get(), layout};
    Conversions& known = conversions();
    {
        std::lock_guard lock(known.mutex);
        const auto found = known.byKey.find(key);
        if (found != known.byKey.end())
            return found->second;
    }
    auto made = std::make_shared<Conversion>();
    made->from = from;
    made->to = to;
    if (layout == Layout::GreyRamp) {
        made->ready = makeRamp(*made);
    } else {
        cmsHTRANSFORM rgb = createTransform(orNull(from), TYPE_RGB_8, orNull(to), TYPE_RGB_8);
        made->fast = MatrixShaper::make(orNull(from), orNull(to), rgb);
        if (made->fast || layout == Layout::Rgba) {
            if (rgb)
                cmsDeleteTransform(rgb);
        } else {
            made->transform = rgb;
        }
        if (!made->fast && layout == Layout::Rgba)
            made->transform = createTransform(orNull(from), TYPE_RGBA_8, orNull(to), TYPE_RGBA_8,
                                              cmsFLAGS_COPY_ALPHA);
        made->ready = made->fast || made->transform;
    }
    std::lock_guard lock(known.mutex);
    if (known.byKey.size() >= kMaxConversions)
        known.byKey.clear();
    return known.byKey.emplace(key, std::move(made)).first->second;
}

// The monitor as the conversions take it: sRGB unless it is a usable RGB profile.
std::shared_ptr<const ProfileFacts> monitorFacts(const IccProfile& monitor) {
    auto facts = profileFacts(monitor);
    if (!facts->usable || facts->space != cmsSigRgbData || facts->srgb)
        return profileFacts(IccProfile());
    return facts;
}

// The picture's profile as the conversions take it: sRGB unless usable RGB or grey.
std::shared_ptr<const ProfileFacts> sourceFacts(const Image& picture) {
    auto facts = profileFacts(picture.sourceProfile());
    if (!facts->usable || facts->srgb ||
        (facts->space != cmsSigRgbData && facts->space != cmsSigGrayData))
        return profileFacts(IccProfile());
    return facts;
}

bool differ(const ProfileFacts& from, const ProfileFacts& to) {
    // The registry gives equal bytes one facts object; sRGB ones all mean the same.
    return &from != &to && !(from.srgb && to.srgb);
}

// Rows `first` to `end` of `in` into `out`, which has the size and channels of `in` or is `in`.
void applyRamp(const PixelRows& in, Image& out, const std::array<std::uint8_t, 256>& ramp,
               int first, int end) {
    // Alpha, the last of two or four channels, keeps its value.
    const int channels = in.channels;
    const int colours = channels == 2 || channels == 4 ? channels - 1 : channels;
    for (int y = first; y < end; ++y) {
        const std::uint8_t* p = in.data + in.stride * std::size_t(y);
        std::uint8_t* q = out.row(y);
        for (int x = 0; x < in.width; ++x, p += channels, q += channels) {
            for (int c = 0; c < colours; ++c)
                q[c] = ramp[p[c]];
            if (colours < channels)
                q[colours] = p[colours];
        }
    }
}

// The conversion `in` needs for `to`; null when none is needed or none can be made.
std::shared_ptr<const Conversion> conversionOf(const Image& in,
                                               const std::shared_ptr<const ProfileFacts>& to) {
    const auto from = sourceFacts(in);
    if (in.empty() || !differ(*from, *to))
        return nullptr;
    const bool greyRamp = in.isGrey() || from->space == cmsSigGrayData;
    const Layout layout = greyRamp ? Layout::GreyRamp : in.hasAlpha() ? Layout::Rgba : Layout::Rgb;
    auto conversion = conversionFor(from, to, layout);
    // A monitor profile Little CMS cannot pair with this one leaves the numbers as they are.
    return conversion->ready ? conversion : nullptr;
}

void convert(const Image& in, Image& out, const Conversion& conversion, int threads) {
    convertBands(in.rows(), out, conversion, 0, in.height(), threads);
    out.setSourceProfile(convertedProfile(conversion));
}

} // namespace

std::shared_ptr<const Conversion> conversionFor(const Image& picture, const IccProfile& monitor) {
    return conversionOf(picture, monitorFacts(monitor));
}

IccProfile convertedProfile(const Conversion& conversion) {
    return conversion.to->srgb ? IccProfile() : conversion.to->bytes;
}

// Row by row, so a row stays in cache between reading and writing; in place, the formats on
// both sides have the same size.
void convertRows(const PixelRows& in, Image& out, const Conversion& conversion, int first,
                 int end) {
    const auto rowOf = [&in](int y) { return in.data + in.stride * std::size_t(y); };
    if (conversion.fast) {
        for (int y = first; y < end; ++y)
            conversion.fast->convertRow(rowOf(y), out.row(y), in.width, in.channels);
    } else if (!conversion.transform) {
        applyRamp(in, out, conversion.ramp, first, end);
    } else {
        const auto inStride = cmsUInt32Number(in.stride);
        const auto outStride = cmsUInt32Number(out.stride());
        for (int y = first; y < end; ++y)
            cmsDoTransformLineStride(conversion.transform, rowOf(y), out.row(y),
                                     cmsUInt32Number(in.width), 1, inStride, outStride, 0, 0);
    }
}

void convertBands(const PixelRows& in, Image& out, const Conversion& conversion, int first, int end,
                  int threads) {
    // Below this many pixels a band is not worth a thread.
    constexpr std::int64_t kPixelsPerThread = 1'000'000;
    const int rows = end - first;
    if (rows <= 0)
        return;
    const std::int64_t pixels = std::int64_t(in.width) * rows;
    const int bands = int(std::clamp<std::int64_t>(
        std::min<std::int64_t>(threads, pixels / kPixelsPerThread), 1, rows));
    const auto bandStart = [first, rows, bands](int band) { return first + rows * band / bands; };
    std::vector<std::thread> helpers;
    std::vector<int> leftOver; // bands no thread could be started for
    for (int band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(
                [&in, &out, &conversion, from = bandStart(band), to = bandStart(band + 1)] {
                    convertRows(in, out, conversion, from, to);
                });
        } catch (const std::system_error&) {
            leftOver.push_back(band);
        }
    }
    convertRows(in, out, conversion, first, bandStart(1));
    for (const int band : leftOver)
        convertRows(in, out, conversion, bandStart(band), bandStart(band + 1));
    for (std::thread& helper : helpers)
        helper.join();
}

bool isSrgb(const IccProfile& profile) {
    return profileFacts(profile)->srgb;
}

bool needsConversion(const Image& picture, const IccProfile& monitor) {
    if (picture.empty())
        return false;
    return differ(*sourceFacts(picture), *monitorFacts(monitor));
}

void toProfileInPlace(Image& picture, const IccProfile& monitor, int threads) {
    if (const auto conversion = conversionFor(picture, monitor))
        convert(picture, picture, *conversion, threads);
}

Image toProfile(Image picture, const IccProfile& monitor, int threads) {
    toProfileInPlace(picture, monitor, threads);
    return picture;
}

std::shared_ptr<const Image> toProfile(const std::shared_ptr<const Image>& picture,
                                       const IccProfile& monitor, int threads) {
    if (!picture)
        return picture;
    const auto conversion = conversionFor(*picture, monitor);
    if (!conversion)
        return picture;
    auto converted = std::make_shared<Image>(
        picture->withSameMetadata(picture->width(), picture->height(), picture->channels()));
    converted->setSourceDepth(picture->sourceDepth());
    convert(*picture, *converted, *conversion, threads);
    return converted;
}

} // namespace vistorn::imaging
