// Paths handed to the main window after the command line and by drag and drop.
// Waits go through QTest::qWaitFor and a GoogleTest assertion: a QTRY macro that times
// out outside a QTest run only returns, and the test would pass.
#include "ImageFixtures.h"
#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "platform/NativeNames.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

class OpenPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        test::WriteQuadrantPicture(pictures.file("a.png"), 40, 30);
        test::WriteQuadrantPicture(pictures.file("b.jpg"), 40, 30);
        // A JPEG without an extension and a PNG behind a misleading one.
        test::WriteQuadrantPicture(pictures.file("photo.jpg"), 40, 30);
        ASSERT_TRUE(QFile::rename(pictures.file("photo.jpg"), pictures.file("photo")));
        test::WriteQuadrantPicture(pictures.file("scan.png"), 40, 30);
        ASSERT_TRUE(QFile::rename(pictures.file("scan.png"), pictures.file("scan.dat")));
        pictures.write("notes", "not a picture\n");
        test::WriteQuadrantPicture(other.file("c d.png"), 40, 30);
        test::WriteQuadrantPicture(other.file("e.png"), 40, 30);
        test::WriteQuadrantPicture(other.file("f.png"), 40, 30);
    }

    // Drags `path` over the image view and drops it there, as a file manager does. No pane
    // takes drops itself, so the window system hands them to the main window.
    static void drop(TDMain& window, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget* view = window.findChild<widgets::ImageView*>()->viewport();
        const QPoint at = view->mapTo(&window, view->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        ASSERT_TRUE(dropped.isAccepted());
    }
    static bool shows(TDMain& window, const QString& file) {
        return window.Group() && window.Group()->CurrentFile == file &&
               !window.Viewer()->Picture().empty();
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::TempFolder other;
    test::RecordingPrompter prompter;
};

// A start image known only by its content is listed after the images the scan found and
// shown; a start file that is no image opens its folder at the first image.
TEST_F(OpenPathTest, AStartFileOpensItsFolderAtItselfOrAtTheFirstImage) {
    struct Case {
        const char* start;
        QStringList names;
        const char* shown;
    };
    for (const Case& c : {Case{"photo", {"a.png", "b.jpg", "photo"}, "photo"},
                          Case{"scan.dat", {"a.png", "b.jpg", "scan.dat"}, "scan.dat"},
                          Case{"notes", {"a.png", "b.jpg"}, "a.png"}}) {
        SCOPED_TRACE(c.start);
        TDMain window;
        window.SetStartPath(pictures.file(c.start));
        test::StartUp(window);
        EXPECT_EQ(window.CurrentFolder(), pictures.path());
        EXPECT_EQ(window.Group()->Names, c.names);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, pictures.file(c.shown)); }, 5000));
    }
}

// Linux names are bytes: an image with a Latin-1 name, as an older camera card or archive
// leaves it, is opened from the command line and shown under its own bytes.
TEST_F(OpenPathTest, AStartImageWhoseNameIsNoUtf8IsOpenedUnderItsOwnBytes) {
    const QByteArray bytes = QFile::encodeName(other.path()) + "caf\xe9.jpg";
    ASSERT_EQ(std::rename(QFile::encodeName(other.file("e.png")).constData(), bytes.constData()),
              0);
    const QString image = platform::nameFromNative(bytes);
    TDMain window;
    window.SetStartPath(image);
    test::StartUp(window);
    EXPECT_EQ(window.CurrentFolder(), other.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, image); }, 5000));
    EXPECT_EQ(window.Group()->Files.size(), 3);
}

TEST_F(OpenPathTest, DroppedFilesAndFoldersOpenTheirFolder) {
    TDMain window;
    window.SetStartPath(pictures.file("b.jpg"));
    test::StartUp(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, pictures.file("b.jpg")); }, 5000));

    // A file of another folder: that folder, with the file shown.
    drop(window, other.file("f.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, other.file("f.png")); }, 5000));
    EXPECT_EQ(window.CurrentFolder(), other.path());
    EXPECT_EQ(window.Group()->Names, QStringList({"c d.png", "e.png", "f.png"}));

    // A folder: the folder at its first image.
    drop(window, pictures.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, pictures.file("a.png")); }, 5000));
    EXPECT_EQ(window.CurrentFolder(), pictures.path());

    // A file of the open folder, also one known only by its content.
    drop(window, pictures.file("photo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, pictures.file("photo")); }, 5000));
    EXPECT_EQ(window.CurrentFolder(), pictures.path());
}

TEST_F(OpenPathTest, ADropOfSomethingElseIsRefusedAndChangesNothing) {
    TDMain window;
    window.SetStartPath(pictures.file("b.jpg"));
    test::StartUp(window);
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg")),
                    QUrl::fromLocalFile(other.file("missing.png"))});
    for (QMimeData* data : {&text, &remote}) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_FALSE(enter.isAccepted());
    }
    EXPECT_EQ(window.CurrentFolder(), pictures.path());
}

} // namespace
