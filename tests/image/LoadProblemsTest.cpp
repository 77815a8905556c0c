// What the viewer says when a file cannot be shown, or only in part, and files whose
// names are not UTF-8.
#include "FixtureImages.h"
#include "ImageFixtures.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/NativeNames.h"
#include "widgets/ImageView.h"

#include <QSignalSpy>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// Member order matters: the spy is built after `image` so it can connect to that object's LoadNote
// signal.
struct Viewer {
    widgets::ImageView view;
    KvImageEn image{&view};
    // Records each emission; every entry is the list of signal arguments, and its first item is
    // the note text.
    QSignalSpy notes{&image, &KvImageEn::LoadNote};

    // Given a size but never shown; these tests read only the view's message and image.
    Viewer() { view.resize(320, 240); }
    // Loads and waits for the full decode.
    void load(const QString& path) {
        image.Load(path);
        // The returned picture is discarded; the call is made only so that the decode has finished
        // when `load` returns.
        image.Picture();
    }
    // Gives an empty string when no note has been emitted yet; otherwise it gives the text of the
    // latest emission. An empty last note therefore means that the last emission carried an empty
    // string.
    QString lastNote() const { return notes.isEmpty() ? QString() : notes.last().at(0).toString(); }
};

// The file's bytes without the last `percent` of them.
void CutShort(const std::string& path, double percent) {
    // The kept length is truncated toward zero: a 1000-byte file cut by 50 % keeps 500 bytes.
    std::vector<std::uint8_t> bytes = fixtures::readBytes(path);
    bytes.resize(std::size_t(double(bytes.size()) * (1.0 - percent / 100.0)));
    fixtures::writeBytes(path, bytes);
}

// One file that cannot be shown. `what` names the test instance, `name` is the file name the
// message must quote, `make` writes the file, and `reason` is the exact text expected after the
// prefix.
struct Unshowable {
    std::string what;
    const char* name;
    std::function<void(const std::string& path)> make; // nothing: no file at all
    QString reason;                                    // empty: any reason will do
};

class UnshowableFile : public ::testing::TestWithParam<Unshowable> {};

TEST_P(UnshowableFile, TheViewerAndTheStatusNoteNameTheFileAndTheReason) {
    test::TempFolder folder;
    const Unshowable& c = GetParam();
    const QString path = folder.file(c.name);
    // The Missing case has no `make`, so the path is never created.
    if (c.make)
        c.make(path.toStdString());
    Viewer viewer;
    viewer.load(path);
    EXPECT_TRUE(viewer.image.Picture().empty());
    // Every message must start with this prefix, which quotes the file's own name.
    const QString start = QStringLiteral("Cannot show \"%1\": ").arg(c.name);
    const QString message = viewer.view.message();
    EXPECT_TRUE(message.startsWith(start)) << message.toStdString();
    // More than three characters must follow the prefix, so some reason is actually given even
    // when `reason` leaves it open.
    EXPECT_GT(message.size(), start.size() + 3);
    if (!c.reason.isEmpty()) {
        EXPECT_EQ(message, start + c.reason);
    }
    // The status note and the view's message must carry the same text.
    EXPECT_EQ(viewer.lastNote(), message);
    // The next image that loads whole takes the message away.
    test::WriteQuadrantPicture(folder.file("good.png"), 40, 30);
    viewer.load(folder.file("good.png"));
    EXPECT_TRUE(viewer.view.message().isEmpty());
    EXPECT_TRUE(viewer.lastNote().isEmpty());
}

// The last lambda takes each test's name suffix from `what`; googletest accepts only letters,
// digits and underscores there, which is why those values have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnshowableFile,
    ::testing::Values(Unshowable{"Missing", "gone.jpg", nullptr, "no such file or directory."},
                      Unshowable{"Empty", "empty.jpg",
                                 [](const std::string& path) { fixtures::writeBytes(path, {}); },
                                 "the file is empty."},
                      Unshowable{"PngCutInTheHeader", "cut.png",
                                 [](const std::string& path) {
                                     // A complete PNG is written first and then cut to 20 bytes.
                                     // That is past the 8-byte signature but inside the IHDR
                                     // chunk, which ends at byte 33, so the header itself is cut
                                     // short.
                                     fixtures::writeBytes(
                                         path,
                                         imaging::encodeImage(fixtures::noisy(64, 48), "png"));
                                     std::vector<std::uint8_t> bytes = fixtures::readBytes(path);
                                     bytes.resize(20);
                                     fixtures::writeBytes(path, bytes);
                                 },
                                 "the file ends early."},
                      Unshowable{"RandomBytes", "noise.jpg",
                                 [](const std::string& path) {
                                     // The bytes come from a fixed formula, so every run reads the
                                     // same file; index 0 gives 13. No `reason` is set, so any
                                     // message with the prefix passes.
                                     std::vector<std::uint8_t> bytes(3000);
                                     for (std::size_t i = 0; i < bytes.size(); ++i)
                                         bytes[i] = std::uint8_t((i * 7919 + 13) % 251);
                                     fixtures::writeBytes(path, bytes);
                                 },
                                 QString()}),
    [](const ::testing::TestParamInfo<Unshowable>& param) { return param.param.what; });

class CutShortFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CutShortFile, ShowsWhatCouldBeDecodedWithANote) {
    test::TempFolder folder;
    const QString name = QStringLiteral("cut.") + GetParam();
    const std::string path = folder.file(name).toStdString();
    // The parameter gives both the file's extension and the format it is encoded in.
    fixtures::writeBytes(path, imaging::encodeImage(fixtures::noisy(300, 200), GetParam()));
    // Decoded before the cut, as the reference for the size and the first row.
    const imaging::Image whole = imaging::loadImage(path);
    // Drops the last 1 % of the bytes.
    CutShort(path, 1.0);
    Viewer viewer;
    viewer.load(folder.file(name));
    const imaging::Image& shown = viewer.image.Picture();
    ASSERT_FALSE(shown.empty());
    // A partial decode must still give a picture, flagged as incomplete and keeping the full width
    // and height.
    EXPECT_TRUE(viewer.image.Incomplete());
    EXPECT_EQ(shown.width(), whole.width());
    EXPECT_EQ(shown.height(), whole.height());
    // The top of the picture is all there.
    EXPECT_EQ(
        std::memcmp(shown.row(0), whole.row(0), std::size_t(whole.width() * whole.channels())), 0);
    // The note names the file and says it is incomplete; the picture is still handed to the view,
    // as the last check confirms.
    EXPECT_TRUE(viewer.view.message().contains(QStringLiteral("\"%1\" is incomplete").arg(name)));
    EXPECT_EQ(viewer.lastNote(), viewer.view.message());
    EXPECT_FALSE(viewer.view.image().isNull());
}

INSTANTIATE_TEST_SUITE_P(Formats, CutShortFile, ::testing::Values("jpg", "png"));

// The byte 0xE9 standing alone is not a valid UTF-8 sequence, so the file's name cannot be written
// as a UTF-8 string.
TEST(RawFileName, IsShownEditedAndSavedUnderItsOwnBytes) {
    test::TempFolder folder;
    // Built from native bytes so the raw name never passes through a QString.
    const QByteArray bytes = platform::nativeName(folder.path()) + QByteArray("caf\xe9.png");
    test::WriteQuadrantPicture(folder.file("source.png"), 40, 30);
    // Renamed with the C library so the name on disk is exactly these bytes.
    ASSERT_EQ(
        ::rename(platform::nativeName(folder.file("source.png")).constData(), bytes.constData()),
        0);
    // The viewer receives the QString form; loading, then saving under the same raw bytes, shows
    // that it maps back to the same name.
    const QString path = platform::nameFromNative(bytes);
    Viewer viewer;
    viewer.load(path);
    ASSERT_FALSE(viewer.image.Picture().empty()) << viewer.view.message().toStdString();
    EXPECT_TRUE(viewer.image.FileUnchanged());
    viewer.image.Act(QStringLiteral("RotateRight"));
    // An empty path; the check below reads the file under the raw name, so the save must go back
    // to the loaded file.
    viewer.image.Save(QString());
    const imaging::Image saved = imaging::loadImage(bytes.toStdString());
    // The right turn makes the 40 x 30 picture 30 wide and 40 tall.
    EXPECT_EQ(saved.width(), 30);
    EXPECT_EQ(saved.height(), 40);
    // Nothing was written under a mangled name beside it.
    int entries = 0;
    DIR* dir = ::opendir(platform::nativeName(folder.path()).constData());
    // readdir returns null after the last entry, which ends the loop.
    while (const dirent* entry = ::readdir(dir))
        entries += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    ::closedir(dir);
    EXPECT_EQ(entries, 1);
}

} // namespace
