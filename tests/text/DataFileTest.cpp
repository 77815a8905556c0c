/*
 * Checks ReadDataFile against each kind of thing that can stand under a data file's name. Each
 * parameterized case builds one thing in a fresh folder and expects bytes only from a regular file
 * or a link to one. It expects an error text only where the status is neither Read nor Missing. A
 * FIFO, reached directly or through a link, is tried on its own with a FifoBait.
 */
#include "text/DataFile.h"

#include "FifoBait.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// What stands under the name "app.inf", and what reading it gives.
struct Case {
    const char* what;
    void (*make)(const test::TempFolder& folder);
    DataFile::Status status;
};

void regular(const test::TempFolder& f) {
    f.write("app.inf", "Delay=5\r\n");
}
void linkToRegular(const test::TempFolder& f) {
    f.write("real.inf", "Delay=5\r\n");
    QFile::link(f.file("real.inf"), f.file("app.inf"));
}
void nothing(const test::TempFolder&) {}
// A link to a name that does not exist reads as Missing, not as an error.
void dangling(const test::TempFolder& f) {
    QFile::link(f.file("gone.inf"), f.file("app.inf"));
}
void folder(const test::TempFolder& f) {
    QDir().mkpath(f.file("app.inf"));
}
// A link to /dev/zero would give endless bytes if it were read as a file, so it must come back as
// NotAFile.
void device(const test::TempFolder& f) {
    QFile::link(QStringLiteral("/dev/zero"), f.file("app.inf"));
}

class ReadDataFileCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReadDataFileCases, ReadsOnlyRegularFiles) {
    test::TempFolder home;
    GetParam().make(home);
    const DataFile file = ReadDataFile(home.file("app.inf"));
    EXPECT_EQ(file.status, GetParam().status);
    EXPECT_EQ(file.bytes, file.ok() ? QByteArray("Delay=5\r\n") : QByteArray());
    EXPECT_EQ(file.error.isEmpty(),
              file.status == DataFile::Read || file.status == DataFile::Missing);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDataFileCases,
                         ::testing::Values(Case{"Regular", regular, DataFile::Read},
                                           Case{"LinkToRegular", linkToRegular, DataFile::Read},
                                           Case{"Missing", nothing, DataFile::Missing},
                                           Case{"DanglingLink", dangling, DataFile::Missing},
                                           Case{"Folder", folder, DataFile::NotAFile},
                                           Case{"Device", device, DataFile::NotAFile}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // The what field becomes the suffix of each instance's name, for
                             // example ReadsOnlyRegularFiles/Folder.
                             return param.param.what;
                         });

// Reaching the assertions shows the FIFO was never waited on, directly or through a link.
TEST(ReadDataFile, AFifoOrALinkToOneIsRefusedWithoutWaiting) {
    test::TempFolder home;
    const test::FifoBait fifo(home.file("pipe"), "Delay=5\r\n");
    ASSERT_TRUE(fifo.made());
    ASSERT_TRUE(QFile::link(home.file("pipe"), home.file("app.inf")));
    // Both the FIFO and app.inf, a link to it, must come back NotAFile with no bytes. Had either
    // been opened for reading, the bait would have handed over its content.
    for (const char* name : {"pipe", "app.inf"}) {
        const DataFile file = ReadDataFile(home.file(name));
        EXPECT_EQ(file.status, DataFile::NotAFile) << name;
        EXPECT_TRUE(file.bytes.isEmpty()) << name;
    }
}

} // namespace
