/*
 * Holds the Save Image As rules as stateless functions over constant tables defined once here. The
 * choice texts feed two functions: ColorChoices builds each format's list and preselected entry,
 * and ColorCodeFor maps a picked text back to a code that ConvertColors applies to the pixels. The
 * sizing helpers (PerThousand, ProportionalSide, ProportionalFit) and FileSizeText compute in
 * 64-bit integers before narrowing their results.
 */
#include "convert/SaveFormats.h"

#include "imaging/ColorReduction.h"
#include "imaging/PixelAdjustments.h"
#include "text/TextHelpers.h"

#include <QLatin1String>
#include <algorithm>
#include <limits>

namespace vistorn {

namespace {

const QString BlackAndWhite = QStringLiteral("Black and White");
const QString Colors16 = QStringLiteral("16 Colors");
const QString Colors16Optimized = QStringLiteral("16 Colors (Optimized)");
const QString Greyscale256 = QStringLiteral("256 Colors (Grayscale)");
const QString Colors256 = QStringLiteral("256 Colors");
const QString HighColor = QStringLiteral("High Color (16 Bit)");
const QString TrueColor24 = QStringLiteral("True Color (24 Bit)");

// The formats with BMP's choices and defaults; the dialog offers only some of them.
struct BmpLike {
    const char* name;
    const char* extension;
};
constexpr BmpLike BmpLikeFormats[] = {
    {"BMP", ".bmp"}, {"PNG", ".png"}, {"TGA", ".tga"},
    {"TIF", ".tif"}, {"WMF", ".wmf"}, {"EMF", ".emf"},
};

// choices is split back out of the joined text instead of being copied from `choices`, so the list
// items and the "|" text given to the dialog come from one source. A `choice` that is not found
// leaves defaultIndex at -1, and defaultChoice() then returns an empty string.
ColorList makeList(const QString& extension, const QStringList& choices, const QString& choice) {
    ColorList list;
    list.known = true;
    list.extension = extension;
    list.choiceText = JoinText(QStringLiteral("|"), choices);
    SplitText(list.choiceText, QStringLiteral("|"), list.choices);
    list.defaultIndex = int(list.choices.indexOf(choice));
    return list;
}

// `bytes` in units of `unit` bytes times `scale`, rounded half up; split in quotient and
// remainder so that no size a file system can hold overflows.
qint64 RoundedUnits(qint64 bytes, qint64 unit, qint64 scale) {
    // Worked example: 1536 bytes in KB is 1536 / 1024 = 1, plus (512 + 512) / 1024 = 1, giving 2.
    // With scale 10 the result is in tenths: 1572864 bytes in MiB gives 10 + (524288 * 10 +
    // 524288) / 1048576 = 15.
    return bytes / unit * scale + (bytes % unit * scale + unit / 2) / unit;
}

QString WithOneDecimal(qint64 tenths, const char* unit) {
    return QStringLiteral("about %1.%2 %3")
        .arg(tenths / 10)
        .arg(tenths % 10)
        .arg(QLatin1String(unit));
}

} // namespace

const std::vector<SaveFormat>& SaveFormats() {
    // Built on the first call; every caller gets the same vector.
    static const std::vector<SaveFormat> formats = {
        {QStringLiteral("BMP"), QStringLiteral(".bmp")},
        {QStringLiteral("GIF"), QStringLiteral(".gif")},
        {QStringLiteral("JPG"), QStringLiteral(".jpg")},
        {QStringLiteral("PCX"), QStringLiteral(".pcx")},
        {QStringLiteral("PNG"), QStringLiteral(".png")},
        {QStringLiteral("TGA"), QStringLiteral(".tga")},
    };
    return formats;
}

// Tried in order: the BMP-like table, then GIF, JPG or JPEG, then PCX; any other name returns a
// default ColorList with known false. High Color is offered but never preselected, because any
// depth other than 1, 4 or 8 (for example 16 or 32) selects True Color.
ColorList ColorChoices(const QString& format, int depth, const QString& sourceExt) {
    for (const BmpLike& bmp : BmpLikeFormats)
        if (format == QLatin1String(bmp.name))
            return makeList(
                QLatin1String(bmp.extension),
                {BlackAndWhite, Colors16, Greyscale256, Colors256, HighColor, TrueColor24},
                depth == 1   ? BlackAndWhite
                : depth == 4 ? Colors16
                : depth == 8 ? Colors256
                             : TrueColor24);
    if (format == QLatin1String("GIF"))
        return makeList(QStringLiteral(".gif"), {Colors16Optimized, Greyscale256, Colors256},
                        depth == 4 ? Colors16Optimized : Colors256);
    if (format == QLatin1String("JPG") || format == QLatin1String("JPEG")) {
        // Grey is preselected only for an 8-bit picture from a .jpg or .jpeg file; an 8-bit
        // picture from any other file, such as a .gif, gets True Color.
        const bool greyJpeg = depth == 8 && (sourceExt == QLatin1String(".jpg") ||
                                             sourceExt == QLatin1String(".jpeg"));
        return makeList(QStringLiteral(".jpg"), {Greyscale256, TrueColor24},
                        greyJpeg ? Greyscale256 : TrueColor24);
    }
    if (format == QLatin1String("PCX"))
        return makeList(QStringLiteral(".pcx"), {BlackAndWhite, Colors16, Greyscale256, Colors256},
                        depth == 1   ? BlackAndWhite
                        : depth == 4 ? Colors16
                                     : Colors256);
    return {};
}

// Returns the code of the first equal text. "16 Colors" and "16 Colors (Optimized)" both give 16,
// and "256 Colors" and "256 Colors (Optimized)" both give 256, so ConvertColors treats each pair
// the same.
int ColorCodeFor(const QString& choice, int previous) {
    static const std::pair<QString, int> codes[] = {
        {BlackAndWhite, ColorsBlackAndWhite},
        {QStringLiteral("16 Color (Windows Palette)"), ColorsWindows16},
        {Colors16Optimized, 16},
        {Colors16, 16},
        {QStringLiteral("256 Colors (Web-Safe)"), ColorsWebSafe},
        {QStringLiteral("256 Colors (Optimized)"), 256},
        {Colors256, 256},
        {Greyscale256, ColorsGreyscale256},
        {HighColor, ColorsHighColor16},
        {TrueColor24, ColorsTrueColor24},
        {QStringLiteral("True Color (32 Bit)"), ColorsTrueColor32},
    };
    for (const auto& [text, code] : codes)
        if (choice == text)
            return code;
    return previous;
}

// Branches are checked in order. Code 1 gives black and white, and High Color asks reduceColors
// for 16000 colours. Codes 2 to 1024 reduce to that many colours, with the last argument true only
// for 2. Both grey codes return a one-channel image as it is, and True Color 24 widens only images
// with fewer than 3 channels. Any code no branch matches, including 0, comes back unchanged.
imaging::Image ConvertColors(const imaging::Image& image, int code) {
    if (code == ColorsBlackAndWhite)
        return imaging::blackAndWhite(image);
    if (code == ColorsHighColor16)
        return imaging::reduceColors(image, ColorsHighColorRequest, false);
    if (code > 1 && code <= ColorsMaxReduction)
        return imaging::reduceColors(image, code, code < 3);
    if (code == ColorsGreyscale256 || code == ColorsGrey)
        return image.channels() == 1 ? image : imaging::toGrey(image);
    if (code == ColorsTrueColor24 && image.channels() < 3)
        return imaging::toRgb(image);
    return image;
}

QualityHints QualityHintsFor(int quality, int smoothing, int formatIndex) {
    QualityHints hints;
    // Quality bands: up to 40 is low, 41 to 75 is average, and above that is high. The smoothing
    // hint is set only in the low band, and its limit falls as quality rises: at quality 30 it
    // shows below smoothing 35, at 40 below 25.
    if (quality <= 40) {
        hints.quality = QStringLiteral("Low Quality, Small File");
        if (smoothing < 65 - quality)
            hints.smoothing = QStringLiteral("Recommend more smoothing");
    } else if (quality <= 75) {
        hints.quality = QStringLiteral("Average Quality/Size");
    } else if (quality == 100 && formatIndex == 1) {
        hints.quality = QStringLiteral("Perfect Quality, Large File");
    } else {
        // JPEG at 100 still loses detail, so it is only high quality.
        hints.quality = QStringLiteral("High Quality, Large File");
    }
    return hints;
}

int RotationFromFlags(int flags) {
    // Bits 3 and 4 are masked and shifted down, so flags 8 gives 90 and flags 24 gives 270. The
    // mode bits and SaveLanczos do not change the result.
    return ((flags & SaveRotateMask) >> SaveRotateShift) * 90;
}

void ProportionalFit(int width, int height, int& boxWidth, int& boxHeight) {
    // A size with a side of 0 or less leaves the box exactly as given.
    if (width <= 0 || height <= 0)
        return;
    // A free side must not limit the fit: give it a box that cannot bind.
    const int free = std::numeric_limits<int>::max() / 2;
    const bool freeWidth = boxWidth <= 0;
    const bool freeHeight = boxHeight <= 0;
    if (freeWidth && freeHeight) {
        boxWidth = width;
        boxHeight = height;
        return;
    }
    int fittedWidth = width;
    int fittedHeight = height;
    FitScale(width, height, freeWidth ? free : boxWidth, freeHeight ? free : boxHeight, fittedWidth,
             fittedHeight);
    boxWidth = std::max(1, fittedWidth);
    boxHeight = std::max(1, fittedHeight);
}

int PerThousand(int value, int side) {
    if (side <= 0)
        return 0;
    // Computed in 64 bits so that large sides cannot overflow int: 480 over 640 gives 750, and a
    // result above int's maximum is clamped.
    return int(std::min<qint64>(qint64(value) * 1000 / side, std::numeric_limits<int>::max()));
}

// Zero gives "about 0 bytes". The KB step rounds, so 1000 bytes already shows "about 1 KB".
// 1023487 bytes rounds to 999 KB, but 1023488 rounds to 1000 KB and moves on to megabytes as
// "about 1.0 MB". Megabytes run up to 999.9 before gigabytes take over.
QString FileSizeText(qint64 bytes) {
    if (bytes < 0)
        return {};
    if (bytes == 1)
        return QStringLiteral("about 1 byte");
    if (bytes < 1000)
        return QStringLiteral("about %1 bytes").arg(bytes);
    if (const qint64 kilobytes = RoundedUnits(bytes, 1024, 1); kilobytes < 1000)
        return QStringLiteral("about %1 KB").arg(kilobytes);
    if (const qint64 tenths = RoundedUnits(bytes, qint64(1) << 20, 10); tenths < 10000)
        return WithOneDecimal(tenths, "MB");
    return WithOneDecimal(RoundedUnits(bytes, qint64(1) << 30, 10), "GB");
}

int ProportionalSide(int typed, int perThousand) {
    // The product is taken in 64 bits. Typed 101 with 750 gives 75750, which is 75 with remainder
    // 750, so the result is 76. A negative product has a non-positive remainder and is never
    // rounded up, and the result is clamped to int's range.
    const qint64 product = qint64(typed) * perThousand;
    qint64 side = product / 1000;
    if (product % 1000 >= 500)
        ++side;
    return int(
        std::clamp<qint64>(side, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace vistorn
