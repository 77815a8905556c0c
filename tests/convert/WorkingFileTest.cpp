/*
 * Tests WorkingFile, which reserves a file in the program folder under a name built from a stem
 * and an extension. Each object gets its own name, and its file exists while the object lives. The
 * file is removed when the object goes out of scope, also when an exception unwinds it. The user's
 * files of the same name stay untouched. A program folder that cannot take the file raises
 * imaging::ImagingError and creates nothing.
 */
#include "convert/WorkingFile.h"

#include "ImageFixtures.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "text/TextHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vistorn;

namespace {

class WorkingFileTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppDir(home.path()); }
    QStringList inHome() const { return QDir(home.path()).entryList(QDir::Files); }
    test::TempFolder home;
};

// Two working files of the same kind, as two running copies of the program would make,
// and the user's own src.png beside them: each keeps to its own file.
TEST_F(WorkingFileTest, EachHasANameOfItsOwnAndTheUsersFilesStay) {
    home.write("src.png", "mine");
    home.write("tmp.bmp", "mine too");
    {
        const WorkingFile first(QStringLiteral("src"), QStringLiteral("png"));
        // The extension is given here with a leading dot and above without one; both must name
        // distinct files.
        const WorkingFile second(QStringLiteral("src"), QStringLiteral(".png"));
        const WorkingFile preview(QStringLiteral("tmp"), QStringLiteral(".bmp"));
        EXPECT_NE(first.path(), second.path());
        for (const WorkingFile* file : {&first, &second, &preview}) {
            const QFileInfo info(file->path());
            EXPECT_TRUE(info.exists());
            EXPECT_EQ(info.absolutePath() + "/", home.path());
            EXPECT_NE(info.fileName(), "src.png");
            EXPECT_NE(info.fileName(), "tmp.bmp");
        }
        EXPECT_TRUE(QFileInfo(first.path()).fileName().startsWith("src."));
        EXPECT_TRUE(first.path().endsWith(".png"));
        EXPECT_TRUE(preview.path().endsWith(".bmp"));
        // A save replaces the file under its name; it still goes at the end.
        imaging::saveImage(test::Colourful(8, 8), first.path().toStdString());
        imaging::saveImage(test::Colourful(8, 8), preview.path().toStdString());
        // Five: the two user files plus the three working files, as saving replaced each working
        // file rather than adding one.
        EXPECT_EQ(inHome().size(), 5);
    }
    EXPECT_EQ(inHome(), QStringList({"src.png", "tmp.bmp"}));
    EXPECT_EQ(home.read("src.png"), "mine");
    EXPECT_EQ(home.read("tmp.bmp"), "mine too");
}

TEST_F(WorkingFileTest, GoesAlsoWhenTheWorkFails) {
    QString path;
    try {
        const WorkingFile copy(QStringLiteral("src"), QStringLiteral("png"));
        path = copy.path();
        throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_FALSE(path.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // Empty: the unwind removed the working file and nothing else was ever in the folder.
    EXPECT_TRUE(inHome().isEmpty());
}

TEST_F(WorkingFileTest, AProgramFolderThatCannotTakeOneIsAnImagingError) {
    SetAppDir(home.file("missing/"));
    EXPECT_THROW(WorkingFile(QStringLiteral("tmp"), QStringLiteral("png")), imaging::ImagingError);
    EXPECT_FALSE(QFileInfo::exists(home.file("missing")));
}

} // namespace
