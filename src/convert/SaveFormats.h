#pragma once
// The rules behind Save Image As: the formats offered and their extensions,
// the colour choices of each format with the one preselected for an image,
// the colour codes the choices stand for, the JPEG quality hints, the
// proportional sizes and the text of a file's size. Pure functions, so the
// dialog and the tests share them.

#include "imaging/Image.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vistorn {

// A format of the dialog's list and the extension its files get.
struct SaveFormat {
    QString name;
    QString extension;
};

// The formats the dialog offers, in list order: BMP, GIF, JPG, PCX, PNG, TGA.
const std::vector<SaveFormat>& SaveFormats();

// The colour choices of a format as the "|"-separated text of its list.
struct ColorList {
    bool known = false;    // false: the format is not in the rule; nothing below applies
    QString extension;     // ".bmp", ".jpg", ... the saved file gets
    QString choiceText;    // "Black and White|16 Colors|...|" with a trailing "|"
    QStringList choices;   // choiceText split into its items
    int defaultIndex = -1; // the choice preselected for the image
    QString defaultChoice() const {
        return defaultIndex >= 0 ? choices.at(defaultIndex) : QString();
    }
};

// The choices of `format` ("BMP", "GIF", "JPG", "JPEG", "PCX", "PNG", "TGA", "TIF", "WMF",
// "EMF") and the default for an image of `depth` bits per pixel whose file has the
// lower-case extension `sourceExt` (with its dot).
ColorList ColorChoices(const QString& format, int depth, const QString& sourceExt);

// Colour codes of the choice texts; any other positive code up to 1024 reduces to
// that many colours, a larger one changes nothing.
enum ColorCodes : int {
    ColorsBlackAndWhite = 1,
    ColorsWindows16 = -2,
    ColorsTrueColor24 = -3,
    ColorsHighColor16 = -4,
    ColorsGrey = -5,
    ColorsWebSafe = -6,
    ColorsTrueColor32 = -7,
    ColorsGreyscale256 = -8,
    ColorsHighColorRequest = 16000, // what High Color asks the reduction for: no effect
    ColorsMaxReduction = 1024,
};

// The code of a choice text; a text the table does not know keeps `previous`.
int ColorCodeFor(const QString& choice, int previous);

// The image with its colours converted as `code` says (see ColorCodes).
imaging::Image ConvertColors(const imaging::Image& image, int code);

// The two red hints under the JPEG quality and smoothing bars. `formatIndex` is the
// position of the chosen format in SaveFormats().
struct QualityHints {
    QString quality;
    QString smoothing;
};
QualityHints QualityHintsFor(int quality, int smoothing, int formatIndex);

// Flag bits of SaveConverted.
enum SaveFlags : int {
    SaveProportional = 1, // fit into Width x Height, keeping the proportions
    SaveExact = 2,        // resize to Width x Height
    SaveNoResize = 4,     // the dialog's "do not resize": Width x Height still applies
    SaveModeMask = 7,
    SaveRotateShift = 3, // bits 3-4: 1, 2, 3 quarter turns counter-clockwise
    SaveRotateMask = 3 << SaveRotateShift,
    SaveLanczos = 256, // resample with Lanczos-3, else with no filter
};

// Counter-clockwise degrees the flags ask to turn by before anything else: 0, 90, 180, 270.
int RotationFromFlags(int flags);

// The size `width` x `height` takes when fitted into the box, by FitScale. A box side of
// 0 or less leaves that side free; both free keeps the size. Never below 1 x 1.
void ProportionalFit(int width, int height, int& boxWidth, int& boxHeight);

// One side over the other in thousandths, integer division: HeightPerWidth is
// PerThousand(height, width). 0 when `side` is not positive.
int PerThousand(int value, int side);

// The other side for a typed one: (typed x perThousand) div 1000, plus one when the
// remainder is 500 or more. 640 x 480: width 100 gives height 75, height 75 width 100.
int ProportionalSide(int typed, int perThousand);

// The size of a file as the dialog shows it: "about 12 bytes" below 1000 bytes, then
// whole kilobytes of 1024 bytes ("about 850 KB"), then megabytes and gigabytes of 1024
// of the unit below with one decimal ("about 1.4 MB"); a unit takes over once the one
// below would show 1000. Empty for a negative size (none known).
QString FileSizeText(qint64 bytes);

} // namespace vistorn
