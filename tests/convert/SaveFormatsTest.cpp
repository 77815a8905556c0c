/*
 * Tests the helpers behind the save conversion. These cover the list of save formats, the colour
 * choices and preselected choice for a format, source depth and source extension, and the mapping
 * from choice text to colour code. They also cover JPEG quality hints, turn bits in the flags,
 * proportional fitting and side arithmetic, colour conversion by code and the file size text. Each
 * test runs a table of inputs with expected results, and SCOPED_TRACE or a streamed message names
 * the failing row. Choice lists are checked both as '|'-separated text, which ends in a separator,
 * and as the split list, which must hold no empty last entry.
 */
#include "convert/SaveFormats.h"

#include "imaging/Imaging.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace vistorn;

namespace {

// Choice texts in offer order, each ending in '|'; PNG, TGA, TIF, WMF and EMF all share the BMP
// text in the cases below.
const QString BmpChoices = "Black and White|16 Colors|256 Colors (Grayscale)|256 Colors|"
                           "High Color (16 Bit)|True Color (24 Bit)|";
const QString GifChoices = "16 Colors (Optimized)|256 Colors (Grayscale)|256 Colors|";
const QString JpgChoices = "256 Colors (Grayscale)|True Color (24 Bit)|";
const QString PcxChoices = "Black and White|16 Colors|256 Colors (Grayscale)|256 Colors|";

TEST(SaveFormats, OfferSixFormatsInListOrderWithTheirExtensions) {
    QStringList offered;
    for (const SaveFormat& format : SaveFormats())
        offered << format.name + format.extension;
    EXPECT_EQ(offered,
              QStringList({"BMP.bmp", "GIF.gif", "JPG.jpg", "PCX.pcx", "PNG.png", "TGA.tga"}));
}

struct ListCase {
    const char* format;
    int depth;
    const char* sourceExt;
    const QString* choices;
    const char* extension;
    const char* preselected;
};

TEST(ColorChoices, ListAndDefaultFollowFormatDepthAndSourceExtension) {
    // By default the choice follows the source depth: 1 bit gives Black and White, 4 bits 16
    // colours, 8 bits 256 colours, and 16, 24 or 32 bits True Color. Where the list lacks that
    // entry, GIF takes 256 Colors for 1 and 24 bits, and PCX takes 256 Colors for 24 bits. "JPEG"
    // maps to the ".jpg" extension.
    const ListCase cases[] = {
        {"BMP", 1, ".bmp", &BmpChoices, ".bmp", "Black and White"},
        {"BMP", 4, ".bmp", &BmpChoices, ".bmp", "16 Colors"},
        {"BMP", 8, ".gif", &BmpChoices, ".bmp", "256 Colors"},
        {"BMP", 24, ".jpg", &BmpChoices, ".bmp", "True Color (24 Bit)"},
        {"BMP", 32, ".png", &BmpChoices, ".bmp", "True Color (24 Bit)"},
        {"BMP", 16, ".png", &BmpChoices, ".bmp", "True Color (24 Bit)"},
        {"PNG", 4, ".bmp", &BmpChoices, ".png", "16 Colors"},
        {"TGA", 8, ".bmp", &BmpChoices, ".tga", "256 Colors"},
        {"TIF", 1, ".bmp", &BmpChoices, ".tif", "Black and White"},
        {"WMF", 24, ".bmp", &BmpChoices, ".wmf", "True Color (24 Bit)"},
        {"EMF", 8, ".bmp", &BmpChoices, ".emf", "256 Colors"},
        // A 24-bit JPEG saved as GIF.
        {"GIF", 24, ".jpg", &GifChoices, ".gif", "256 Colors"},
        {"GIF", 4, ".bmp", &GifChoices, ".gif", "16 Colors (Optimized)"},
        {"GIF", 1, ".bmp", &GifChoices, ".gif", "256 Colors"},
        // An 8-bit grey JPEG saved as JPG; only JPEG sources count as grey.
        {"JPG", 8, ".jpg", &JpgChoices, ".jpg", "256 Colors (Grayscale)"},
        {"JPG", 8, ".jpeg", &JpgChoices, ".jpg", "256 Colors (Grayscale)"},
        {"JPEG", 8, ".jpeg", &JpgChoices, ".jpg", "256 Colors (Grayscale)"},
        {"JPG", 8, ".png", &JpgChoices, ".jpg", "True Color (24 Bit)"},
        {"JPG", 24, ".jpg", &JpgChoices, ".jpg", "True Color (24 Bit)"},
        // A 4-bit BMP saved as PCX.
        {"PCX", 4, ".bmp", &PcxChoices, ".pcx", "16 Colors"},
        {"PCX", 1, ".bmp", &PcxChoices, ".pcx", "Black and White"},
        {"PCX", 24, ".jpg", &PcxChoices, ".pcx", "256 Colors"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.depth) + " " + c.sourceExt);
        const ColorList list = ColorChoices(c.format, c.depth, c.sourceExt);
        EXPECT_TRUE(list.known);
        EXPECT_EQ(list.choiceText, *c.choices);
        EXPECT_EQ(list.extension, c.extension);
        EXPECT_EQ(list.defaultChoice(), c.preselected);
        // The split list joined back with a final '|' must equal the text, so the two forms cannot
        // drift apart.
        EXPECT_EQ(list.choices.join('|') + '|', list.choiceText);
    }
}

TEST(ColorChoices, TheTrailingSeparatorGivesNoEmptyLastChoice) {
    const ColorList list = ColorChoices("JPG", 24, ".jpg");
    EXPECT_EQ(list.choices, QStringList({"256 Colors (Grayscale)", "True Color (24 Bit)"}));
    // Six names with six separators still give six choices, not seven.
    EXPECT_EQ(ColorChoices("BMP", 24, ".bmp").choices.size(), 6);
}

TEST(ColorChoices, FormatsOutsideTheRuleGiveAnEmptyList) {
    // The lower-case "bmp" is refused, so format names match case-sensitively; an empty name and
    // an unlisted name behave alike.
    for (const char* format : {"XYZ", "bmp", "", "WEBP"}) {
        const ColorList list = ColorChoices(format, 24, ".bmp");
        EXPECT_FALSE(list.known) << format;
        EXPECT_TRUE(list.choices.isEmpty()) << format;
        EXPECT_TRUE(list.extension.isEmpty()) << format;
        EXPECT_EQ(list.defaultIndex, -1) << format;
    }
}

TEST(ColorCodeFor, EveryChoiceTextHasItsCode) {
    // The "(Optimized)" texts give the same codes as the plain ones, 16 and 256. Each text must
    // give its code whatever fallback is passed.
    const std::pair<const char*, int> table[] = {
        {"Black and White", 1},        {"16 Color (Windows Palette)", -2},
        {"16 Colors (Optimized)", 16}, {"16 Colors", 16},
        {"256 Colors (Web-Safe)", -6}, {"256 Colors (Optimized)", 256},
        {"256 Colors", 256},           {"256 Colors (Grayscale)", -8},
        {"High Color (16 Bit)", -4},   {"True Color (24 Bit)", -3},
        {"True Color (32 Bit)", -7},
    };
    for (const auto& [text, code] : table) {
        EXPECT_EQ(ColorCodeFor(text, 0), code) << text;
        EXPECT_EQ(ColorCodeFor(text, 99), code) << text;
    }
}

TEST(ColorCodeFor, EveryOfferedChoiceHasACode) {
    // 12345 is no code in the table, so getting it back means the text fell through to the
    // fallback. PNG and TGA are left out because they offer the BMP choices.
    for (const char* format : {"BMP", "GIF", "JPG", "PCX"})
        for (const QString& choice : ColorChoices(format, 24, ".bmp").choices)
            EXPECT_NE(ColorCodeFor(choice, 12345), 12345) << choice.toStdString();
}

TEST(ColorCodeFor, AnUnknownTextKeepsThePreviousCode) {
    // Matching is exact: a change of case, a missing word or a trailing space each give back the
    // fallback unchanged.
    for (const char* text : {"", "256 colors", "True Color", "16 Colors "}) {
        EXPECT_EQ(ColorCodeFor(text, 0), 0) << text;
        EXPECT_EQ(ColorCodeFor(text, -8), -8) << text;
    }
}

struct HintCase {
    int quality;
    int smoothing;
    int formatIndex;
    const char* qualityHint;
    const char* smoothingHint;
};

TEST(QualityHintsFor, HintsChangeAtTheBoundaries) {
    const char* low = "Low Quality, Small File";
    const char* average = "Average Quality/Size";
    const char* high = "High Quality, Large File";
    const char* more = "Recommend more smoothing";
    // Quality up to 40 is low, 41 to 75 average and 76 or more high; format 1, unlike format 2,
    // calls 100 perfect. The smoothing hint appears only with low quality, and the cases put its
    // edge where quality plus smoothing reaches 65: 40 + 24 and 10 + 54 ask for more, while 40 +
    // 25 and 10 + 55 do not.
    const HintCase cases[] = {
        {40, 24, 2, low, more},
        {40, 25, 2, low, ""},
        {41, 0, 2, average, ""},
        {0, 64, 2, low, more},
        {0, 65, 2, low, ""},
        {0, 100, 2, low, ""},
        {10, 54, 2, low, more},
        {10, 55, 2, low, ""},
        {75, 0, 2, average, ""},
        {76, 0, 2, high, ""},
        {85, 0, 2, high, ""},
        {100, 0, 2, high, ""},
        {100, 0, 1, "Perfect Quality, Large File", ""},
        {99, 0, 1, high, ""},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.quality) + "/" + std::to_string(c.smoothing) + " format " +
                     std::to_string(c.formatIndex));
        const QualityHints hints = QualityHintsFor(c.quality, c.smoothing, c.formatIndex);
        EXPECT_EQ(hints.quality, c.qualityHint);
        EXPECT_EQ(hints.smoothing, c.smoothingHint);
    }
}

TEST(RotationFromFlags, BitsThreeAndFourCountQuarterTurns) {
    // In these rows only bits 8 and 16 set the turn. 265 = 256 + 8 + 1 gives 90, while 39 = 32 + 7
    // holds neither bit and gives 0.
    const std::pair<int, int> table[] = {{0, 0},        {8, 90},       {16, 180},
                                         {24, 270},     {256 + 4, 0},  {256 + 9, 90},
                                         {1 + 24, 270}, {0x7 | 32, 0}, {0xFF00 | 16, 180}};
    for (const auto& [flags, degrees] : table)
        EXPECT_EQ(RotationFromFlags(flags), degrees) << flags;
}

struct FitCase {
    int width, height, boxWidth, boxHeight, fittedWidth, fittedHeight;
};

TEST(ProportionalFit, FitsIntoTheBoxKeepingProportions) {
    // The picture is scaled by the smaller of the two box ratios, e.g. 640 x 480 in 100 x 1000 by
    // 100/640 to 100 x 75. A side of 0 or below leaves that side free, and two such sides keep the
    // original. 1000 x 1 in 10 x 10 gives 10 x 1 rather than a zero height.
    const FitCase cases[] = {
        {1000, 500, 300, 300, 300, 150}, {500, 1000, 300, 300, 150, 300},
        {640, 480, 100, 1000, 100, 75},  {100, 50, 400, 400, 400, 200}, // enlarges
        {1000, 500, 300, 0, 300, 150},   {1000, 500, 0, 100, 200, 100}, // free side
        {1000, 500, 0, 0, 1000, 500},    {1000, 500, -5, -5, 1000, 500},
        {1000, 1, 10, 10, 10, 1}, // never a zero side
    };
    for (const FitCase& c : cases) {
        // The box goes in through w and h, and the fitted size comes back in them.
        int w = c.boxWidth, h = c.boxHeight;
        ProportionalFit(c.width, c.height, w, h);
        EXPECT_EQ(w, c.fittedWidth)
            << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
        EXPECT_EQ(h, c.fittedHeight)
            << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
    }
}

// The aspect ratio in thousandths, and the other side a typed one gives from it: rounding
// at the remainder 500, empty sides giving 0 and a product past int saturating.
TEST(ProportionalSide, GivesTheOtherSideRoundedAndSound) {
    struct RatioCase {
        int value, side, perThousand;
    };
    // 640 * 1000 / 480 = 1333.3 gives 1333, and 60000 * 1000 = 60,000,000 still fits an int.
    for (const RatioCase& c :
         {RatioCase{480, 640, 750}, RatioCase{640, 480, 1333}, RatioCase{480, 0, 0},
          RatioCase{0, 640, 0}, RatioCase{60000, 1, 60'000'000}}) {
        SCOPED_TRACE(std::to_string(c.value) + " per " + std::to_string(c.side));
        EXPECT_EQ(PerThousand(c.value, c.side), c.perThousand);
    }

    struct SideCase {
        const char* what;
        int typed, perThousand, other;
    };
    // The other side is typed * perThousand / 1000, rounded half up. 75 * 1333 = 99975 is 99.975
    // and rounds to 100, and 3 * 1167 = 3501 rounds to 4. 99999 * 60,000,000 is about 6e12, far
    // past the int range, so the result is held at the int maximum.
    const SideCase cases[] = {
        {"typed width gives height", 100, PerThousand(480, 640), 75},
        {"typed height gives width, 99975 rounds up", 75, PerThousand(640, 480), 100},
        {"the whole width gives the whole height", 640, PerThousand(480, 640), 480},
        {"no width gives no height", 0, PerThousand(480, 640), 0},
        {"remainder 500 rounds up", 1, 1500, 2},
        {"remainder 499 rounds down", 1, 1499, 1},
        {"3498 rounds down", 3, 1166, 3},
        {"3501 rounds up", 3, 1167, 4},
        {"an empty side gives 0", 100, PerThousand(480, 0), 0},
        {"a product past int saturates", 99999, PerThousand(60000, 1),
         std::numeric_limits<int>::max()},
    };
    for (const SideCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProportionalSide(c.typed, c.perThousand), c.other);
    }
}

// Many colours over the whole range, so every reduction has work to do.
imaging::Image Gradient(int channels) {
    // Channel 0 runs x * 5 up to 235 and channel 1 runs y * 6 up to 234, so all 48 x 40 = 1920
    // pixels differ. Channel 2 falls to 255 - 94 - 117 = 44 at the far corner and never wraps. A
    // one-channel image gets only the x ramp.
    imaging::Image image(48, 40, channels);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(x * 5);
            if (channels >= 3) {
                p[1] = std::uint8_t(y * 6);
                p[2] = std::uint8_t(255 - x * 2 - y * 3);
            }
        }
    return image;
}

bool OnlyBlackAndWhite(const imaging::Image& grey) {
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (*grey.pixel(x, y) != 0 && *grey.pixel(x, y) != 255)
                return false;
    return true;
}

TEST(ConvertColors, ReductionsKeepAtMostTheColoursAsked) {
    const imaging::Image source = Gradient(3);
    ASSERT_GT(imaging::countColors(source), 1000u);
    // Each pair is a colour code and the most colours it may leave. The result must also use more
    // than half of that, e.g. at least 3 of 5, so a reduction that collapses too far fails.
    const std::pair<int, std::size_t> table[] = {{2, 2}, {5, 5}, {16, 16}, {256, 256}};
    for (const auto& [code, most] : table) {
        const imaging::Image reduced = ConvertColors(source, code);
        EXPECT_LE(imaging::countColors(reduced), most) << code;
        EXPECT_GT(imaging::countColors(reduced), most / 2) << code;
        EXPECT_EQ(reduced.width(), source.width());
    }
}

TEST(ConvertColors, BlackAndWhiteIsGreyWithOnlyTheTwoExtremes) {
    const imaging::Image bw = ConvertColors(Gradient(3), ColorsBlackAndWhite);
    EXPECT_EQ(bw.channels(), 1);
    EXPECT_TRUE(OnlyBlackAndWhite(bw));
    EXPECT_EQ(imaging::countColors(bw), 2u);
}

TEST(ConvertColors, GreyCodesGiveOneChannel) {
    // Both codes give one channel, and more than 16 levels show the grey was not also cut down to
    // a small palette.
    for (int code : {-8, -5}) {
        const imaging::Image grey = ConvertColors(Gradient(3), code);
        EXPECT_EQ(grey.channels(), 1) << code;
        EXPECT_GT(imaging::countColors(grey), 16u) << code;
    }
}

TEST(ConvertColors, TrueColorSpreadsGreyOverThreeChannels) {
    // In the one-channel gradient, pixel (10, 0) holds 10 * 5 = 50, which must appear in the first
    // and last channels alike.
    const imaging::Image rgb = ConvertColors(Gradient(1), ColorsTrueColor24);
    EXPECT_EQ(rgb.channels(), 3);
    EXPECT_EQ(rgb.pixel(10, 0)[0], 50);
    EXPECT_EQ(rgb.pixel(10, 0)[2], 50);
}

TEST(ConvertColors, CodesWithoutAConversionLeaveThePixels) {
    const imaging::Image source = Gradient(3);
    // Codes with no conversion of their own leave the pixels as they were. These include the codes
    // of the Windows palette, high colour and web-safe choices, and the counts 1025 and 16000.
    for (int code : {0, -1, -2, -3, -4, -6, -7, -9, 1025, 16000})
        EXPECT_TRUE(ConvertColors(source, code).samePixels(source)) << code;
}

// Each unit's first and last sizes and the rounding between them.
TEST(FileSizeText, BytesThenWholeKilobytesThenMegabytesWithOneDecimal) {
    // Below 1000 bytes the count is exact, with "byte" for 1. Kilobytes are bytes / 1024 rounded
    // half up: 1535 is 1.499 KB and 1536 exactly 1.5. Once the rounded value would reach 1000 of a
    // unit, the next unit is used. 999 * 1024 + 512 would show 1000 KB, so it shows 1.0 MB, and
    // 1048576000 - 52428 bytes is 999.95 MB, rounding to 1.0 GB. GB is the last unit, so 5 TB
    // shows 5120.0 GB, and the qint64 maximum, 2^63 bytes, gives 2^33 GB without overflow.
    const std::pair<qint64, const char*> cases[] = {
        {-1, ""},
        {0, "about 0 bytes"},
        {1, "about 1 byte"},
        {12, "about 12 bytes"},
        {999, "about 999 bytes"},
        {1000, "about 1 KB"},
        {1535, "about 1 KB"},
        {1536, "about 2 KB"}, // one and a half rounds up
        {850 * 1024, "about 850 KB"},
        {999 * 1024 + 511, "about 999 KB"},
        {999 * 1024 + 512, "about 1.0 MB"}, // would show 1000 KB
        {1468006, "about 1.4 MB"},          // 1.4 × 1024 × 1024
        {1520435, "about 1.4 MB"},          // just under 1.45 MB
        {1520436, "about 1.5 MB"},
        {12 * 1048576 + 1048576 / 2, "about 12.5 MB"},
        {qint64(1048576) * 1000 - 52429, "about 999.9 MB"},
        {qint64(1048576) * 1000 - 52428, "about 1.0 GB"},
        {qint64(5) << 40, "about 5120.0 GB"},
        {std::numeric_limits<qint64>::max(), "about 8589934592.0 GB"}, // no overflow
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FileSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

} // namespace
