/*
 * Converts pictures headed for the screen into the monitor's profile, reading DisplayProfile's
 * switch and profile together once per call so that the two agree. Each path falls back to the
 * unconverted picture when conversion throws ImagingError, so a failure leaves the picture as
 * decoded.
 */
#include "platform/MonitorColour.h"

#include "imaging/DisplayColour.h"
#include "imaging/ImagingError.h"
#include "platform/DisplayProfile.h"

namespace vistorn::platform {

namespace {

// Converts in place; without memory for the work the file's numbers still show.
void convertInPlace(imaging::Image& picture, const imaging::IccProfile& into) {
    try {
        imaging::toProfileInPlace(picture, into);
    } catch (const imaging::ImagingError&) {
    }
}

} // namespace

std::shared_ptr<const imaging::Image> forMonitor(std::shared_ptr<const imaging::Image> picture,
                                                 int threads) {
    // The switch and the profile of one moment.
    const DisplayProfile::State display = DisplayProfile::state();
    if (!picture || !display.managed)
        return picture;
    try {
        return imaging::toProfile(picture, display.monitor, threads);
    } catch (const imaging::ImagingError&) {
        return picture;
    }
}

imaging::Image forMonitor(imaging::Image picture) {
    const DisplayProfile::State display = DisplayProfile::state();
    // A null monitor profile means sRGB.
    if (display.managed)
        convertInPlace(picture, display.monitor);
    return picture;
}

std::shared_ptr<imaging::ConvertWhileDecoding> forMonitorWhileDecoding() {
    const DisplayProfile::State display = DisplayProfile::state();
    // Null tells the caller to decode without converting; otherwise the converter gets the profile
    // of this moment.
    if (!display.managed)
        return nullptr;
    return std::make_shared<imaging::ConvertWhileDecoding>(display.monitor);
}

std::shared_ptr<const imaging::Image> forMonitor(imaging::ConvertWhileDecoding& converter,
                                                 std::shared_ptr<const imaging::Image> picture,
                                                 int threads) {
    try {
        // A failure in the finishing step returns the decoded picture unconverted, as forMonitor
        // does.
        return converter.finish(picture, threads);
    } catch (const imaging::ImagingError&) {
        return picture;
    }
}

imaging::Image forSrgb(imaging::Image picture) {
    // With management off no conversion is made, matching what the screen shows.
    if (DisplayProfile::managed())
        convertInPlace(picture, nullptr);
    return picture;
}

} // namespace vistorn::platform
