#pragma once
// The commonest conversion for display, between two RGB profiles that are each three curves
// and a matrix (sRGB, Adobe RGB, Display P3, most monitors), in a tight loop of fixed-point
// arithmetic: twice as fast as the general path of Little CMS, and checked against it before
// use. Engine-internal; it brings in lcms2.h.

#include "imaging/ProfileRegistry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vistorn::imaging {

class MatrixShaper {
public:
    // The fast form of `reference` (8-bit RGB to 8-bit RGB from `from` to `to`, null for
    // sRGB); null when a profile is not a plain matrix-shaper or the fast form would move any
    // of a grid of colours by more than one level from what `reference` gives.
    static std::unique_ptr<const MatrixShaper>
    make(const ProfileFacts* from, const ProfileFacts* to, cmsHTRANSFORM reference);

    // `width` pixels of `channels` (3, or 4 with alpha last, which is copied); `in` may be
    // `out`.
    void convertRow(const std::uint8_t* in, std::uint8_t* out, int width, int channels) const;

private:
    MatrixShaper() = default;
    template <int Channels>
    void convertPixels(const std::uint8_t* in, std::uint8_t* out, int width) const;
    static constexpr int kShift = 14;
    static constexpr int kOne = 1 << kShift; // linear light 1.0 in the fixed-point numbers
    // What a level of one input channel adds to each output channel's linear light (scaled
    // by kOne), the matrix already applied: a pixel is then three loads and two additions.
    struct alignas(16) Contribution {
        std::array<std::int32_t, 4> out{};
    };
    std::array<std::array<Contribution, 256>, 3> contribution_{};
    std::array<std::vector<std::uint8_t>, 3> encode_; // kOne + 1 entries each
};

} // namespace vistorn::imaging
