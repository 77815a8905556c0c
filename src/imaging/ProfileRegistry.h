#pragma once
// The engine's side of Little CMS: one context, and what each distinct profile is, judged once
// by its bytes. It brings in lcms2.h, so only the engine's own sources include it.

#include "imaging/Image.h"

#include <cstdint>
#include <lcms2.h>
#include <memory>
#include <span>

namespace vistorn::imaging {

// The context every profile and transform of the engine is made in. Its error handler keeps
// Little CMS's complaints about damaged profiles to itself; failures show in return values.
cmsContext lcmsContext();

struct ProfileFacts {
    IccProfile bytes;
    cmsColorSpaceSignature space = cmsSigRgbData;
    // Opens, describes a device (not a link or an abstract space), and converts to sRGB.
    bool usable = false;
    // Usable, RGB or grey, and converting it to sRGB moves no number by more than one level.
    bool srgb = false;
};

// The facts of a profile, remembered by content; every call with equal bytes gives the same
// object. Never null; empty bytes are sRGB.
std::shared_ptr<const ProfileFacts> profileFacts(std::span<const std::uint8_t> icc);
// The same for shared bytes, without reading them again once they are known.
std::shared_ptr<const ProfileFacts> profileFacts(const IccProfile& icc);

// A profile to build a transform from: the facts' bytes, or sRGB for null. Null when it does
// not open; the caller closes it.
cmsHPROFILE openProfile(const ProfileFacts* facts);

// A transform from `from` to `to` (null for sRGB), perceptual with black-point compensation,
// safe to run on several threads at once. Null when Little CMS cannot make it.
cmsHTRANSFORM createTransform(const ProfileFacts* from, cmsUInt32Number inputFormat,
                              const ProfileFacts* to, cmsUInt32Number outputFormat,
                              cmsUInt32Number extraFlags = 0);

} // namespace vistorn::imaging
