/*
 * Checks the text helpers and two file helpers. The text helpers split and join separator lists,
 * wrap names, read attribute letters, parse numbers as the platform does, and fit a size into a
 * box with half-even rounding. The file helpers run on a TempFolder: a size query must not block
 * on a FIFO, and a recursive delete must not follow links out of the folder.
 */
#include "text/TextHelpers.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vistorn;

namespace {

struct SplitCase {
    const char* text;
    const char* separators;
    QStringList items;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, CutsAtEverySeparatorButAddsNoTrailingEmptyItem) {
    const SplitCase& c = GetParam();
    QStringList list;
    SplitText(QString::fromUtf8(c.text), QString::fromUtf8(c.separators), list);
    EXPECT_EQ(list, c.items);
}

// Any character of the separator string cuts. A separator closes the item before it, so a trailing
// one adds no empty item while a leading or doubled one does, and a lone | gives one empty item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    ::testing::Values(SplitCase{"", "|", {}}, SplitCase{"alone", "|", {"alone"}},
                      SplitCase{"|", "|", {""}}, SplitCase{"a||b", "|", {"a", "", "b"}},
                      SplitCase{"a|b|", "|", {"a", "b"}}, SplitCase{"|a", "|", {"", "a"}},
                      SplitCase{"a+b|c", "|+", {"a", "b", "c"}},
                      SplitCase{"Arial++12+0+", "+", {"Arial", "", "12", "0"}}));

TEST(SplitText, AppendsToWhatTheListHolds) {
    QStringList list = {"kept"};
    SplitText(QStringLiteral("x|y|"), QStringLiteral("|"), list);
    EXPECT_EQ(list, QStringList({"kept", "x", "y"}));
}

TEST(JoinText, OneItemAloneSeveralEachFollowedByTheSeparator) {
    EXPECT_EQ(JoinText("|", {}), QString());
    EXPECT_EQ(JoinText("|", {"only"}), QStringLiteral("only"));
    EXPECT_EQ(JoinText("|", {"a", "b"}), QStringLiteral("a|b|"));
    EXPECT_EQ(JoinText("|", {"a", "b", "c"}, 1, 99), QStringLiteral("b|c|"));
    // The last two arguments act as a first and last index, clamped to the list: 1..99 gives b and
    // c, while 2..1 gives nothing.
    EXPECT_EQ(JoinText("|", {"a", "b", "c"}, 2, 1), QString());
    // Separators are taken in rotation by the item's own index.
    EXPECT_EQ(JoinText("|+", {"a", "b", "c"}), QStringLiteral("a|b+c|"));
}

TEST(JoinText, ReadsBackToTheSameList) {
    const QStringList items = {"256 Colors (Grayscale)", "", "True Color (24 Bit)"};
    QStringList back;
    // Join puts a separator after each of two or more items, and split adds no trailing empty
    // item, so the empty middle item survives the round trip.
    SplitText(JoinText("|", items), "|", back);
    EXPECT_EQ(back, items);
}

TEST(WrapText, WrapsEveryItemAndKeepsTheTrailingSeparatorForTwoOrMore) {
    EXPECT_EQ(WrapText("B", "", "Crop|FlipVert", "|"), QStringLiteral("BCrop|BFlipVert|"));
    EXPECT_EQ(WrapText("B", "", "Crop", "|"), QStringLiteral("BCrop"));
    // Crop| splits into the single item Crop, which gets prefix M and suffix 2 and, being alone,
    // no separator.
    EXPECT_EQ(WrapText("M", "2", "Crop|", "|"), QStringLiteral("MCrop2"));
}

TEST(AddBackslash, AppendsTheSeparatorOnlyWhereMissing) {
    EXPECT_EQ(AddBackslash("/home/ann/Pictures"), QStringLiteral("/home/ann/Pictures/"));
    EXPECT_EQ(AddBackslash("/home/ann/"), QStringLiteral("/home/ann/"));
    EXPECT_EQ(AddBackslash("/"), QStringLiteral("/"));
    EXPECT_EQ(AddBackslash(""), QString());
}

TEST(AttrFromLetters, OrsTheBitsOfTheLettersPresent) {
    // rhsa adds four bits up to 39, and * stands for 63. l adds 64, so *l gives 127.
    EXPECT_EQ(AttrFromLetters("rhsa"), 39);
    EXPECT_EQ(AttrFromLetters("*"), 63);
    EXPECT_EQ(AttrFromLetters("l"), 64);
    EXPECT_EQ(AttrFromLetters("x"), 0);
    EXPECT_EQ(AttrFromLetters("R"), 0); // letters are case-sensitive
    EXPECT_EQ(AttrFromLetters("*l"), 127);
}

TEST(FitScale, FitsIntoTheBoxWithoutUpperLimit) {
    int w = -1, h = -1;
    EXPECT_DOUBLE_EQ(FitScale(400, 300, 200, 200, w, h), 0.5);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    // A box width of 0 leaves the size unscaled at 1.0.
    EXPECT_DOUBLE_EQ(FitScale(400, 300, 0, 200, w, h), 1.0);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // There is no upper limit: 10x20 fitted into 100x100 scales by 100/20 = 5 to 50x100.
    EXPECT_DOUBLE_EQ(FitScale(10, 20, 100, 100, w, h), 5.0);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 100);
}

TEST(FitScale, EmptySizeGivesZeroAndLeavesTheOutputs) {
    int w = 7, h = 9;
    EXPECT_EQ(FitScale(400, 0, 200, 200, w, h), 0.0);
    EXPECT_EQ(FitScale(-1, 10, 200, 200, w, h), 0.0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
}

TEST(FitScale, RoundsHalvesToEven) {
    int w = 0, h = 0;
    FitScale(5, 3, 1, 100, w, h); // scale 0.2: 1.0 x 0.6
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    FitScale(5, 5, 1, 1, w, h); // 1 x 1
    FitScale(10, 10, 5, 5, w, h);
    EXPECT_EQ(w, 5);
    FitScale(5, 7, 1, 100, w, h); // 1.0 x 1.4
    EXPECT_EQ(h, 1);
    // 2.5 goes down to 2 and 3.5 up to 4, each to its even neighbour, and -0.5 goes to 0.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

struct IntCase {
    const char* text;
    std::optional<qint32> value;
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ReadsAsThePlatformDoes) {
    EXPECT_EQ(StrToInt(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// $ and 0x mark hexadecimal. $FFFFFFFF wraps to -1 as a 32-bit value, but decimal 2147483648 is
// out of range and gives nullopt. Leading blanks are skipped, while trailing ones are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"  -7", -7}, IntCase{"+3", 3}, IntCase{"$1F", 31},
                      IntCase{"0x10", 16}, IntCase{"-$10", -16}, IntCase{"$FFFFFFFF", -1},
                      IntCase{"2147483647", 2147483647}, IntCase{"2147483648", std::nullopt},
                      IntCase{"", std::nullopt}, IntCase{"12 ", std::nullopt},
                      IntCase{"1.5", std::nullopt}, IntCase{"--1", std::nullopt},
                      IntCase{"$", std::nullopt}, IntCase{"abc", std::nullopt}));

TEST(FileSizeOf, SizeOfRealFilesZeroWhenMissingAndNeverBlocksOnAFifo) {
    test::TempFolder folder;
    EXPECT_EQ(FileSizeOf(folder.write("five.bin", "12345")), 5);
    EXPECT_EQ(FileSizeOf(folder.file("missing.jpg")), 0);
    const QString fifo = folder.file("pipe.jpg");
    // Reaching the last check at all shows that FileSizeOf returned on the FIFO without waiting
    // for a writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(FileSizeOf(fifo), 0);
}

TEST(DeleteFolder, RemovesEverythingInsideButNeverFollowsALink) {
    test::TempFolder folder;
    test::TempFolder outside;
    const QString kept = outside.write("keep.txt", "precious");
    const QString target = folder.file("doomed/");
    folder.write("doomed/a.jpg", "x");
    folder.write("doomed/.hidden", "x");
    folder.write("doomed/sub/deeper/b.png", "x");
    // A read-only file must still be removed.
    QFile::setPermissions(folder.write("doomed/readonly.bmp", "x"), QFile::ReadOwner);
    // The link leads out of the doomed folder. Deleting must remove the link itself and leave
    // keep.txt on the other side.
    QFile::link(outside.path(), target + "link-to-outside");

    EXPECT_TRUE(DeleteFolder(target));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST(DeleteFolder, FailsOnEmptyMissingOrNonFolderPaths) {
    test::TempFolder folder;
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder(folder.file("nothing-here")));
    // A plain file is refused and left in place.
    EXPECT_FALSE(DeleteFolder(folder.write("plain.txt", "x")));
    EXPECT_TRUE(QFileInfo::exists(folder.file("plain.txt")));
}

} // namespace
