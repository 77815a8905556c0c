#include "platform/MonitorColour.h"

#include "imaging/DisplayColour.h"
#include "imaging/ImagingError.h"
#include "platform/DisplayProfile.h"

namespace vistorn::platform {

std::shared_ptr<const imaging::Image> forMonitor(std::shared_ptr<const imaging::Image> picture,
                                                 int threads) {
    if (!picture || !DisplayProfile::managed())
        return picture;
    try {
        return imaging::toProfile(picture, DisplayProfile::monitor(), threads);
    } catch (const imaging::ImagingError&) {
        return picture; // no memory for a converted copy: the file's numbers still show
    }
}

imaging::Image forMonitor(imaging::Image picture) {
    if (!DisplayProfile::managed())
        return picture;
    try {
        imaging::toProfileInPlace(picture, DisplayProfile::monitor());
    } catch (const imaging::ImagingError&) {
    }
    return picture;
}

imaging::Image forSrgb(imaging::Image picture) {
    if (!DisplayProfile::managed())
        return picture;
    try {
        imaging::toProfileInPlace(picture, nullptr);
    } catch (const imaging::ImagingError&) {
    }
    return picture;
}

} // namespace vistorn::platform
