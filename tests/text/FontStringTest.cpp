/*
 * Checks font strings of the form face+styles+size+colour+, which FontFromString reads into a
 * QFont and a colour code and FontToString writes back. The style letters B, I, U and S set bold,
 * italic, underline and strike-out. Sizes are brought into MinFontPoints..MaxFontPoints, and
 * numbers may be hexadecimal. A malformed string throws FontStringError but keeps the fields it
 * had already applied.
 */
#include "text/FontString.h"

#include <gtest/gtest.h>

using namespace vistorn;

namespace {

TEST(FontFromString, EmptyStringIsRegularTwelvePointArialInBlack) {
    QFont font;
    font.setBold(true);
    qint32 color = 99;
    // An empty string resets every field, so the bold set above is cleared and the colour 99
    // becomes 0. The face is also the return value.
    EXPECT_EQ(FontFromString("", font, color), QStringLiteral("Arial"));
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(color, 0);
}

struct StyleCase {
    const char* field;
    bool bold, italic, underline, strikeOut;
};

class StyleLettersTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleLettersTest, AreReadInAnyCaseAndOrder) {
    const StyleCase& c = GetParam();
    QFont font;
    qint32 color = 0;
    FontFromString(QStringLiteral("Tahoma+%1+10+255+").arg(QString::fromUtf8(c.field)), font,
                   color);
    EXPECT_EQ(font.bold(), c.bold);
    EXPECT_EQ(font.italic(), c.italic);
    EXPECT_EQ(font.underline(), c.underline);
    EXPECT_EQ(font.strikeOut(), c.strikeOut);
}

// Letters may come in any case and order, and unknown ones such as xqz are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, StyleLettersTest,
                         ::testing::Values(StyleCase{"", false, false, false, false},
                                           StyleCase{"ub", true, false, true, false},
                                           StyleCase{"SIBU", true, true, true, true},
                                           StyleCase{"xqz", false, false, false, false},
                                           StyleCase{"i", false, true, false, false}));

TEST(FontToString, WritesLettersInTheOrderBIUS) {
    QFont font(QStringLiteral("Arial"), 12);
    EXPECT_EQ(FontToString(font, 0), QStringLiteral("Arial++12+0+"));
    font.setBold(true);
    font.setUnderline(true);
    font.setStrikeOut(true);
    EXPECT_EQ(FontToString(font, 0), QStringLiteral("Arial+BUS+12+0+"));
}

TEST(FontString, RoundTripsShippedAndSystemColours) {
    // The third colour, -16777211, is the signed value of 0xFF000005, a system colour code, and it
    // must survive the round trip as written.
    for (const char* text :
         {"Comic Sans MS++8+16777215+", "Tahoma+BI+10+255+", "Arial++9+-16777211+"}) {
        QFont font;
        qint32 color = 0;
        FontFromString(QString::fromUtf8(text), font, color);
        EXPECT_EQ(FontToString(font, color), QString::fromUtf8(text));
    }
}

TEST(FontString, FaceNameWithPlusDoesNotRoundTrip) {
    QFont font;
    qint32 color = 0;
    // Splitting at + gives the face name an extra field, so the fields no longer line up and the
    // read throws.
    EXPECT_THROW(FontFromString("Face+Plus++8+0+", font, color), FontStringError);
}

TEST(FontFromString, KeepsWhatWasAppliedBeforeABadField) {
    QFont font(QStringLiteral("Tahoma"), 10);
    font.setItalic(true);
    qint32 color = 255;
    // Arial alone sets the family and then throws for want of the other fields, leaving size 10
    // and italic as they were.
    EXPECT_THROW(FontFromString("Arial", font, color), FontStringError);
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(font.italic());

    // The size big fails before the styles take effect, so bold stays off. The family is already
    // Courier, and the colour is untouched.
    EXPECT_THROW(FontFromString("Courier+B+big+0+", font, color), FontStringError);
    EXPECT_EQ(font.family(), QStringLiteral("Courier"));
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(color, 255);

    // Here the size 14 and the U style are applied, and only the colour red fails, which leaves
    // 255.
    EXPECT_THROW(FontFromString("Mono+U+14+red+", font, color), FontStringError);
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(color, 255);
}

TEST(FontFromString, ReadsHexadecimalNumbersAsThePlatformDoes) {
    QFont font;
    qint32 color = 0;
    // $10 is hexadecimal 16, and 0xFF is 255.
    FontFromString("Arial++$10+0xFF+", font, color);
    EXPECT_EQ(font.pointSize(), 16);
    EXPECT_EQ(color, 255);
}

} // namespace

namespace {

struct SizeCase {
    const char* text;
    int points;
};

class FontSizeRangeTest : public ::testing::TestWithParam<SizeCase> {};

// A damaged size would make the tree and the strip unusable with no way back.
TEST_P(FontSizeRangeTest, IsBroughtIntoTheRangeAPaneCanShow) {
    QFont font(QStringLiteral("Arial"), 10);
    qint32 color = 0;
    FontFromString(QString::fromUtf8(GetParam().text), font, color);
    EXPECT_EQ(font.pointSize(), GetParam().points);
    EXPECT_EQ(FontToString(font, color),
              QStringLiteral("DejaVu Sans++%1+0+").arg(GetParam().points)); // written back mended
}

// 73 already goes over the top while 72 is kept, so these cases hold MaxFontPoints at 72. 1 is
// raised to MinFontPoints while 11 is kept.
INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeRangeTest,
                         ::testing::Values(SizeCase{"DejaVu Sans++3000+0+", MaxFontPoints},
                                           SizeCase{"DejaVu Sans++2147483647+0+", MaxFontPoints},
                                           SizeCase{"DejaVu Sans++73+0+", MaxFontPoints},
                                           SizeCase{"DejaVu Sans++72+0+", 72},
                                           SizeCase{"DejaVu Sans++1+0+", MinFontPoints},
                                           SizeCase{"DejaVu Sans++11+0+", 11}));

} // namespace
