/*
 * Builds a fixed-point replacement for a Little CMS transform between two matrix-shaper RGB
 * profiles, and runs it on rows of pixels. make reads each profile's colorants and curves and
 * combines the source colorants with the inverse of the target's into one integer matrix. It then
 * folds the source curves and that matrix into contribution tables for each input level, and
 * tabulates the target's reversed curves into encode tables. Last, it runs probe colours through
 * both the reference and the tables, and gives up when any channel differs by more than one level.
 * Each pixel then costs three table loads, two additions, a shift and three encode lookups.
 */
#include "imaging/MatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistorn::imaging {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// A profile's colorants (columns of XYZ, already adapted to D50) and its three curves.
struct Shaper {
    Matrix colorants{};
    // This struct owns these duplicated curves and frees them in its destructor. Copying is
    // deleted so that no curve is freed twice.
    std::array<cmsToneCurve*, 3> curves{};
    Shaper() = default;
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;
    ~Shaper() {
        for (cmsToneCurve* curve : curves)
            if (curve)
                cmsFreeToneCurve(curve);
    }
};

// False unless the profile is RGB curves and matrix only: one with tables for some intent
// converts through those, which this path does not copy.
bool readShaper(const ProfileFacts* facts, Shaper& shaper) {
    cmsHPROFILE profile = openProfile(facts);
    if (!profile)
        return false;
    // Tables are looked for only under the perceptual intent, once for use as input and once for
    // use as output.
    bool plain = cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile) &&
                 !cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) &&
                 !cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT);
    constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                               cmsSigBlueColorantTag};
    constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    // The loop stops at the first missing tag or failed duplicate. Curves copied before that point
    // are still freed by ~Shaper.
    for (std::size_t c = 0; plain && c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[c]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[c]));
        plain = xyz && curve;
        if (plain) {
            // Each colorant fills one column, with rows X, Y and Z, so the matrix takes linear RGB
            // to XYZ.
            shaper.colorants[0][c] = xyz->X;
            shaper.colorants[1][c] = xyz->Y;
            shaper.colorants[2][c] = xyz->Z;
            shaper.curves[c] = cmsDupToneCurve(curve);
            plain = shaper.curves[c] != nullptr;
        }
    }
    // The profile is closed on every path once it has been opened. The curves outlive it because
    // they were duplicated.
    cmsCloseProfile(profile);
    return plain;
}

// Inverts by cofactors over the determinant. A determinant smaller than 1e-12 in size, as with
// colorants that are not independent, gives false and leaves `inverse` unwritten.
bool invert(const Matrix& m, Matrix& inverse) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::abs(det) < 1e-12)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), transposed into place.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            inverse[std::size_t(r)][std::size_t(c)] =
                (m[std::size_t(r0)][std::size_t(c0)] * m[std::size_t(r1)][std::size_t(c1)] -
                 m[std::size_t(r0)][std::size_t(c1)] * m[std::size_t(r1)][std::size_t(c0)]) /
                det;
        }
    return true;
}

// The colours the fast path must give as Little CMS does: a grid through the cube, denser
// near black, and every grey.
std::vector<std::uint8_t> probeColours() {
    // Twelve levels give 12 × 12 × 12 = 1728 triples, and the greys add 256, for 1984 colours in
    // all.
    constexpr std::uint8_t kLevels[] = {0, 4, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255};
    std::vector<std::uint8_t> colours;
    for (std::uint8_t r : kLevels)
        for (std::uint8_t g : kLevels)
            for (std::uint8_t b : kLevels)
                colours.insert(colours.end(), {r, g, b});
    for (int v = 0; v < 256; ++v)
        colours.insert(colours.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    return colours;
}

} // namespace

std::unique_ptr<const MatrixShaper>
MatrixShaper::make(const ProfileFacts* from, const ProfileFacts* to, cmsHTRANSFORM reference) {
    Shaper source, target;
    if (!reference || !readShaper(from, source) || !readShaper(to, target))
        return nullptr;
    Matrix toTarget;
    if (!invert(target.colorants, toTarget))
        return nullptr;
    std::unique_ptr<MatrixShaper> fast(new MatrixShaper);
    std::array<std::int32_t, 9> matrix{};
    for (std::size_t r = 0; r < 3; ++r) {
        double weight = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            // Each element is a row of the inverse target colorants times a column of the source
            // colorants, so linear source RGB goes through XYZ to linear target RGB. Entries are
            // scaled by kOne = 16384 and rounded, so an identity row becomes 16384, 0, 0.
            double sum = 0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += toTarget[r][k] * source.colorants[k][c];
            matrix[r * 3 + c] = std::int32_t(std::lround(sum * kOne));
            weight += std::abs(sum);
        }
        // Three products of 2^14 × 2^14 × weight, and their sum, must stay within 32 bits.
        if (weight > 7)
            return nullptr;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            // Each 8-bit source level is decoded to linear light, clamped to 0 … 1 and scaled.
            // Level 255 on a curve that reaches 1.0 gives 16384.
            const double light =
                cmsEvalToneCurveFloat(source.curves[c], cmsFloat32Number(v / 255.0));
            const auto linear = std::int32_t(std::lround(std::clamp(light, 0.0, 1.0) * kOne));
            // The rounding of the final shift rides on the first channel's share.
            for (std::size_t r = 0; r < 3; ++r)
                fast->contribution_[c][std::size_t(v)].out[r] =
                    matrix[r * 3 + c] * linear + (c == 0 ? kOne / 2 : 0);
        }
        // The target curve is reversed so that it maps linear light back to an encoded level. If
        // the reversal fails, the fast path is abandoned and `fast` is released.
        cmsToneCurve* reverse = cmsReverseToneCurve(target.curves[c]);
        if (!reverse)
            return nullptr;
        // There are kOne + 1 entries so that clamped light from 0 to kOne, both ends included,
        // indexes directly. Entry v holds the level for light v / 16384.
        fast->encode_[c].resize(kOne + 1);
        for (int v = 0; v <= kOne; ++v) {
            const double level = cmsEvalToneCurveFloat(reverse, cmsFloat32Number(double(v) / kOne));
            fast->encode_[c][std::size_t(v)] =
                std::uint8_t(std::lround(std::clamp(level, 0.0, 1.0) * 255));
        }
        cmsFreeToneCurve(reverse);
    }
    // Black-point compensation or anything else Little CMS adds would show here.
    const std::vector<std::uint8_t> probes = probeColours();
    std::vector<std::uint8_t> expected(probes.size()), got(probes.size());
    const int count = int(probes.size() / 3);
    // The reference transform and the new tables run on the same probes. A single channel more
    // than one level apart rejects the fast path.
    cmsDoTransform(reference, probes.data(), expected.data(), cmsUInt32Number(count));
    fast->convertRow(probes.data(), got.data(), count, 3);
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (std::abs(int(expected[i]) - int(got[i])) > 1)
            return nullptr;
    return fast;
}

// Channels is 3 or 4. The alpha byte is read before any output byte is written, and each pixel's
// input is fully read before its output, so `in` may equal `out`.
template <int Channels>
void MatrixShaper::convertPixels(const std::uint8_t* in, std::uint8_t* out, int width) const {
    const std::uint8_t* encode[3] = {encode_[0].data(), encode_[1].data(), encode_[2].data()};
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(kOne);
#endif
    for (int x = 0; x < width; ++x, in += Channels, out += Channels) {
        // Each input level selects its precomputed contribution. Only the first three of the four
        // lanes carry output channels, and the 16-byte alignment of Contribution is what the
        // aligned SSE loads need.
        const Contribution& r = contribution_[0][in[0]];
        const Contribution& g = contribution_[1][in[1]];
        const Contribution& b = contribution_[2][in[2]];
        const std::uint8_t alpha = Channels == 4 ? in[Channels - 1] : 0;
#if defined(__SSE2__)
        // The three sums at once, narrowed with saturation and clamped to 0 … kOne.
        __m128i light = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(&r)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(&g)));
        light = _mm_add_epi32(light, _mm_load_si128(reinterpret_cast<const __m128i*>(&b)));
        // The arithmetic shift drops the fixed-point fraction. Packing to 16 bits saturates large
        // sums at 32767, and the max and min then clamp to 0 … 16384, the same range the scalar
        // path's std::clamp gives.
        light = _mm_packs_epi32(_mm_srai_epi32(light, kShift), zero);
        light = _mm_min_epi16(_mm_max_epi16(light, zero), one);
        // The low 64 bits hold the three clamped 16-bit lights, in channel order.
        const auto low = std::uint64_t(_mm_cvtsi128_si64(light));
        out[0] = encode[0][low & 0xFFFF];
        out[1] = encode[1][(low >> 16) & 0xFFFF];
        out[2] = encode[2][(low >> 32) & 0xFFFF];
#else
        for (std::size_t c = 0; c < 3; ++c) {
            // This is the same sum, shift and clamp as the SSE path, one channel at a time.
            const std::int32_t light = (r.out[c] + g.out[c] + b.out[c]) >> kShift;
            out[c] = encode[c][std::clamp(light, 0, kOne)];
        }
#endif
        if constexpr (Channels == 4)
            out[3] = alpha;
    }
}

void MatrixShaper::convertRow(const std::uint8_t* in, std::uint8_t* out, int width,
                              int channels) const {
    // Any channel count other than 4 is treated as 3.
    if (channels == 4)
        convertPixels<4>(in, out, width);
    else
        convertPixels<3>(in, out, width);
}

} // namespace vistorn::imaging
