/*
 * Runs byte strings through nameFromNative and back to check that each name returns to its exact
 * bytes, whether or not it is valid UTF-8. shownName is expected to replace each stray byte with
 * U+FFFD, and holdsRawBytes to flag only names that carry such bytes. The expected text in the
 * malformed cases has one replacement character per stray byte, so a multi-byte bad sequence is
 * not collapsed into one mark.
 */
#include "platform/NativeNames.h"

#include <gtest/gtest.h>

using namespace vistorn::platform;

namespace {

struct NameCase {
    const char* what;
    QByteArray bytes;
    bool raw;      // holds bytes that are no UTF-8
    QString shown; // as the user sees it
};

class NativeNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(NativeNameCases, ComeBackToTheSameBytesAndShowAReplacementForStrayOnes) {
    const NameCase& c = GetParam();
    // Every check below starts from this converted name, so all of them depend on nameFromNative
    // keeping the bytes recoverable.
    const QString name = nameFromNative(c.bytes);
    EXPECT_EQ(nativeName(name), c.bytes);
    EXPECT_EQ(nativePath(name), c.bytes.toStdString());
    EXPECT_EQ(holdsRawBytes(name), c.raw);
    EXPECT_EQ(shownName(name), c.shown);
}

const QString R(QChar::ReplacementCharacter);

// The last argument names each instantiation after its what field, so a failure is reported under
// a readable case name such as Latin1Byte.
INSTANTIATE_TEST_SUITE_P(
    Names, NativeNameCases,
    ::testing::Values(NameCase{"Ascii", "photo.jpg", false, "photo.jpg"},
                      NameCase{"Utf8", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80.jpg", false,
                               QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80.jpg")},
                      NameCase{"Latin1Byte", "caf\xe9.jpg", true, "caf" + R + ".jpg"},
                      NameCase{"CutSequence", "a\xc3", true, "a" + R},
                      NameCase{"Overlong", "\xc0\xaf", true, R + R},
                      NameCase{"EncodedSurrogate", "\xed\xb3\xa9", true, R + R + R},
                      NameCase{"AboveUnicode", "\xf4\x90\x80\x80", true, R + R + R + R},
                      NameCase{"StrayContinuation", "x\x80y", true, "x" + R + "y"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.what); });

TEST(NativeNames, ACharacterAboveTheBasicPlaneIsNoStrayByte) {
    // U+10C80 is written with a low surrogate in the stray range; it is text all the same.
    const QString name = QString::fromUcs4(U"\U00010C80");
    // In UTF-16 this character is a surrogate pair, and a valid pair has to be read as one
    // character, not as a lone unit in that range.
    EXPECT_FALSE(holdsRawBytes(name));
    EXPECT_EQ(nativeName(name), name.toUtf8());
    EXPECT_EQ(shownName(name), name);
}

} // namespace
