#include "convert/SaveConverted.h"

#include "convert/SaveFormats.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/NativeNames.h"

#include <QFileInfo>
#include <algorithm>

namespace vistorn {

void SaveConverted(KvImageEn& image, const QString& fileName, int& width, int& height, int colors,
                   int quality, int smoothing, int flags) {
    imaging::Image converted = image.Picture();
    if (converted.empty())
        throw imaging::ImagingError(imaging::ImagingError::Kind::CannotWrite,
                                    "There is no image to save.");
    // BMP, GIF, PCX and TGA hold no colour profile: numbers meant in another one (a
    // Display P3 photo) would show as sRGB and shift, so they become sRGB numbers first.
    if (!imaging::keepsColourProfile(QFileInfo(fileName).suffix().toStdString()))
        converted = imaging::convertToSrgb(converted);
    if (const int degrees = RotationFromFlags(flags))
        converted = imaging::rotateBy(converted, degrees);
    // The box is fitted by the turned size, so a turn with a fit keeps the proportions.
    if ((flags & SaveModeMask) == SaveProportional)
        ProportionalFit(converted.width(), converted.height(), width, height);
    // Options of their own: the viewer's JPEG options stay for its own saves.
    imaging::SaveOptions options;
    options.jpegQuality = std::clamp(quality, 1, 100);
    options.jpegSmoothing = std::clamp(smoothing, 0, 100);
    // A side of 0 or less (an empty size box) keeps that side.
    const int newWidth = width > 0 ? width : converted.width();
    const int newHeight = height > 0 ? height : converted.height();
    if (newWidth != converted.width() || newHeight != converted.height())
        converted = imaging::resample(converted, newWidth, newHeight,
                                      flags & SaveLanczos ? imaging::Filter::Lanczos3
                                                          : imaging::Filter::None);
    converted = ConvertColors(converted, colors);
    imaging::saveImage(converted, platform::nativePath(fileName), options);
}

} // namespace vistorn
