/*
 * These tests drive the folder scanner through its whole lifetime. Each scanner is made by Create
 * with an optional callback, runs Scan over one folder with a letter set and a mask, and is freed
 * by Release, which may also come from inside its own callback. The callback's names must match
 * Found() in the same order, and a new Scan starts that list afresh. The later tests cover the
 * natural name order from SortedNames and file names whose raw bytes are not UTF-8, which must map
 * back to their files.
 */
#include "files/KvFindFiles.h"

#include "TempFolder.h"
#include "platform/NativeNames.h"
#include "text/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vistorn;

namespace {

// Scans and collects what the callback reports; the scanner frees itself at the end.
QStringList scan(const QString& folder, const QString& letters, const QString& mask = "*.*",
                 int* count = nullptr) {
    QStringList reported;
    // The lambda captures `reported` by reference, so the scanner is released before this function
    // returns and the list is still alive for every call.
    KvFindFiles* scanner = KvFindFiles::Create([&](const QString& name) { reported << name; });
    const int found = scanner->Scan(folder, letters, mask);
    // Checks that every reported name is also kept by the scanner, in the same order as the
    // callback saw them.
    EXPECT_EQ(scanner->Found(), reported);
    if (count)
        *count = found;
    scanner->Release();
    return reported;
}

TEST(KvFindFiles, AnEmptyOrMissingFolderFindsNothing) {
    test::TempFolder folder;
    // Starting at -1 means a count that Scan never writes still fails the check against 0.
    int count = -1;
    EXPECT_TRUE(scan(folder.path(), "rhsa", "*.*", &count).isEmpty());
    EXPECT_EQ(count, 0);
    // This path is never created, so a folder that does not exist must also give zero and no
    // names.
    EXPECT_TRUE(scan(folder.file("missing"), "rhsa", "*.*", &count).isEmpty());
    EXPECT_EQ(count, 0);
}

TEST(KvFindFiles, ReportsInFileManagerOrder) {
    test::TempFolder folder;
    for (const char* name : {"img10.jpg", "IMG2.jpg", "img1.jpg", "b.png", "A.png", "a.png"})
        folder.write(name, "x");
    int count = 0;
    // Digit runs compare by value and letters compare without case. So img1 < IMG2 < img10,
    // although "10" comes before "2" character by character.
    EXPECT_EQ(scan(folder.path(), "rhsa", "*.*", &count),
              QStringList({"A.png", "a.png", "b.png", "img1.jpg", "IMG2.jpg", "img10.jpg"}));
    EXPECT_EQ(count, 6);
}

TEST(KvFindFiles, OnlyFilesDirectlyInTheFolderHiddenOnesOnlyWhenAskedFor) {
    test::TempFolder folder;
    folder.write("photo.jpg", "x");
    folder.write(".hidden.jpg", "x");
    folder.write("sub/inner.jpg", "x");
    // A file only its owner can read is still reported.
    QFile::setPermissions(folder.write("locked.jpg", "x"), QFile::ReadOwner);
    QFile::link(folder.file("photo.jpg"), folder.file("link.jpg"));
    QFile::link(folder.file("gone.jpg"), folder.file("dangling.jpg"));
    // A named pipe, a subfolder, a dangling link and a link to a file all share the folder. Only
    // the link and the real files may be reported.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.file("pipe.jpg")).constData(), 0600), 0);

    EXPECT_EQ(scan(folder.path(), "rhsa"),
              QStringList({".hidden.jpg", "link.jpg", "locked.jpg", "photo.jpg"}));
    // Without the 'h' letter the dot-file is left out and everything else stays.
    EXPECT_EQ(scan(folder.path(), "rsa"), QStringList({"link.jpg", "locked.jpg", "photo.jpg"}));
}

TEST(KvFindFiles, MasksMatchWithoutRegardToCase) {
    test::TempFolder folder;
    for (const char* name : {"a.JPG", "b.jpg", "c.png", "noext"})
        folder.write(name, "x");
    EXPECT_EQ(scan(folder.path(), "rhsa", "*.jpg"), QStringList({"a.JPG", "b.jpg"}));
    EXPECT_EQ(scan(folder.path(), "rhsa", "?.png"), QStringList({"c.png"}));
    // "noext" is among the 4 names, so "*.*" also matches a name without a dot.
    EXPECT_EQ(scan(folder.path(), "rhsa", "*.*").size(), 4);
}

TEST(KvFindFiles, ASecondScanStartsWithAnEmptyList) {
    test::TempFolder first;
    test::TempFolder second;
    first.write("one.jpg", "x");
    second.write("two.jpg", "x");
    // No callback is given, yet Found() still collects the names.
    KvFindFiles* scanner = KvFindFiles::Create(nullptr);
    EXPECT_EQ(scanner->Scan(first.path(), "rhsa", "*.*"), 1);
    EXPECT_EQ(scanner->Scan(second.path(), "rhsa", "*.*"), 1);
    EXPECT_EQ(scanner->Found(), QStringList({"two.jpg"}));
    scanner->Release();
}

TEST(KvFindFiles, ReleaseInsideTheCallbackStopsTheScanWhichFreesTheScanner) {
    test::TempFolder folder;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        folder.write(name, "x");
    QStringList reported;
    KvFindFiles* scanner = nullptr;
    // The reference capture sees the pointer assigned once Create returns. The callback only runs
    // inside Scan, so it is set by then.
    scanner = KvFindFiles::Create([&](const QString& name) {
        reported << name;
        scanner->Release(); // as a folder change during the scan does
        scanner->Release(); // a second release must not free it twice either
    });
    // Once the scanner is released mid-scan, Scan returns 0 rather than a count, and no further
    // name is reported.
    EXPECT_EQ(scanner->Scan(folder.path(), "rhsa", "*.*"), 0);
    EXPECT_EQ(reported, QStringList({"1.jpg"}));
    // Under AddressSanitizer a second free or a use after it fails this test.
}

TEST(KvFindFiles, StopInsideTheCallbackEndsTheScanAndKeepsTheScanner) {
    test::TempFolder folder;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        folder.write(name, "x");
    KvFindFiles* scanner = nullptr;
    scanner = KvFindFiles::Create([&](const QString& name) {
        if (name == "2.jpg")
            scanner->Stop();
    });
    // Stop also makes Scan return 0, yet the names reported up to and including the stopping one
    // stay in Found().
    EXPECT_EQ(scanner->Scan(folder.path(), "rhsa", "*.*"), 0);
    EXPECT_EQ(scanner->Found(), QStringList({"1.jpg", "2.jpg"}));
    EXPECT_FALSE(scanner->Running());
    scanner->Release();
}

TEST(KvFindFiles, ErrorsOfTheCallbackReachTheCallerAndEndTheScan) {
    test::TempFolder folder;
    folder.write("1.jpg", "x");
    KvFindFiles* scanner =
        KvFindFiles::Create([](const QString&) { throw std::runtime_error("x"); });
    // The callback's exception passes out of Scan unchanged, and the scanner is left not running
    // so it can still be released.
    EXPECT_THROW(scanner->Scan(folder.path(), "rhsa", "*.*"), std::runtime_error);
    EXPECT_FALSE(scanner->Running());
    scanner->Release();
}

} // namespace

namespace {

TEST(CompareNames, NumbersByValueLettersWithoutCase) {
    // Equal numbers such as 001 and 1 still get a fixed order, and a name that is a prefix ("a")
    // comes before its longer forms ("A1").
    const QStringList ordered = {"001.jpg",  "1.jpg",     "2.jpg",     "10.jpg", "a",
                                 "A1",       "a2",        "a10b",      "a10c",   "B",
                                 "img2.png", "img12.png", "IMG100.png"};
    EXPECT_EQ(SortedNames({"IMG100.png", "a10c", "10.jpg", "img2.png", "B", "a2", "001.jpg", "a",
                           "1.jpg", "img12.png", "A1", "a10b", "2.jpg"}),
              ordered);
}

} // namespace

namespace {

// A file named by raw bytes, made without going through any text conversion.
void MakeRaw(const QString& folder, const QByteArray& name) {
    // The raw name bytes are appended to the encoded folder path unchanged, so no conversion can
    // alter them.
    const QByteArray path = QFile::encodeName(folder) + name;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

TEST(KvFindFiles, NamesThatAreNotUtf8AreReportedAndLeadBackToTheirFiles) {
    test::TempFolder folder;
    // Each name is a byte sequence that is not valid UTF-8, alongside one plain name.
    const QList<QByteArray> raw = {"caf\xe9.jpg", "\xff\xfe.png", "half\xc3.gif",
                                   "surrogate\xed\xb3\xa9.bmp"};
    for (const QByteArray& name : raw)
        MakeRaw(folder.path(), name);
    folder.write("plain.jpg", "x");
    const QStringList found = scan(folder.path(), "rhsa");
    // No name may be dropped: all the raw files plus the plain one.
    ASSERT_EQ(found.size(), raw.size() + 1);
    QList<QByteArray> back;
    for (const QString& name : found) {
        // Converting each reported QString back with nativeName must give the exact bytes on disk.
        back << platform::nativeName(name);
        struct stat status {};
        // stat on the converted full path proves the reported name leads back to a real file.
        EXPECT_EQ(::stat(platform::nativeName(folder.path() + name).constData(), &status), 0);
        EXPECT_TRUE(AttrOfEntry(folder.path() + name) & AttrArchive);
    }
    for (const QByteArray& name : raw)
        EXPECT_TRUE(back.contains(name)) << name.toHex().constData();
    EXPECT_TRUE(found.contains("plain.jpg"));
}

} // namespace
