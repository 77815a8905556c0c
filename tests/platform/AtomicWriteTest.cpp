/*
 * Checks that writeFileAtomically stores bytes under a name that is not UTF-8, by passing the raw
 * name through nameFromNative. It also checks that tryWriteFileAtomically reports a failure as a
 * non-empty message, leaves nothing behind, and returns an empty string on success.
 */
#include "platform/AtomicWrite.h"

#include "TempFolder.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace vistorn;

namespace {

// Reads the file at these exact bytes, past Qt's own name conversion.
QByteArray ReadNative(const QByteArray& path) {
    // Opens the file with the raw byte string, so a name that is not UTF-8 reaches the file system
    // unchanged.
    std::ifstream in(path.toStdString(), std::ios::binary);
    return QByteArray::fromStdString(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

TEST(AtomicWrite, WritesUnderTheNameBytesEvenWhenTheyAreNoUtf8) {
    const test::TempFolder folder;
    const QByteArray path = platform::nativeName(folder.path()) + "caf\xe9.txt";
    platform::writeFileAtomically(platform::nameFromNative(path), QByteArray("new\r\n"));
    EXPECT_EQ(ReadNative(path), "new\r\n");
}

TEST(AtomicWrite, ReportsWhyAndLeavesNothingWhenTheFolderIsMissing) {
    const test::TempFolder folder;
    const QString path = folder.file("missing/list.txt");
    const QString failure = platform::tryWriteFileAtomically(path, "x");
    EXPECT_FALSE(failure.isEmpty());
    // An empty listing shows that no temporary or partial file was left in the folder.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_TRUE(platform::tryWriteFileAtomically(folder.file("list.txt"), "x").isEmpty());
    EXPECT_EQ(folder.read("list.txt"), "x");
}

} // namespace
