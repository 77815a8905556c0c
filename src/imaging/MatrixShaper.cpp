#include "imaging/MatrixShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistorn::imaging {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// A profile's colorants (columns of XYZ, already adapted to D50) and its three curves.
struct Shaper {
    Matrix colorants{};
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
    bool plain = cmsGetColorSpace(profile) == cmsSigRgbData && cmsIsMatrixShaper(profile) &&
                 !cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) &&
                 !cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT);
    constexpr cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                               cmsSigBlueColorantTag};
    constexpr cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t c = 0; plain && c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[c]));
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[c]));
        plain = xyz && curve;
        if (plain) {
            shaper.colorants[0][c] = xyz->X;
            shaper.colorants[1][c] = xyz->Y;
            shaper.colorants[2][c] = xyz->Z;
            shaper.curves[c] = cmsDupToneCurve(curve);
            plain = shaper.curves[c] != nullptr;
        }
    }
    cmsCloseProfile(profile);
    return plain;
}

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

template <int Channels>
void convertPixels(const std::uint8_t* in, std::uint8_t* out, int width,
                   const std::array<std::array<std::int32_t, 256>, 3>& linear,
                   const std::array<std::int32_t, 9>& m,
                   const std::array<std::vector<std::uint8_t>, 3>& encode, int one) {
    const std::uint8_t* encodeR = encode[0].data();
    const std::uint8_t* encodeG = encode[1].data();
    const std::uint8_t* encodeB = encode[2].data();
    const std::int32_t half = one / 2;
    for (int x = 0; x < width; ++x, in += Channels, out += Channels) {
        const std::int32_t r = linear[0][in[0]], g = linear[1][in[1]], b = linear[2][in[2]];
        const std::uint8_t alpha = Channels == 4 ? in[Channels - 1] : 0;
        const std::int32_t outR = (m[0] * r + m[1] * g + m[2] * b + half) >> 14;
        const std::int32_t outG = (m[3] * r + m[4] * g + m[5] * b + half) >> 14;
        const std::int32_t outB = (m[6] * r + m[7] * g + m[8] * b + half) >> 14;
        out[0] = encodeR[std::clamp(outR, 0, one)];
        out[1] = encodeG[std::clamp(outG, 0, one)];
        out[2] = encodeB[std::clamp(outB, 0, one)];
        if constexpr (Channels == 4)
            out[3] = alpha;
    }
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
    for (std::size_t r = 0; r < 3; ++r) {
        double weight = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += toTarget[r][k] * source.colorants[k][c];
            fast->matrix_[r * 3 + c] = std::int32_t(std::lround(sum * kOne));
            weight += std::abs(sum);
        }
        // Three products of 2^14 × 2^14 × weight must stay within 32 bits.
        if (weight > 7)
            return nullptr;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const double light =
                cmsEvalToneCurveFloat(source.curves[c], cmsFloat32Number(v / 255.0));
            fast->linear_[c][std::size_t(v)] =
                std::int32_t(std::lround(std::clamp(light, 0.0, 1.0) * kOne));
        }
        cmsToneCurve* reverse = cmsReverseToneCurve(target.curves[c]);
        if (!reverse)
            return nullptr;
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
    cmsDoTransform(reference, probes.data(), expected.data(), cmsUInt32Number(count));
    fast->convertRow(probes.data(), got.data(), count, 3);
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (std::abs(int(expected[i]) - int(got[i])) > 1)
            return nullptr;
    return fast;
}

void MatrixShaper::convertRow(const std::uint8_t* in, std::uint8_t* out, int width,
                              int channels) const {
    if (channels == 4)
        convertPixels<4>(in, out, width, linear_, matrix_, encode_, kOne);
    else
        convertPixels<3>(in, out, width, linear_, matrix_, encode_, kOne);
}

} // namespace vistorn::imaging
