/*
 * Tests for NameValueList, a list of name=value lines, covering how a line is split, exact-case
 * lookup, in-place updates, moves and removals, and reading LF or CRLF while saving CRLF in UTF-8.
 * Load and Save report failure by returning false, and a failed Load still leaves the list empty.
 * ParseNumber accepts only whole signed numbers, including values beyond 32 bits.
 */
#include "thumbs/NameValueList.h"

#include "FifoBait.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// One parameter row: the raw line and the name and value it should split into.
struct SplitCase {
    const char* line;
    const char* name;
    const char* value;
};

class NameValueSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NameValueSplit, CutsAtTheLastEqualsSign) {
    const SplitCase& c = GetParam();
    NameValueList list;
    list.Append(QString::fromUtf8(c.line));
    EXPECT_EQ(list.NameAt(0), QString::fromUtf8(c.name));
    EXPECT_EQ(list.ValueAt(0), QString::fromUtf8(c.value));
    // Only rows that have a name are also checked through the by-name lookup.
    if (*c.name) {
        EXPECT_EQ(list.Value(QString::fromUtf8(c.name)), QString::fromUtf8(c.value));
    }
}

// The split is at the last '=', so "/home/x=y/=3" keeps "x=y/" in the name and gives value 3. A
// line without '=' gives an empty name and value, and a trailing '=' gives an empty value.
INSTANTIATE_TEST_SUITE_P(Cases, NameValueSplit,
                         ::testing::Values(SplitCase{"a.jpg=12", "a.jpg", "12"},
                                           SplitCase{"a=b.png=7", "a=b.png", "7"},
                                           SplitCase{"/home/x=y/=3", "/home/x=y/", "3"},
                                           SplitCase{"no separator", "", ""},
                                           SplitCase{"empty.png=", "empty.png", ""}));

TEST(NameValueList, NamesDifferingInCaseAreTwoEntries) {
    NameValueList list;
    list.SetValue(QStringLiteral("Photo.jpg"), 1);
    list.SetValue(QStringLiteral("photo.jpg"), 2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Number(QStringLiteral("Photo.jpg")), 1);
    EXPECT_EQ(list.Number(QStringLiteral("photo.jpg")), 2);
    // Lookup is exact, so the all-capitals spelling matches neither entry.
    EXPECT_EQ(list.IndexOfName(QStringLiteral("PHOTO.JPG")), -1);
}

TEST(NameValueList, SetValueChangesInPlaceAndLookupsFollowMoves) {
    NameValueList list;
    for (const char* line : {"a=1", "b=2", "c=3"})
        list.Append(QString::fromUtf8(line));
    list.SetValue(QStringLiteral("b"), 20);
    list.SetValue(QStringLiteral("d"), 4);
    EXPECT_EQ(list.Lines(), QStringList({"a=1", "b=20", "c=3", "d=4"}));
    // MoveToTop(2) gives c, a, b, d, and RemoveAt(3) then drops d. IndexOfName must track these
    // moves, so b is now found at index 2.
    list.MoveToTop(2);
    list.RemoveAt(3);
    EXPECT_EQ(list.Lines(), QStringList({"c=3", "a=1", "b=20"}));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("b")), 2);
    EXPECT_EQ(list.IndexOfName(QStringLiteral("d")), -1);
    EXPECT_EQ(list.Number(QStringLiteral("c")), 3);
}

TEST(NameValueList, ReadsLfOrCrLfAndWritesCrLf) {
    test::TempFolder folder;
    // The last line has no line ending and is still read. Save ends every line with CRLF.
    folder.write(QStringLiteral("in.dat"), "a=1\nb=2\r\nc=3");
    NameValueList list;
    ASSERT_TRUE(list.Load(folder.file(QStringLiteral("in.dat"))));
    EXPECT_EQ(list.Lines(), QStringList({"a=1", "b=2", "c=3"}));
    ASSERT_TRUE(list.Save(folder.file(QStringLiteral("out.dat"))));
    EXPECT_EQ(folder.read(QStringLiteral("out.dat")), QByteArray("a=1\r\nb=2\r\nc=3\r\n"));

    // An emptied list saves as an existing file with no bytes.
    list.Clear();
    ASSERT_TRUE(list.Save(folder.file(QStringLiteral("out.dat"))));
    EXPECT_EQ(folder.read(QStringLiteral("out.dat")), QByteArray());
}

TEST(NameValueList, KeepsNonAsciiNamesAsUtf8) {
    test::TempFolder folder;
    NameValueList list;
    list.SetValue(QStringLiteral("fjällbacka ö.jpg"), 5);
    ASSERT_TRUE(list.Save(folder.file(QStringLiteral("u.dat"))));
    // The accented letters are written as their multi-byte UTF-8 sequences.
    EXPECT_EQ(folder.read(QStringLiteral("u.dat")),
              QByteArray("fj\xc3\xa4llbacka \xc3\xb6.jpg=5\r\n"));
}

TEST(NameValueList, FailsQuietlyWhereItCannotReadOrWrite) {
    test::TempFolder folder;
    NameValueList list;
    list.Append(QStringLiteral("x=1"));
    // The entry appended beforehand is gone after the failed Load.
    EXPECT_FALSE(list.Load(folder.file(QStringLiteral("missing.dat"))));
    EXPECT_EQ(list.Count(), 0);
    list.Append(QStringLiteral("x=1"));
    EXPECT_FALSE(list.Save(folder.file(QStringLiteral("no/such/folder/x.dat"))));
}

TEST(NameValueList, ParsesNumbersOfTheFilesAndRefusesText) {
    EXPECT_EQ(NameValueList::ParseNumber(QStringLiteral("412330")), 412330);
    // This value does not fit in 32 bits, so the parsed result must hold 64-bit numbers.
    EXPECT_EQ(NameValueList::ParseNumber(QStringLiteral("5000000000")), 5000000000LL);
    EXPECT_EQ(NameValueList::ParseNumber(QStringLiteral("-3")), -3);
    // Trailing text rejects the whole string rather than returning the leading 12.
    EXPECT_FALSE(NameValueList::ParseNumber(QStringLiteral("12x")));
    EXPECT_FALSE(NameValueList::ParseNumber(QString()));
}

// The cache's lists, each replaced by a FIFO: loading returns at once with what a
// missing list gives, and never the FIFO's content.
TEST(NameValueList, AFifoInPlaceOfAListLoadsAsAMissingList) {
    test::TempFolder cache;
    for (const char* name : {"dirnums.dat", "dirsizes.dat", "filedates.dat", "filesizes.dat"}) {
        SCOPED_TRACE(name);
        const QString path = cache.file(QString::fromLatin1(name));
        const test::FifoBait fifo(path, "photo.jpg=12\r\n");
        ASSERT_TRUE(fifo.made());
        NameValueList list;
        // A stale entry is added first, so the test also shows that the refused FIFO still empties
        // the list.
        list.Append(QStringLiteral("stale=1"));
        EXPECT_FALSE(list.Load(path));
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.Contains(QStringLiteral("photo.jpg")));
    }
}

} // namespace
