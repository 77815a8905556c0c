/*
 * Checks the colour codes. A plain code holds red in the low byte, then green, then blue, so 255
 * is pure red and QColor(0x12, 0x34, 0x56) becomes 0x563412. HexFromCode writes six upper-case
 * digits in that same order.
 */
#include "text/ColorCode.h"

#include <gtest/gtest.h>

using namespace vistorn;

namespace {

TEST(ColorCode, PlainColoursAreBlueGreenRedWithRedLowest) {
    const QPalette palette;
    EXPECT_EQ(ColorFromCode(255, palette), QColor(255, 0, 0));
    EXPECT_EQ(ColorFromCode(0xFF0000, palette), QColor(0, 0, 255));
    EXPECT_EQ(CodeFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(CodeFromColor(QColor(255, 255, 255)), 16777215);
    EXPECT_EQ(HexFromCode(0xCAC5FC), QStringLiteral("CAC5FC"));
    EXPECT_EQ(HexFromCode(0x0000FF), QStringLiteral("0000FF"));
}

TEST(ColorCode, SystemColoursComeFromThePalette) {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Highlight, QColor(4, 5, 6));
    palette.setColor(QPalette::Window, QColor(7, 8, 9));
    // A code with the high byte set is a system colour whose low byte picks a palette role: 5
    // gives Base, 13 Highlight and 1 Window.
    EXPECT_TRUE(IsSystemColor(qint32(0xFF000005)));
    EXPECT_FALSE(IsSystemColor(0));
    EXPECT_EQ(ColorFromCode(qint32(0xFF000005), palette), QColor(1, 2, 3));
    EXPECT_EQ(ColorFromCode(qint32(0xFF00000D), palette), QColor(4, 5, 6));
    EXPECT_EQ(ColorFromCode(qint32(0xFF000001), palette), QColor(7, 8, 9));
}

} // namespace
